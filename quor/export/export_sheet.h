#pragma once
// The sheet over a window that asks, waits or exports: where its parts go
// for a window's size, the texts it shares with the progress lines, and its
// drawing helpers.

#include <cstdint>
#include <string>

#include "dravkit/ui/rect.h"
#include "quor/export/exporter.h"

namespace dravkit::ui {
class Ui;
}

namespace quor {

class QuorApp;

// Seconds rounded to the nearest (ties to even), negative as 0: "m:ss"
// below an hour, else "h:mm:ss".
std::string formatDuration(double seconds);
// Seconds of the movie written per second; 0 before any time has passed.
double exportSpeed(const Exporter::Progress& progress, std::int64_t rateNum, std::int64_t rateDen);
double exportSpeed(const Exporter& exporter, const Exporter::Progress& progress);
// "written of total" as durations.
std::string soundProgressText(const Exporter::Progress& progress, std::int64_t rateNum, std::int64_t rateDen);
std::string soundProgressText(const Exporter& exporter, const Exporter::Progress& progress);
// "about 1:23 left", or "the time left not known yet" before a frame is
// written or any time has passed.
std::string timeLeftText(const Exporter::Progress& progress);

// The taskbar's "%d%" of the frames written; "0%" while the total is 0.
std::string exportPercentText(const Exporter::Progress& progress);

// The header's file text: the file's name, the Export Selected movies
// queued after it, the clip an Individual clips run is at while exporting,
// and a version without music still to come.
std::string sheetFileText(const QuorApp& app);

// The sheet's frame and preview box for a window.
struct SheetLayout {
    enum Face : int { exporting = 0, asking = 1, waiting = 2 };
    float width = 0, baseHeight = 0, height = 0;
    float x0 = 0, y0 = 0;
    bool previewShown = false;
    float boxWidth = 0, boxHeight = 0;  // the room the preview may take
    float previewWidth = 0, previewHeight = 0;
    dravkit::ui::Rect previewRect;
    std::string previewText;  // "PWxPH pt in a BWxBH box", or "none"
};
// `previewAspect` (height over width) is used when `wantsPreview`.
SheetLayout sheetLayout(int face, const dravkit::ui::Rect& window, bool wantsPreview, double previewAspect);

// A button's width: its label's 13-pt width plus 28, to a whole point.
float sheetButtonWidth(dravkit::ui::Ui& ui, const char* label);
// A well over the rect, and the accent from its left for the fraction (none below 0).
void drawProgressBar(dravkit::ui::Ui& ui, const dravkit::ui::Rect& rect, double fraction);
void drawCheckBox(dravkit::ui::Ui& ui, const dravkit::ui::Rect& rect, bool checked, bool hovered);

}  // namespace quor
