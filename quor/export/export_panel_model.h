#pragma once
// The Export Movie panel's model: the window builds it before the save panel
// and reads the choices back after (the panel's fields are the toolkit's),
// and the process-wide memory of the last confirmed choices.

#include <cstddef>
#include <string>
#include <vector>

#include "dravkit/ui/platform/file_panels.h"
#include "quor/export/export_movie.h"

namespace quor {

class QuorApp;

using ExportPanelModel = dravkit::ui::platform::ExportPanelModel;
using ExportPanelRow = dravkit::ui::platform::PanelChoice;

// The codec rows' keys, in row order: three ProRes, HEVC, H.264, then the
// three sound-only formats.
inline constexpr int kExportCodecRows = 8;
inline constexpr const char* kExportCodecKeys[kExportCodecRows] = {
    "prores", "prores-lt", "prores-4444", "hevc", "h264", "wav", "wav-16", "aac"};
// The row of a codec key; -1 when it is none of them.
int exportCodecRow(const std::string& key);

// The memory: "key=value" entries joined by ";", kept for the process only.
std::string& exportPanelMemory();
// The value of the first entry of `key`; empty when none.
std::string exportPanelOption(const std::string& key);
// The export sheet's preview: on unless the memory's "frames" is "off".
bool exportPanelShowsFrames();
// Rewrites the memory's "frames" entry, keeping the others.
void setExportPanelFrames(bool on);

// The first `count` names joined by ", ", then " and N more" for the rest.
std::string joinNames(const std::vector<std::string>& names, std::size_t count);

// The request a confirmed panel comes to: the chosen range (whole when the
// index is out of the list), the audio box, the codec row's key (index
// clamped) and a version without music only where one can be made.
ExportMovieRequest exportPanelRequest(const ExportPanelModel& panel, const std::vector<ExportRange>& kinds,
                                      bool hasMusic);
// The memory after a confirmed panel: its range, audio, codec and version
// without music (the old value when that box was not offered), frames kept.
void rememberExportPanel(const ExportPanelModel& panel, const std::vector<ExportRange>& kinds);

// Fills the panel's rows, notes and first choices for the window's timeline,
// and the range kind of each range row; answers whether the timeline has
// music (a version without it can be made).
bool buildExportPanel(QuorApp& app, ExportPanelModel& panel, std::vector<ExportRange>& kinds);

// Where the panel offers the file: its folder, its name and whence they come.
struct ExportPanelPlace {
    std::string folder, name, from;
};
ExportPanelPlace exportPanelPlace(const QuorApp& app);

// "--export-panel-screenshot", once the scripted run is ready for it: the
// line the run fails with when the panel's picture cannot be drawn, else
// empty.
std::string exportPanelScreenshot(QuorApp& app);

}  // namespace quor
