#pragma once
// Every export frame laid out before a job starts, with what the log says
// of them: frames with an offline or unreadable clip, and keyframe notes.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "quor/export/exporter.h"

namespace dravkit::sequence {
struct Sequence;
}

namespace quor {

class Compositor;
class CadrellItems;

struct ExportScan {
    static constexpr std::size_t kMostNotes = 48;
    std::vector<std::vector<Layer>> frames;
    std::int64_t offlineFrames = 0, unreadableFrames = 0;
    std::set<std::string> offlinePaths, unreadablePaths;
    std::vector<std::string> notes;
};

// The timeline's rate, colour spaces, tone map and its master's look at
// settings.startFrame, shared by movies and stills.
void takeTimelineLook(Exporter::Settings& settings, const dravkit::sequence::Sequence& timeline);

// One frame's layers for export, and the master's look it was laid out with.
struct ExportLayout {
    std::function<std::vector<Layer>(std::int64_t frame)> layers;
    std::function<BusLookPtr()> masterLook;
};
// The compositor's export layout of the timeline; with `renders` the clip
// and stabilized renders stand in for their originals.
ExportLayout compositorLayout(Compositor& compositor, const dravkit::sequence::Sequence& timeline,
                              const std::string& projectFolder, const CadrellItems& items, bool renders = true);

// Lays out each frame of `settings` (through its spans); with
// `animatedMaster` each frame's master look goes into settings.masterLooks.
// `timeline` gives the timecodes of the notes.
ExportScan scanExportFrames(const ExportLayout& layout, const dravkit::sequence::Sequence& timeline,
                            Exporter::Settings& settings, bool animatedMaster);

}  // namespace quor
