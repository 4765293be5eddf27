// The tools' chooser popup, the tooltip, and what the toolbar tells about
// itself: its layout, its tooltips, its controls and where they are.

#include <algorithm>

#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/app/window_controls.h"
#include "quor/toolbar/icons.h"
#include "quor/toolbar/toolbar.h"

namespace quor {

using dravkit::ui::Rect;

namespace {

constexpr float kRowHeight = 24;
constexpr double kTooltipDelay = 0.6;

const NVGcolor& themeColour(int index) { return dravkit::ui::theme()[index]; }

void strokeRounded(NVGcontext* vg, const Rect& r, float radius, NVGcolor c) {
    nvgBeginPath(vg);
    nvgRoundedRect(vg, r.x, r.y, r.w, r.h, radius);
    nvgStrokeColor(vg, c);
    nvgStrokeWidth(vg, 1);
    nvgStroke(vg);
}

// "name x left-right" items joined by ", ".
void appendSpan(std::string& list, const ToolbarControl& c) {
    if (!list.empty()) list += ", ";
    list += dravkit::formatString("%s x %.0f-%.0f", c.name.c_str(), c.rect.x, c.rect.right());
}

}  // namespace

Rect Toolbar::chooserPopupRect(const ToolbarFrame& frame) const {
    if (!frame.tools || !frame.tools->chooserOpen) return {};
    const float rows = float(toolbarTools().size());
    return {std::max(chooserRect.x - 6, 4.f), chooserRect.bottom() + 4, 210, kRowHeight * rows + 8};
}

std::vector<ToolbarCommand> Toolbar::drawToolsChooser(const ToolbarFrame& frame) {
    std::vector<ToolbarCommand> commands;
    if (!frame.ui || !frame.ui->input || !frame.tools || !frame.tools->chooserOpen) return commands;
    WindowControls& tools = *frame.tools;
    const dravkit::ui::Input& input = *frame.ui->input;
    NVGcontext* vg = frame.vg;
    const Rect popup = chooserPopupRect(frame);
    if (vg) {
        dravkit::ui::fillRoundedRect(vg, popup.x, popup.y, popup.w, popup.h, 6, nvgRGBA(26, 28, 32, 245));
        strokeRounded(vg, popup, 6, themeColour(2));
    }
    const auto& list = toolbarTools();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ToolKind k = ToolKind(i);
        const Rect row{popup.x + 4, popup.y + 4 + kRowHeight * float(i), 202, kRowHeight};
        const bool hot = row.contains(input.pointerX, input.pointerY);
        const bool current = k == tools.tool;
        const NVGcolor text = current ? themeColour(9) : themeColour(6);
        if (vg) {
            if (hot)
                dravkit::ui::fillRoundedRect(vg, row.x, row.y, row.w, row.h, 4,
                                             dravkit::ui::withAlpha(themeColour(9), 0.28f));
            else if (current)
                dravkit::ui::fillRoundedRect(vg, row.x, row.y, row.w, row.h, 4,
                                             dravkit::ui::withAlpha(themeColour(6), 0.08f));
            drawToolIcon(vg, k, row.x + 14, row.y + 12, text);
            frame.ui->text(row.x + 32, row.y + 12, toolName(k), text, 13, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
            frame.ui->text(row.x + 202 - 8, row.y + 12, toolKey(k), themeColour(7), 13,
                           NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE);
        }
        controlList.push_back({std::string("menu.") + toolCommandId(k), row, {}});
        if (hot && input.leftPressed && tools.chooserOpen) {
            commands.push_back({toolCommandId(k), 0, input.pointerX, input.pointerY});
            tools.chooserOpen = false;
        }
    }
    // A press on the chooser button is left to its own click, which closes it.
    if (tools.chooserOpen && input.leftPressed && !popup.contains(input.pointerX, input.pointerY) &&
        !chooserRect.contains(input.pointerX, input.pointerY))
        tools.chooserOpen = false;
    return commands;
}

bool Toolbar::tooltipShown(const ToolbarFrame& frame) const {
    if (tooltip.empty() || !frame.ui) return false;
    // The clock's seconds are large: a margin keeps 0.6 s from reading 0.5999….
    if (frame.ui->clock - hoverSince < kTooltipDelay - 1e-6) return false;
    return frame.ui->activeId == 0 && !(frame.tools && frame.tools->chooserOpen);
}

Rect Toolbar::tooltipBox(const ToolbarFrame& frame) const {
    const float width = (frame.ui ? frame.ui->textWidth(tooltip, 11) : 0) + 14;
    return {std::max(hoverRect.x + hoverRect.w / 2 - width / 2, 4.f), hoverRect.bottom() + 4, width, 20};
}

void Toolbar::drawTooltip(const ToolbarFrame& frame) {
    if (!frame.vg || !tooltipShown(frame)) return;
    drawTooltipBox(*frame.ui, frame.vg, tooltipBox(frame), tooltip);
}

void drawTooltipBox(dravkit::ui::Ui& ui, NVGcontext* vg, const Rect& box, const std::string& text) {
    dravkit::ui::fillRoundedRect(vg, box.x, box.y, box.w, box.h, 4, nvgRGBA(20, 20, 22, 235));
    strokeRounded(vg, box, 4, themeColour(2));
    ui.text(box.x + box.w / 2, box.y + 10, text, themeColour(6), 11, NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
}

std::vector<Toolbar::Listed> Toolbar::controls() const {
    std::vector<Listed> listed;
    for (const ToolbarControl& c : controlList)
        if (!c.hint.title.empty() && c.name != "zoom.slider" && c.name != "vzoom.slider")
            listed.push_back({c.name, tooltipText(c.hint), c.hint.hint});
    return listed;
}

bool Toolbar::controlCentre(const std::string& name, float& cx, float& cy) const {
    return namedControlCentre(controlList, name, cx, cy);
}

bool Toolbar::pointTarget(const std::string& point, float& cx, float& cy, std::string& error) const {
    static const std::string kPrefix = "toolbar:";
    const std::string name = point.starts_with(kPrefix) ? point.substr(kPrefix.size()) : point;
    if (controlCentre(name, cx, cy)) return true;
    error = "no toolbar button " + name;
    return false;
}

std::string Toolbar::describe() const {
    std::string right, named;
    for (const ToolbarControl& c : controlList) {
        const std::string& n = c.name;
        if (n == "zoom.slider" || n == "zoom.in" || n == "view.audioskim" || n == "volume" || n == "meter" ||
            n.starts_with("vzoom.") || n.starts_with("sound.") || n.starts_with("play."))
            appendSpan(right, c);
        if ((n.starts_with("tool.") && n != "tool.menu") || n.starts_with("edit.")) appendSpan(named, c);
    }
    const char* mode = namesBesideAll     ? "all"
                       : namesBesideTools ? "the tools' (the edit buttons' left out)"
                                          : "none";
    return right +
           dravkit::formatString("; the names beside the icons: %s (the row %.0f pt; the tools' need %.0f, all %.0f): ",
                                 mode, rowWidth, toolsNeed, allNeed) +
           named + dravkit::formatString("; the tools' chooser x %.0f-%.0f", chooserRect.x, chooserRect.right());
}

std::string Toolbar::describeTooltips() const {
    std::string titles, hints;
    for (const ToolbarControl& c : controlList) {
        if (c.hint.title.empty()) continue;
        if (!titles.empty()) titles += ", ";
        titles += c.name + " \"" + tooltipText(c.hint) + "\"";
        if (c.hint.hint.empty()) continue;
        if (!hints.empty()) hints += ", ";
        hints += c.name + " \"" + c.hint.hint + "\"";
    }
    return titles + "; their hints' more: " + (hints.empty() ? "none" : hints);
}

}  // namespace quor
