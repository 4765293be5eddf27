// The window's top bar: its tables, drawing, commands' log lines, tooltip and
// descriptions.

#include "quor/timeline/top_bar.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/document/timecode.h"
#include "quor/timeline/paint.h"

namespace quor {

using dravkit::ui::Rect;

namespace {

const NVGcolor& themeColour(int index) { return dravkit::ui::theme()[index]; }
NVGcolor faded(int index, float alpha) { return dravkit::ui::withAlpha(themeColour(index), alpha); }

constexpr float kGap = 16;       // between the groups and the title
constexpr float kTextSize = 13;  // title, "Edited", format, Export
constexpr float kChipTextSize = 11;
constexpr float kChipMost = 200;

}  // namespace

const std::vector<TopBarEntry>& topBarLeftEntries() {
    static const std::vector<TopBarEntry> rows = {
        {"library", "Library", "⌘P", "", 0, 0},
        {"browser.effects", "Effects", "", "", 1, 1},
        {"browser.transitions", "Transitions", "", "", 2, 1},
        {"browser.titles", "Titles", "", "", 4, 1},
        {"browser.cadrell", "Auto Cadrell Presets", "", "", 3, 1},
    };
    return rows;
}

const std::vector<TopBarEntry>& topBarRightEntries() {
    static const std::vector<TopBarEntry> rows = {
        {"view.videowindow", "Video Window", "", "", 5, 0},
        {"view.inspector", "Inspector", "⌥⌘I", "", 6, 0},
        {"settings", "Settings", "⌘,", "", 7, 1},
    };
    return rows;
}

ToolbarHint topBarHintOf(const TopBarEntry& row) { return {row.title, row.key, row.hint}; }

std::string topBarFormatText(const dravkit::sequence::Sequence& seq) {
    const dravkit::sequence::Rate& r = seq.rate;
    const std::string rate = r.den == 1 ? dravkit::formatString("%lld", static_cast<long long>(r.num))
                                        : dravkit::formatString("%.3f", r.den < 1 ? 25.0 : double(r.num) / double(r.den));
    return dravkit::formatString("%d × %d  ·  %s fps  ·  %s", seq.width, seq.height, rate.c_str(),
                                 formatTimecode(seq.endFrame(), seq.rate).c_str());
}

std::string topBarCommandLine(const std::string& name, const std::string& label, bool before, bool after,
                              const std::string& result) {
    if (name == "settings") return result;
    if (name == "timeline.parent") return label + ": " + result;
    if (name == "view.videowindow") return label + ": " + (before ? "open" : "closed") + ", " + result;
    return label + ": " + (before ? "shown" : "hidden") + " -> " + (after ? "shown" : "hidden") + " (" + result + ")";
}

void TopBar::hover(const ToolbarHint& hint, const Rect& r) {
    hasHover = true;
    hoveredHint = hint;
    hoveredRect = r;
}

void TopBar::iconButton(const TopBarEntry& row, float x) {
    dravkit::ui::Ui& ui = *f->ui;
    const std::string name = row.name;
    const Rect r{x, std::round(cy - 13), 30, 26};
    const auto it = ui.interactRect(dravkit::ui::widgetId("topbar." + name), r, true);
    const bool held = it.active && !it.clicked;
    const bool lit = f->viewCommand && f->viewCommand(name);
    if (f->vg && (held || it.hovered)) fillRect(f->vg, r, faded(6, held ? 0.14f : 0.08f), 4);
    const ToolbarHint hint = topBarHintOf(row);
    if (it.hovered || held) hover(hint, r);
    if (f->vg) drawTopBarIcon(f->vg, row.icon, x + 15, cy, themeColour(lit ? 9 : it.hovered ? 6 : 7));
    topBarControls.push_back({name, r, lit, hint});
    if (it.clicked) {
        pendingTopBarCommand = name;
        pendingTopBarLabel = row.title;
    }
}

float TopBar::drawGroup(const std::vector<TopBarEntry>& table, float x) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (i > 0 && table[i].group == table[i - 1].group) {
            x += 2;
        } else if (i > 0) {
            if (f->vg) fillRect(f->vg, {x + 6, cy - 9, 1, 18}, themeColour(2));
            x += 13;
        }
        iconButton(table[i], x);
        x += 30;
    }
    return x;
}

