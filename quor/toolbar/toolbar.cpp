// The toolbar row: its layout as the window narrows, its buttons and sliders,
// and the words of every control.

#include "quor/toolbar/toolbar.h"

#include <algorithm>
#include <cmath>

#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/app/window_controls.h"
#include "quor/toolbar/icons.h"

namespace quor {

using dravkit::ui::Rect;

namespace {

constexpr float kButtonHeight = 26;
constexpr float kTextSize = 11;
constexpr int kLeftMiddle = NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE;
constexpr const char* kThreePoint =
    "Actions, not modes: one click, one edit, onto the track whose header is selected (else T1); In / Out marks in "
    "the clip view and the timeline narrow it (three-point editing)";

struct HintRow {
    const char* name;
    const char* title;
    const char* key;
    const char* hint;
};

constexpr HintRow kHints[] = {
    {"tool.menu", "Tools", "", "their names and keys"},
    {"select.before", "Select Everything Before the Playhead", "[", "Option: the destination track; Shift: added"},
    {"select.after", "Select Everything After the Playhead", "]", "Option: the destination track; Shift: added"},
    {"edit.before", "Insert", "F9",
     "the clip view's clip (its In–Out) goes in at the playhead; what follows moves later"},
    {"edit.cover", "Overwrite", "F10", "the clip view's clip covers what is at the playhead; nothing moves"},
    {"edit.swap", "Replace", "F11",
     "the clip under the playhead is swapped for the clip view's clip, same length, the source's playhead frame "
     "landing on the timeline's"},
    {"magnet", "Magnet", "N", ""},
    {"pairs", "Keep Pairs", "⇧⌘L", ""},
    {"hold", "Hold Positions", "", ""},
    {"zoom.fit", "Zoom to Fit", "⇧Z", ""},
    {"zoom.close", "Zoom In Close", "", "on the playhead"},
    {"zoom.chosen", "Slider Zoom", "", "the zoom the slider holds"},
    {"zoom.out", "Zoom Out", "⌘-", ""},
    {"zoom.slider", "Zoom", "", "four hours across (left) to the frames (right)"},
    {"zoom.in", "Zoom In", "⌘=", ""},
    {"play.on", "Play", "Space", "the sequence from the playhead; the clip view shown: its clip"},
    {"play.off", "Stop", "Space", "the playback, where it is"},
    {"vzoom.out", "Shorter Tracks", "⌃⌘-", "every track lower, pictures and sounds alike"},
    {"vzoom.slider", "Track Height", "",
     "half (left) to four times (right) the tracks' own heights; Option-Command-scroll over the tracks"},
    {"vzoom.in", "Taller Tracks", "⌃⌘=", "every track taller, pictures and sounds alike"},
    {"view.audioskim", "Audio While Scrubbing", "⇧S", ""},
    {"sound.off", "Sound", "", "on (click: off)"},
    {"sound.on", "Sound", "", "off (click: on)"},
};

const NVGcolor& themeColour(int index) { return dravkit::ui::theme()[index]; }

void fillRect(NVGcontext* vg, const Rect& r, NVGcolor c) {
    nvgBeginPath(vg);
    nvgRect(vg, r.x, r.y, r.w, r.h);
    nvgFillColor(vg, c);
    nvgFill(vg);
}

}  // namespace

ToolbarHint toolbarHint(const std::string& name, const ToolbarFrame& frame) {
    ToolbarHint h;
    for (const ToolInfo& t : toolbarTools())
        if (name == t.command) return {t.name, t.letter, t.hint};
    for (const HintRow& row : kHints) {
        if (name != row.name) continue;
        h = {row.title, row.key, row.hint};
        if (const WindowControls* c = frame.tools) {
            if (name == "magnet") h.hint = c->magnet ? "on" : "off";
            if (name == "pairs") h.hint = c->keepPairs ? "on" : "off";
            if (name == "hold") h.hint = c->holdPositions ? "on" : "off";
        }
        if (name.size() > 4 && name.starts_with("edit.")) h.hint += std::string(". ") + kThreePoint;
        return h;
    }
    return h;
}

std::string tooltipText(const ToolbarHint& hint) {
    return hint.key.empty() ? hint.title : hint.title + "  " + hint.key;
}

std::string statusHintText(const ToolbarHint& hint) {
    std::string text = tooltipText(hint);
    if (!hint.hint.empty()) text += " — " + hint.hint;
    return text;
}

float Toolbar::labelWidth(const std::string& text) const { return f->ui->textWidth(text, kTextSize) + 1; }

std::string Toolbar::editLabel(int i) const {
    static const char* const kLabels[] = {"Insert", "Overwrite", "Replace"};
    return namesBesideAll && i >= 0 && i < 3 ? kLabels[i] : "";
}

void Toolbar::separator() {
    x += 6;
    if (f->vg) fillRect(f->vg, {x, yc - 9, 1, 18}, themeColour(2));
    x += 8;
}

NVGcolor Toolbar::pressable(const std::string& name, const Rect& r, bool on, bool current, bool neverAccent) {
    dravkit::ui::Ui& ui = *f->ui;
    const dravkit::ui::Ui::Interaction it = ui.interactRect(dravkit::ui::widgetId("toolbar." + name), r, true);
    const bool hot = it.hovered;
    const bool held = it.active && !it.clicked;
    const ToolbarHint hint = toolbarHint(name, *f);
    if (hot || held) {
        if (f->vg)
            dravkit::ui::fillRoundedRect(f->vg, r.x, r.y, r.w, r.h, 4,
                                         dravkit::ui::withAlpha(themeColour(6), held ? 0.14f : 0.08f));
        hovered = name;
        hoveredHint = hint;
    }
    controlList.push_back({name, r, hint});
    if (it.clicked) out->push_back({name, 0, ui.input->pointerX, ui.input->pointerY});
    if ((on || current) && !neverAccent) return themeColour(9);
    return hot ? themeColour(6) : themeColour(7);
}

Rect Toolbar::button(const std::string& name, float iconWidth, const std::string& label, bool on, bool current,
                     const Icon& icon) {
    const float iconArea = label.empty() ? iconWidth : iconWidth - 4;
    const float width = iconArea + (label.empty() ? 0 : labelWidth(label));
    const Rect r{x, yc - kButtonHeight / 2, width, kButtonHeight};
    x += width + 2;
    const NVGcolor colour = pressable(name, r, on, current, false);
    if (f->vg) {
        if (icon) icon(r.x + iconArea / 2, yc, colour);
        if (!label.empty()) f->ui->text(r.x + iconArea + 1, yc, label, colour, kTextSize, kLeftMiddle);
    }
    return r;
}

void Toolbar::drawToolsChooserButton() {
    const bool open = f->tools && f->tools->chooserOpen;
    NVGcontext* vg = f->vg;
    chooserRect = button("tool.menu", 14, false, open,
                         [vg](float cx, float cy, NVGcolor c) { drawControlIcon(vg, "tool.menu", cx, cy, c); });
}

void Toolbar::drawPlayButton(bool withSeparator) {
    if (withSeparator) separator();
    const bool playing = f->soundActive;
    const char* name = playing ? "play.off" : "play.on";
    const Rect r{x, yc - kButtonHeight / 2, 30, kButtonHeight};
    x += 32;
    const NVGcolor colour = pressable(name, r, false, false, true);
    drawControlIcon(f->vg, name, r.x + 15, yc, colour, playing);
}

void Toolbar::trackHeightButton(bool taller) {
    const char* name = taller ? "vzoom.in" : "vzoom.out";
    const Rect r{x, yc - kButtonHeight / 2, 20, kButtonHeight};
    x += 22;
    const NVGcolor colour = pressable(name, r, false, false, true);
    drawControlIcon(f->vg, name, r.x + 10, yc, colour, taller);
}

bool Toolbar::sliderControl(const char* name, const Rect& r, double& value, double doubleClickValue) {
    dravkit::ui::Ui& ui = *f->ui;
    const bool changed = ui.slider(dravkit::ui::widgetId(std::string("toolbar.") + name), r, &value, 0, 1, 0.01, 0.001,
                                   doubleClickValue, true);
    const ToolbarHint hint = toolbarHint(name, *f);
    controlList.push_back({name, r, hint});
    if (r.contains(ui.input->pointerX, ui.input->pointerY)) {
        hovered = name;
        hoveredHint = hint;
    }
    return changed;
}

void Toolbar::drawTrackHeightGroup(bool compact) {
    separator();
    trackHeightButton(false);
    if (!compact) {
        const Rect r{x, yc - 9, 56, 18};
        x += 58;
        const double scale = std::clamp(f->verticalZoom, 0.5, 4.0);
        double p = std::log(2 * scale) / std::log(8.0);
        if (sliderControl("vzoom.slider", r, p, std::log(2.0) / std::log(8.0)))
            out->push_back({"vzoom.set", 0.5 * std::pow(8.0, std::clamp(p, 0.0, 1.0)), f->ui->input->pointerX,
                            f->ui->input->pointerY});
    }
    trackHeightButton(true);
}

void Toolbar::drawMeterBar(float mx, float my, float width, float level) {
    NVGcontext* vg = f->vg;
    if (!vg) return;
    dravkit::ui::fillRoundedRect(vg, mx, my, width, 4, 1, dravkit::ui::withAlpha(themeColour(6), 0.08f));
    const double db = level > 1e-6f ? 20.0 * std::log10(double(level)) : -90.0;
    const float fraction = float(std::clamp((db + 60) / 60, 0.0, 1.0));
    if (fraction <= 0) return;
    const float lit = width * fraction;
    fillRect(vg, {mx, my, std::min(0.8f * width, lit), 4}, nvgRGBA(70, 190, 90, 255));
    if (lit > 0.8f * width)
        fillRect(vg, {mx + 0.8f * width, my, std::min(0.95f * width, lit) - 0.8f * width, 4},
                 nvgRGBA(230, 200, 40, 255));
    if (lit > 0.95f * width) fillRect(vg, {mx + 0.95f * width, my, lit - 0.95f * width, 4}, nvgRGBA(255, 96, 96, 255));
}

std::vector<ToolbarCommand> Toolbar::draw(const ToolbarFrame& frame, const Rect& strip) {
    std::vector<ToolbarCommand> commands;
    controlList.clear();
    hovered.clear();
    hoveredHint = {};
    if (!frame.ui || !frame.ui->input) return commands;
    f = &frame;
    out = &commands;
    dravkit::ui::Ui& ui = *frame.ui;
    const dravkit::ui::Input& input = *ui.input;
    NVGcontext* vg = frame.vg;
    const WindowControls* tools = frame.tools;
    const ToolKind current = tools ? tools->tool : 0;

    yc = strip.y + strip.h / 2;
    x = strip.x + 10;
    if (vg) {
        fillRect(vg, strip, nvgLerpRGBA(themeColour(1), themeColour(0), 0.35f));
        fillRect(vg, {strip.x, strip.bottom() - 1, strip.w, 1}, themeColour(2));
    }

    const bool compact = strip.w < 960 + playWidth(true);
    std::vector<ToolKind> shown;
    for (ToolKind k = 0; k < ToolKind(toolbarTools().size()); ++k) {
        const bool kept = k == 0 || k == 1 || k == 3 || k == 4 || k == 5;
        if (!compact || kept || k == current) shown.push_back(k);
    }

    float names = 0;
    for (const ToolKind k : shown) names += labelWidth(toolShortName(k));
    if (!compact) names += labelWidth("Before") + labelWidth("After");
    const float editNames = labelWidth("Insert") + labelWidth("Overwrite") + labelWidth("Replace");
    const float n = float(shown.size()) + (compact ? 0 : 2);
    const float base = 30 * n + 378;
    const float rest = 46 + 50 + trackHeightGroupWidth(compact) + 10 + 212 + 8 + 24;
    rowWidth = strip.w;
    toolsNeed = base + names + rest;
    allNeed = toolsNeed + editNames;
    namesBesideTools = !compact && rowWidth >= toolsNeed;
    namesBesideAll = !compact && rowWidth >= allNeed;

    for (std::size_t i = 0; i < shown.size(); ++i) {
        const ToolKind k = shown[i];
        button(toolCommandId(k), 28, namesBesideTools ? toolShortName(k) : "", false, k == current,
               [vg, k](float cx, float cy, NVGcolor c) {
                   if (vg) drawToolIcon(vg, k, cx, cy, c);
               });
        if (i == 0) drawToolsChooserButton();
    }
    toolsGroup = {strip.x + 10, yc - 13, x - (strip.x + 10), 26};
    if (input.rightPressed && toolsGroup.contains(input.pointerX, input.pointerY))
        commands.push_back({"tool.menu", 0, input.pointerX, input.pointerY});

    if (!compact) {
        for (const int d : {-1, 1})
            button(d < 0 ? "select.before" : "select.after", 28, namesBesideTools ? (d < 0 ? "Before" : "After") : "",
                   false, false, [vg, d](float cx, float cy, NVGcolor c) {
                       if (vg) drawSelectAroundIcon(vg, cx, cy, c, d);
                   });
    }
    const auto named = [vg](const char* name, bool state = false) {
        return [vg, name, state](float cx, float cy, NVGcolor c) { drawControlIcon(vg, name, cx, cy, c, state); };
    };
    separator();
    static const char* const kEdits[] = {"edit.before", "edit.cover", "edit.swap"};
    for (int i = 0; i < 3; ++i) button(kEdits[i], 30, editLabel(i), false, false, named(kEdits[i]));
    separator();
    button("magnet", 30, tools && tools->magnet, false, named("magnet"));
    button("pairs", 30, tools && tools->keepPairs, false, named("pairs"));
    button("hold", 30, tools && tools->holdPositions, false, named("hold"));
    separator();
    for (const char* zoom : {"zoom.fit", "zoom.close", "zoom.chosen"}) button(zoom, 30, false, false, named(zoom));
    button("zoom.out", 20, false, false, named("zoom.out"));

    // What is left for the zoom slider decides what else goes.
    const float right = strip.right();
    float room = right - 10 - 212 - 8 - 24 - 46 - x;
    bool groupCompact = compact;
    float sliderWidth = std::min(room - trackHeightGroupWidth(groupCompact), 110.f);
    float sideWidth = 70;
    if (sliderWidth < 50) {
        if (!compact) {
            groupCompact = true;
            sliderWidth = std::min(room - 58, 110.f);
        }
        if (sliderWidth < 50) {
            sideWidth = 40;
            room = right - 10 - 152 - 8 - 24 - 46 - x;
            sliderWidth = room < 30 ? 0 : std::clamp(room - 58, 30.f, 110.f);
        }
    }
    const bool groupShown = room - sliderWidth >= trackHeightGroupWidth(groupCompact);

    if (sliderWidth > 0) {
        const Rect r{x, yc - 9, sliderWidth, 18};
        x += sliderWidth + 2;
        double zoom = frame.zoomPosition;
        if (sliderControl("zoom.slider", r, zoom, 0.5))
            commands.push_back({"zoom.set", zoom, input.pointerX, input.pointerY});
    }
    button("zoom.in", 20, false, false, named("zoom.in"));
    drawPlayButton(room >= -2);
    if (groupShown) drawTrackHeightGroup(groupCompact);

    const Rect meter{right - 10 - sideWidth, yc - 5, sideWidth, 10};
    const Rect volume{meter.x - 8 - sideWidth, yc - 9, sideWidth, 18};
    x = volume.x - 2 - 30 - 2 - 30;
    button("view.audioskim", 30, frame.scrubSound, false, named("view.audioskim", frame.scrubSound));
    const char* sound = frame.monitorOn ? "sound.off" : "sound.on";
    button(sound, 30, false, false, named(sound, frame.monitorOn));
    double level = frame.monitorVolume;
    if (ui.slider(dravkit::ui::widgetId("toolbar.volume"), volume, &level, 0, 1, 0.01, 0.001, 1.0, true))
        commands.push_back({"volume", level, input.pointerX, input.pointerY});
    controlList.push_back({"volume", volume, {}});
    drawMeterBar(meter.x, meter.y, meter.w, frame.levelLeft);
    drawMeterBar(meter.x, meter.y + 6, meter.w, frame.levelRight);
    controlList.push_back({"meter", meter, {}});

    if (hovered != hoverName) {
        hoverName = hovered;
        hoverSince = ui.clock;
    }
    tooltip = hoveredHint.title.empty() ? std::string() : tooltipText(hoveredHint);
    statusHint = hoveredHint.title.empty() ? std::string() : statusHintText(hoveredHint);
    for (const ToolbarControl& c : controlList)
        if (c.name == hoverName) hoverRect = c.rect;
    f = nullptr;
    out = nullptr;
    return commands;
}

}  // namespace quor
