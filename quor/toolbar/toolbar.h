#pragma once
// The row of controls above each window's timeline: the tools and their
// chooser, Before / After, the three-point edits, the switches, zoom, Play,
// the track height group, sound, volume and the level meter. It is drawn
// anew each frame and changes nothing itself: every click, slider move or
// right press comes back as a command the window runs by name. It keeps the
// controls it drew, which feed the tooltip, the status line, descriptions
// and the points scripted presses aim at.

#include <functional>
#include <string>
#include <vector>

#include "compat/nanovg/nanovg.h"
#include "dravkit/ui/rect.h"
#include "quor/toolbar/toolbar_frame.h"
#include "quor/toolbar/tools.h"

namespace dravkit::ui {
class Ui;
}

namespace quor {

// A control's words; the top bar's controls use the same record.
struct ToolbarHint {
    std::string title, key, hint;
};

// A command the toolbar asks the window to run.
struct ToolbarCommand {
    std::string name;
    double value = 0;
    float x = 0, y = 0;  // the pointer when it was asked for
};

// One control drawn this frame.
struct ToolbarControl {
    std::string name;
    dravkit::ui::Rect rect;
    ToolbarHint hint;
};

// The words of a control by its name (a tool's command, or the hint table's);
// the switches' hints read "on" or "off" from the frame's tool state.
ToolbarHint toolbarHint(const std::string& name, const ToolbarFrame& frame);
// The title, and the key after two blanks when there is one.
std::string tooltipText(const ToolbarHint& hint);
// The tooltip text, and " — " and the hint when there is one.
std::string statusHintText(const ToolbarHint& hint);
// The centre of the first control named `name` in a list of records with a
// name and a rect (the toolbar's, the top bar's); false when there is none.
template <typename Control>
bool namedControlCentre(const std::vector<Control>& list, const std::string& name, float& x, float& y) {
    for (const Control& c : list) {
        if (c.name != name) continue;
        x = c.rect.x + c.rect.w / 2;
        y = c.rect.y + c.rect.h / 2;
        return true;
    }
    return false;
}
// The dark tooltip box with its text, as the toolbar and the top bar draw it.
void drawTooltipBox(dravkit::ui::Ui& ui, NVGcontext* vg, const dravkit::ui::Rect& box, const std::string& text);

class Toolbar {
public:
    std::string tooltip;     // the hovered control's; empty when none
    std::string statusHint;  // the same with its hint, for the status line
    dravkit::ui::Rect hoverRect;
    double hoverSince = 0;   // UI clock seconds when `hoverName` began
    std::string hoverName;
    std::vector<ToolbarControl> controlList;
    dravkit::ui::Rect chooserRect;
    dravkit::ui::Rect toolsGroup;
    bool namesBesideTools = false;
    bool namesBesideAll = false;
    float rowWidth = 0, toolsNeed = 0, allNeed = 0;

    // Draws the row into the strip and answers the commands asked for.
    std::vector<ToolbarCommand> draw(const ToolbarFrame& frame, const dravkit::ui::Rect& strip);
    // The popup of all ten tools while the chooser is open; answers at most
    // the chosen tool's command.
    std::vector<ToolbarCommand> drawToolsChooser(const ToolbarFrame& frame);
    // The open popup's rectangle (width 0 while closed).
    dravkit::ui::Rect chooserPopupRect(const ToolbarFrame& frame) const;
    // The tooltip shows once its control has been hovered 0.6 s, while no
    // press is held and the chooser is shut.
    bool tooltipShown(const ToolbarFrame& frame) const;
    dravkit::ui::Rect tooltipBox(const ToolbarFrame& frame) const;
    void drawTooltip(const ToolbarFrame& frame);

    struct Listed {
        std::string name, tooltip, hint;
    };
    // The controls with a title, but the two sliders.
    std::vector<Listed> controls() const;
    // The centre of the first control of that name; false when none.
    bool controlCentre(const std::string& name, float& x, float& y) const;
    // A scripted point "toolbar:NAME": its centre, or the reason it has none.
    bool pointTarget(const std::string& point, float& x, float& y, std::string& error) const;
    std::string describe() const;
    std::string describeTooltips() const;

    static float playWidth(bool withSeparator) { return withSeparator ? 46.f : 32.f; }
    static float trackHeightGroupWidth(bool compact) { return compact ? 58.f : 116.f; }

private:
    using Icon = std::function<void(float cx, float cy, NVGcolor colour)>;
    // The frame being drawn.
    const ToolbarFrame* f = nullptr;
    std::vector<ToolbarCommand>* out = nullptr;
    float x = 0, yc = 0;
    std::string hovered;
    ToolbarHint hoveredHint;

    float labelWidth(const std::string& text) const;
    std::string editLabel(int i) const;
    void separator();
    dravkit::ui::Rect button(const std::string& name, float iconWidth, const std::string& label, bool on,
                             bool current, const Icon& icon);
    dravkit::ui::Rect button(const std::string& name, float iconWidth, bool on, bool current, const Icon& icon) {
        return button(name, iconWidth, std::string(), on, current, icon);
    }
    // The shared press, highlight, hover, control and click behaviour of a
    // button in `r`; answers its icon colour.
    NVGcolor pressable(const std::string& name, const dravkit::ui::Rect& r, bool on, bool current, bool neverAccent);
    void drawToolsChooserButton();
    void drawPlayButton(bool withSeparator);
    void drawTrackHeightGroup(bool compact);
    void trackHeightButton(bool taller);
    void drawMeterBar(float mx, float my, float width, float level);
    // A slider control; answers whether its value changed.
    bool sliderControl(const char* name, const dravkit::ui::Rect& r, double& value, double doubleClickValue);
};

}  // namespace quor