void TopBar::draw(const TopBarFrame& frame, const Rect& bar) {
    topBarStatus.clear();
    topBarControls.clear();
    topBarRect = bar;
    hasHover = false;
    hoveredHint = {};
    hoveredRect = {};
    if (!frame.ui || !frame.sequence) return;
    f = &frame;
    dravkit::ui::Ui& ui = *frame.ui;
    NVGcontext* vg = frame.vg;
    const float x = bar.x, y = bar.y, w = bar.w, h = bar.h;
    if (vg) {
        fillRect(vg, bar, themeColour(1));
        fillRect(vg, {x, y + h - 1, w, 1}, themeColour(2));
    }
    cy = std::round(y + h / 2);

    const float lx = drawGroup(topBarLeftEntries(), x + kControlsLeft) + kGap;

    // The right group and Export: three buttons, a gap and a separator take
    // 105 pt, Export's gap 8.
    const float ew = std::round(ui.textWidth("Export", kTextSize) + 28);
    const float xr = x + w - 10 - (ew + 113);
    const float rightEnd = drawGroup(topBarRightEntries(), xr);
    exportRect = {rightEnd + 8, std::round(cy - 11), ew, 22};
    const bool noFrame = frame.sequence->endFrame() < 1;
    const bool exportOn = !frame.exporting && !noFrame;
    ToolbarHint exportHint{"Export Movie", "⇧⌘M",
                           frame.exporting ? "a movie is being exported already"
                           : noFrame       ? "the sequence has no frame"
                                           : ""};
    if (ui.buttonAt(dravkit::ui::widgetId("topbar.export"), exportRect, "Export", exportOn, false) && exportOn) {
        const std::string result = frame.exportMovie ? frame.exportMovie() : std::string("no export in this build");
        dravkit::logMessage("topbar", "Export: %s", result.c_str());
    }
    if (ui.input && exportRect.contains(ui.input->pointerX, ui.input->pointerY)) hover(exportHint, exportRect);
    topBarControls.push_back({"export.movie", exportRect, false, exportHint});

    ui.setFont("sans");
    const float ed = frame.edited ? ui.textWidth("Edited", kTextSize) + 8 : 0;
    const std::string chipText = frame.chip ? "‹ " + frame.parentName : std::string();
    const float cw = frame.chip ? std::min(ui.textWidth(chipText, kChipTextSize) + 18, kChipMost) : 0;
    const float chipRoom = frame.chip ? cw + 10 : 0;

    const float rx = xr - kGap;
    shownTitle = ui.elide(frame.title, std::max(rx - lx - ed - chipRoom, 0.f), kTextSize);
    const float tw = ui.textWidth(shownTitle, kTextSize);
    const float groupWidth = tw + chipRoom + ed;
    const float centred = std::round(x + w / 2 - groupWidth / 2);
    const float largest = rx - groupWidth <= lx ? lx : rx - groupWidth;
    const float start = centred > largest ? largest : centred < lx ? lx : centred;

    if (frame.chip) {
        const Rect chip{start, std::round(cy - 10), cw, 20};
        const auto it = ui.interactRect(dravkit::ui::widgetId("topbar.timeline.parent"), chip, true);
        const bool held = it.active && !it.clicked;
        if (vg) fillRect(vg, chip, faded(6, held ? 0.2f : it.hovered ? 0.14f : 0.08f), 10);
        ui.text(start + cw / 2, cy, ui.elide(chipText, cw - 12, kChipTextSize), themeColour(it.hovered ? 6 : 7),
                kChipTextSize, NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
        const ToolbarHint chipHint{"Back to " + frame.parentName, "", ""};
        if (it.hovered || held) hover(chipHint, chip);
        topBarControls.push_back({"timeline.parent", chip, false, chipHint});
        if (it.clicked) {
            pendingTopBarCommand = "timeline.parent";
            pendingTopBarLabel = "the parent's chip";
        }
    }

    ui.text(start + chipRoom, cy, shownTitle, themeColour(6), kTextSize, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    if (frame.edited)
        ui.text(start + chipRoom + tw + 8, cy, "Edited", themeColour(7), kTextSize, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    titleRect = {start + chipRoom, y, tw + ed, h};

    const std::string format = topBarFormatText(*frame.sequence);
    formatShown = xr - 12 - ui.textWidth(format, kTextSize) >= start + groupWidth + 24;
    if (formatShown) ui.text(xr - 12, cy, format, themeColour(7), kTextSize, NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE);

    const std::string tip = hasHover ? tooltipText(hoveredHint) : std::string();
    if (tip != topBarTooltip) {
        topBarTooltip = tip;
        topBarTooltipSince = ui.clock;
    }
    topBarHoverRect = hoveredRect;
    topBarStatus = hasHover ? statusHintText(hoveredHint) : std::string();
    f = nullptr;
}

bool TopBar::tooltipShown(const dravkit::ui::Ui& ui, bool popupOpen) const {
    if (topBarTooltip.empty() || ui.activeId != 0 || popupOpen) return false;
    // The clock's seconds are large: a margin keeps 0.6 s from reading 0.5999….
    return ui.clock - topBarTooltipSince >= kTooltipDelay - 1e-6;
}

Rect TopBar::tooltipBox(dravkit::ui::Ui& ui, float windowWidth) const {
    const float bw = ui.textWidth(topBarTooltip, 11) + 14;
    const float left = topBarHoverRect.x + topBarHoverRect.w / 2 - bw / 2;
    return {std::clamp(left, 4.f, std::max(4.f, windowWidth - 4 - bw)), topBarHoverRect.bottom() + 4, bw, 20};
}

void TopBar::drawTooltip(dravkit::ui::Ui& ui, NVGcontext* vg, float windowWidth, bool popupOpen) {
    if (!vg || !tooltipShown(ui, popupOpen)) return;
    drawTooltipBox(ui, vg, tooltipBox(ui, windowWidth), topBarTooltip);
}

std::string TopBar::describe(bool edited) const {
    std::string text = std::string(kTopBarPlace) + ": ";
    bool first = true;
    for (const TopBarControl& c : topBarControls) {
        text += dravkit::formatString("%s%s x %.0f-%.0f%s", first ? "" : ", ", c.name.c_str(), c.rect.x,
                                      c.rect.right(), c.lit ? " (lit)" : "");
        first = false;
    }
    return text + dravkit::formatString("; the name \"%s\"%s x %.0f-%.0f; the format %s", shownTitle.c_str(),
                                        edited ? " Edited" : "", titleRect.x, titleRect.right(),
                                        formatShown ? "shown" : "left out (no room)");
}

std::string TopBar::describeTooltips() const {
    std::string titles, hints;
    for (const TopBarControl& c : topBarControls) {
        if (c.hint.title.empty()) continue;
        titles += (titles.empty() ? "" : ", ") + c.name + " \"" + tooltipText(c.hint) + "\"";
        if (!c.hint.hint.empty()) hints += (hints.empty() ? "" : ", ") + c.name + " \"" + c.hint.hint + "\"";
    }
    return titles + "; their hints' more: " + (hints.empty() ? "none" : hints);
}

bool TopBar::controlCentre(const std::string& name, float& cx, float& cyOut) const {
    return namedControlCentre(topBarControls, name, cx, cyOut);
}

bool TopBar::pointTarget(const std::string& point, float& cx, float& cyOut, std::string& error) const {
    const std::string name = point.starts_with("topbar:") ? point.substr(7) : point;
    if (controlCentre(name, cx, cyOut)) return true;
    error = "no top bar control " + name;
    return false;
}

namespace {

void roundedRectPath(NVGcontext* vg, float x, float y, float w, float h, float r) {
    nvgBeginPath(vg);
    nvgRoundedRect(vg, x, y, w, h, r);
}

}  // namespace

void drawTopBarIcon(NVGcontext* vg, int icon, float cx, float cy, NVGcolor colour) {
    if (!vg || icon < 0 || icon > 7) return;
    nvgSave(vg);
    nvgTranslate(vg, cx, cy);
    nvgStrokeColor(vg, colour);
    nvgFillColor(vg, colour);
    nvgStrokeWidth(vg, 1.4f);
    nvgLineCap(vg, NVG_ROUND);
    nvgLineJoin(vg, NVG_ROUND);
    auto line = [&](float x0, float y0, float x1, float y1) {
        nvgMoveTo(vg, x0, y0);
        nvgLineTo(vg, x1, y1);
    };
    switch (icon) {
        case 0:  // library: a back card's corner, a front card with a play mark
            nvgBeginPath(vg);
            nvgMoveTo(vg, -4.5f, -6.5f);
            nvgLineTo(vg, 7.5f, -6.5f);
            nvgLineTo(vg, 7.5f, 2.5f);
            nvgStroke(vg);
            roundedRectPath(vg, -8, -3.5f, 13, 10, 1.5f);
            nvgStroke(vg);
            nvgBeginPath(vg);
            nvgMoveTo(vg, -3.5f, -1);
            nvgLineTo(vg, 1.5f, 1.5f);
            nvgLineTo(vg, -3.5f, 4);
            nvgClosePath(vg);
            nvgFill(vg);
            break;
        case 1: {  // effects: a four-pointed star and a spark
            static const float star[][2] = {{-1, -7.5f}, {0.8f, -1.8f}, {6.5f, 0},     {0.8f, 1.8f},
                                            {-1, 7.5f},  {-2.8f, 1.8f}, {-8.5f, 0}, {-2.8f, -1.8f}};
            nvgBeginPath(vg);
            nvgMoveTo(vg, star[0][0], star[0][1]);
            for (int i = 1; i < 8; ++i) nvgLineTo(vg, star[i][0], star[i][1]);
            nvgClosePath(vg);
            nvgFill(vg);
            nvgBeginPath(vg);
            nvgCircle(vg, 6, -5.5f, 1.5f);
            nvgFill(vg);
            break;
        }
        case 2:  // transitions: two overlapping frames, the second filled
            roundedRectPath(vg, -8.5f, -5.5f, 10, 11, 1.5f);
            nvgStroke(vg);
            roundedRectPath(vg, -1.5f, -5.5f, 10, 11, 1.5f);
            nvgFillColor(vg, nvgRGBAf(colour.r, colour.g, colour.b, colour.a * 140.f / 255.f));
            nvgFill(vg);
            nvgStroke(vg);
            break;
        case 3: {  // Auto Cadrell presets: cut blocks with their ticks
            static const float blocks[][2] = {{-9, 4.5f}, {-3.3f, 2.5f}, {0.4f, 5.5f}, {7.1f, 3}};
            nvgBeginPath(vg);
            for (const auto& b : blocks) {
                nvgRect(vg, b[0], -1.5f, b[1], 7.5f);
                line(b[0] + 0.5f, -7, b[0] + 0.5f, -3.5f);
            }
            nvgStroke(vg);
            break;
        }
        case 4:  // titles: a frame with a T over a text bar
            roundedRectPath(vg, -8.5f, -6.5f, 17, 13, 1.5f);
            nvgStroke(vg);
            nvgBeginPath(vg);
            nvgRect(vg, -6, 1.5f, 9, 2.6f);
            line(-4, -3.8f, 4, -3.8f);
            line(0, -3.8f, 0, -0.6f);
            nvgStroke(vg);
            break;
        case 5:  // Video Window: a screen on its stand
            roundedRectPath(vg, -8.5f, -7, 17, 11, 1.5f);
            nvgStroke(vg);
            nvgBeginPath(vg);
            line(0, 4, 0, 6.5f);
            line(-4, 7, 4, 7);
            nvgStroke(vg);
            break;
        case 6: {  // Inspector: three sliders
            static const float rows[][2] = {{-5, -3}, {0, 3.5f}, {5, -0.5f}};
            for (const auto& r : rows) {
                nvgBeginPath(vg);
                line(-8, r[0], 8, r[0]);
                nvgStroke(vg);
                nvgBeginPath(vg);
                nvgCircle(vg, r[1], r[0], 2.3f);
                nvgFill(vg);
            }
            break;
        }
        case 7: {  // Settings: a gear of eight teeth
            nvgBeginPath(vg);
            bool first = true;
            for (int i = 0; i < 8; ++i) {
                const float a = float(i) * std::numbers::pi_v<float> / 4;
                const float teeth[][2] = {{5.6f, a - 0.32f}, {7.8f, a - 0.17f}, {7.8f, a + 0.17f}, {5.6f, a + 0.32f}};
                for (const auto& t : teeth) {
                    const float px = t[0] * std::cos(t[1]), py = t[0] * std::sin(t[1]);
                    if (first) nvgMoveTo(vg, px, py);
                    else nvgLineTo(vg, px, py);
                    first = false;
                }
            }
            nvgClosePath(vg);
            nvgStroke(vg);
            nvgBeginPath(vg);
            nvgCircle(vg, 0, 0, 2.4f);
            nvgStroke(vg);
            break;
        }
        default:
            break;
    }
    nvgRestore(vg);
}

}  // namespace quor
