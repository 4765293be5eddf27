#pragma once
// The strip across the top of every document window: the library and browser
// buttons, the centred title with the parent timeline's chip and "Edited",
// the timeline's format, the Video Window, Inspector and Settings buttons, and
// Export. It is drawn anew each frame; a click on a button or the chip only
// leaves its command pending for the window to run at the start of the next
// frame (Export runs at once). What it drew feeds the tooltip, the status
// line, the descriptions and the points scripted presses aim at.

#include <functional>
#include <string>
#include <vector>

#include "compat/nanovg/nanovg.h"
#include "dravkit/ui/rect.h"
#include "quor/toolbar/toolbar.h"

namespace dravkit::sequence {
struct Sequence;
}
namespace dravkit::ui {
class Ui;
}

namespace quor {

// One row of the bar's two button tables.
struct TopBarEntry {
    const char* name;  // the command's and the control's name
    const char* title;
    const char* key;
    const char* hint;
    int icon;   // 0-7
    int group;  // a separator goes where it changes
};

const std::vector<TopBarEntry>& topBarLeftEntries();
const std::vector<TopBarEntry>& topBarRightEntries();
ToolbarHint topBarHintOf(const TopBarEntry& row);

// One control drawn this frame.
struct TopBarControl {
    std::string name;
    dravkit::ui::Rect rect;
    bool lit = false;  // its command is on
    ToolbarHint hint;
};

// Icons 0-7 of the tables, about a centre; others draw nothing.
void drawTopBarIcon(NVGcontext* vg, int icon, float cx, float cy, NVGcolor colour);

// "1920 × 1080  ·  25 fps  ·  00:00:10:00": the sequence's picture size,
// rate and length.
std::string topBarFormatText(const dravkit::sequence::Sequence& sequence);

// The "topbar" log line of a command run from the bar; `before` and `after`
// are whether the command was on before and after it ran.
std::string topBarCommandLine(const std::string& name, const std::string& label, bool before, bool after,
                              const std::string& result);

// Where the bar is, as its description begins.
constexpr const char* kTopBarPlace = "at the window's top, no title bar over it";

// What the bar reads of its window in one frame.
struct TopBarFrame {
    dravkit::ui::Ui* ui = nullptr;
    NVGcontext* vg = nullptr;
    const dravkit::sequence::Sequence* sequence = nullptr;  // the shown timeline
    std::string title;       // the document's name, with what it was made from
    bool edited = false;     // unsaved changes
    bool chip = false;       // the shown timeline was opened from a parent
    std::string parentName;  // that parent's name
    bool exporting = false;  // a movie export runs
    std::function<bool(const std::string& name)> viewCommand;  // whether a command is on
    std::function<std::string()> exportMovie;                  // runs Export Movie now
};

class TopBar {
public:
    static constexpr float kHeight = 34;
    static constexpr float kControlsLeft = 10;
    static constexpr double kTooltipDelay = 0.6;

    dravkit::ui::Rect topBarRect;
    std::vector<TopBarControl> topBarControls;  // this frame's, in drawing order
    dravkit::ui::Rect exportRect;
    std::string shownTitle;       // as fitted
    dravkit::ui::Rect titleRect;  // the title and "Edited"
    bool formatShown = false;
    std::string topBarTooltip;
    double topBarTooltipSince = 0;  // UI clock
    dravkit::ui::Rect topBarHoverRect;
    std::string topBarStatus;
    std::string pendingTopBarCommand, pendingTopBarLabel;

    void draw(const TopBarFrame& frame, const dravkit::ui::Rect& bar);
    // The tooltip shows 0.6 s after its text changed, while no press is held
    // and no popup menu is open.
    bool tooltipShown(const dravkit::ui::Ui& ui, bool popupOpen) const;
    // Kept inside a window `windowWidth` wide.
    dravkit::ui::Rect tooltipBox(dravkit::ui::Ui& ui, float windowWidth) const;
    void drawTooltip(dravkit::ui::Ui& ui, NVGcontext* vg, float windowWidth, bool popupOpen);

    std::string describe(bool edited) const;
    std::string describeTooltips() const;
    bool controlCentre(const std::string& name, float& x, float& y) const;
    // A scripted point "topbar:NAME": its centre, or why there is none.
    bool pointTarget(const std::string& point, float& x, float& y, std::string& error) const;

private:
    const TopBarFrame* f = nullptr;
    float cy = 0;
    bool hasHover = false;
    ToolbarHint hoveredHint;
    dravkit::ui::Rect hoveredRect;

    float drawGroup(const std::vector<TopBarEntry>& table, float x);
    void iconButton(const TopBarEntry& row, float x);
    void hover(const ToolbarHint& hint, const dravkit::ui::Rect& r);
};

}  // namespace quor
