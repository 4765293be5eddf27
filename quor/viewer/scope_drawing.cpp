// A scope's visible half: its place, frame, controls, plot with scale and
// marks, and what the pointer does to it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "compat/nanovg/nanovg.h"
#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/app/stroke_line.h"
#include "quor/viewer/scope.h"

namespace quor {

namespace {

using dravkit::ui::Rect;

constexpr float kTitleBand = 18;
constexpr int kLeft = NVG_ALIGN_LEFT, kCentre = NVG_ALIGN_CENTER, kRight = NVG_ALIGN_RIGHT;
constexpr int kMiddle = NVG_ALIGN_MIDDLE;
const char* const kTimes071 = "\xC3\x97" "0.71";

// Theme slots.
const NVGcolor& themeText() { return dravkit::ui::theme()[6]; }
const NVGcolor& themeSecondary() { return dravkit::ui::theme()[7]; }
const NVGcolor& themeFaint() { return dravkit::ui::theme()[8]; }
const NVGcolor& themeAccent() { return dravkit::ui::theme()[9]; }
const NVGcolor& themeControl() { return dravkit::ui::theme()[11]; }
const NVGcolor& themeHover() { return dravkit::ui::theme()[12]; }

NVGcolor grid(float alpha) { return nvgRGBAf(200 / 255.0f, 210 / 255.0f, 225 / 255.0f, alpha); }
NVGcolor marksColour(float alpha) { return nvgRGBAf(120 / 255.0f, 200 / 255.0f, 232 / 255.0f, alpha); }

std::string rectText(const Rect& r) { return dravkit::formatString("%.0f,%.0f %.0fx%.0f", r.x, r.y, r.w, r.h); }

bool over(const Rect& r, const dravkit::ui::Input* input) {
    return input && r.w > 0 && r.contains(input->pointerX, input->pointerY);
}

// Dashes 4 long every 7 from one point to another along one axis.
void dashed(NVGcontext* vg, float x0, float y0, float x1, float y1, NVGcolor colour) {
    const bool across = y0 == y1;
    const float length = across ? x1 - x0 : y1 - y0;
    nvgBeginPath(vg);
    for (float t = 0; t < length; t += 7) {
        const float e = std::min(t + 4, length);
        nvgMoveTo(vg, across ? x0 + t : x0, across ? y0 : y0 + t);
        nvgLineTo(vg, across ? x0 + e : x0, across ? y0 : y0 + e);
    }
    nvgStrokeColor(vg, colour);
    nvgStrokeWidth(vg, 1);
    nvgStroke(vg);
}

void image(NVGcontext* vg, int img, float x, float y, float w, float h) {
    if (!img || w <= 0 || h <= 0) return;
    nvgBeginPath(vg);
    nvgRect(vg, x, y, w, h);
    nvgFillPaint(vg, nvgImagePattern(vg, x, y, w, h, 0, img, 1));
    nvgFill(vg);
}

struct LevelMark {
    const char* name;
    double level;
};

// The marks drawn, in order, of those between 1 % and 99 %.
std::vector<LevelMark> levelMarks(const ScopeMarks& marks) {
    std::vector<LevelMark> out;
    for (const LevelMark& m : {LevelMark{"white", marks.white}, LevelMark{"18% grey", marks.grey}})
        if (m.level > 0.01 && m.level < 0.99) out.push_back(m);
    return out;
}

bool overlaps(const Rect& a, const Rect& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

}  // namespace

const char* scopeCornerName(int corner) {
    static const char* const kNames[] = {"top right", "top left", "bottom left", "bottom right"};
    return kNames[std::clamp(corner, 0, 3)];
}

Rect scopeRect(const Rect& reference, int corner, int kind) {
    float w = 0, h = 0;
    if (kind == kVectorscope) {
        const float s = std::clamp(std::min(reference.w, reference.h) * 0.42f, std::min(reference.h - 38, 160.0f),
                                   360.0f);
        w = std::max(200.0f, s + 16);
        h = s + 28;
    } else {
        w = std::clamp(reference.w / 3, std::min(reference.w - 20, 240.0f), 560.0f);
        h = w * 6 / 16 + kTitleBand;
    }
    const bool left = corner == 1 || corner == 2, bottom = corner == 2 || corner == 3;
    return {left ? reference.x + 10 : reference.right() - 10 - w, bottom ? reference.bottom() - 10 - h : reference.y + 10,
            w, h};
}

void VideoScope::clearRects() { rect_ = signal_ = minus_ = value_ = plus_ = Rect{}; }

void VideoScope::drawOver(dravkit::ui::Ui& ui, const Rect& reference, int corner, const ScopeMarks& marks) {
    if (reference.w < 2) return clearRects();
    Rect r = scopeRect(reference, corner, kind_);
    if (dragging_ && ui.input) {
        r.x = ui.input->pointerX - grabX_;
        r.y = ui.input->pointerY - grabY_;
    }
    inPalette_ = false;
    draw(ui, r, marks);
}

void VideoScope::drawInPalette(dravkit::ui::Ui& ui, const Rect& body, const ScopeMarks& marks) {
    if (body.w < 2 || body.h < 2) return clearRects();
    dragging_ = false;
    inPalette_ = true;
    draw(ui, body, marks);
}

void VideoScope::draw(dravkit::ui::Ui& ui, const Rect& r, const ScopeMarks& marks) {
    NVGcontext* vg = ui.vg;
    rect_ = r;
    if (!vg) return;
    const dravkit::ui::Input* input = ui.input;
    ui.setFont("sans");

    nvgBeginPath(vg);
    if (inPalette_)
        nvgRect(vg, r.x, r.y, r.w, r.h);
    else
        nvgRoundedRect(vg, r.x, r.y, r.w, r.h, 6);
    nvgFillColor(vg, nvgRGBA(10, 10, 12, 205));
    nvgFill(vg);
    if (!inPalette_) {
        nvgStrokeColor(vg, nvgRGBA(255, 255, 255, 40));
        nvgStrokeWidth(vg, 1);
        nvgStroke(vg);
    }

    // Controls along the title band, right to left: plus, value, minus; the signal button after the title.
    const std::string gainText = scopeGainLabel(gain_);
    const float valueW = std::max(ui.literalWidth(gainText, 10), ui.literalWidth(kTimes071, 10)) + 8;
    const float edge = inPalette_ ? r.right() - 6 : r.right() - 20;
    const float top = r.y + 2;
    plus_ = {edge - 16, top, 16, 14};
    value_ = {plus_.x - valueW, top, valueW, 14};
    minus_ = {value_.x - 16, top, 16, 14};
    const float titleW = inPalette_ ? -8 : ui.textWidth(scopeKindName(kind_), 11);
    const float signalW = std::max(ui.textWidth("After output", 10), ui.textWidth("Before output", 10)) + 12;
    signal_ = {r.x + 8 + titleW + 8, top, signalW, 14};
    if (signal_.right() > minus_.x - 4) signal_ = Rect{};

    if (!inPalette_) ui.text(r.x + 8, r.y + 9, scopeKindName(kind_), themeText(), 11, kLeft | kMiddle);
    if (signal_.w > 0) {
        const NVGcolor fill = over(signal_, input) ? themeHover()
                              : marks.before      ? dravkit::ui::withAlpha(themeAccent(), 0.3f)
                                                  : themeControl();
        dravkit::ui::fillRoundedRect(vg, signal_.x, signal_.y, signal_.w, signal_.h, 3, fill);
        ui.text(signal_.x + signal_.w / 2, signal_.y + signal_.h / 2, marks.before ? "Before output" : "After output",
                marks.colourManaged ? themeText() : themeFaint(), 10, kCentre | kMiddle);
    }
    for (const Rect* box : {&minus_, &value_, &plus_})
        if (over(*box, input)) dravkit::ui::fillRoundedRect(vg, box->x, box->y, box->w, box->h, 3, themeHover());
    ui.literalText(value_.x + value_.w / 2, value_.y + value_.h / 2, gainText,
                   gain_ == 1 ? themeSecondary() : themeText(), 10, kCentre | kMiddle);
    for (const Rect* box : {&minus_, &plus_}) {
        const float cx = std::round(box->x + box->w / 2) + 0.5f, cy = std::round(box->y + box->h / 2) + 0.5f;
        strokeLine(vg, cx - 3.5f, cy, cx + 3.5f, cy, themeSecondary(), 1.2f);
        if (box == &plus_) strokeLine(vg, cx, cy - 3.5f, cx, cy + 3.5f, themeSecondary(), 1.2f);
    }
    if (!inPalette_) {
        const Rect close{r.right() - 18, r.y, 18, 18};
        const NVGcolor colour = over(close, input) ? themeText() : themeSecondary();
        strokeLine(vg, close.x + 5.5f, close.y + 5.5f, close.x + 12.5f, close.y + 12.5f, colour, 1.5f);
        strokeLine(vg, close.x + 12.5f, close.y + 5.5f, close.x + 5.5f, close.y + 12.5f, colour, 1.5f);
    }

    if (kind_ == kHistogramScope)
        drawHistogram(ui, r, marks);
    else if (kind_ == kVectorscope)
        drawVectorscope(ui, r);
    else
        drawLevels(ui, r, marks);
}

void VideoScope::drawLevels(dravkit::ui::Ui& ui, const Rect& r, const ScopeMarks& marks) {
    NVGcontext* vg = ui.vg;
    const Rect p{r.x + 34, r.y + 22, r.w - 42, r.h - 28};
    const auto levelY = [&p](double f) { return float(std::round(p.bottom() - f * p.h)); };
    image(vg, image_, p.x, p.y, p.w, p.h);
    for (double f : {0.125, 0.375, 0.625, 0.875}) strokeLine(vg, p.x, levelY(f), p.right(), levelY(f), grid(0.09f), 1);
    static const char* const kLabels[] = {"0", "25", "50", "75", "100%"};
    for (int i = 0; i < 5; ++i) {
        const float y = levelY(i * 0.25) + 0.5f;
        strokeLine(vg, p.x - (i == 0 || i == 4 ? 4 : 2), y, p.right(), y, grid(0.22f), 1);
        ui.literalText(p.x - 6, y, kLabels[i], themeSecondary(), 9, kRight | kMiddle);
    }
    const float y75 = levelY(0.75);
    strokeLine(vg, p.x, y75, p.right(), y75, nvgRGBA(255, 255, 255, 230), 1.5f);
    ui.literalText(p.right() - 3, y75 - 7, "75%", nvgRGBA(255, 255, 255, 255), 9, kRight | kMiddle);
    scale_ = dravkit::formatString("the 75 %% line at y %.1f", y75);
    const float w75 = ui.literalWidth("75%", 9);
    std::vector<Rect> occupied = {{p.right() - 3 - w75, y75 - 12, w75, 10}};

    for (const LevelMark& mark : levelMarks(marks)) {
        const float y = levelY(mark.level) + 0.5f;
        dashed(vg, p.x, y, p.right(), y, marksColour(0.45f));
        const float nameW = ui.literalWidth(mark.name, 9);
        const char* placed = "not named (no room clear of the scale)";
        for (int side = 0; side < 2; ++side) {
            const float cy = side == 0 ? y - 6 : y + 6;
            const Rect box{p.right() - 3 - nameW, cy - 5, nameW, 10};
            bool clear = box.y >= p.y && box.bottom() <= p.bottom();
            for (int i = 0; i < 5 && clear; ++i) {
                const float major = levelY(i * 0.25) + 0.5f;
                clear = major < box.y - 1 || major > box.bottom() + 1;
            }
            for (const Rect& taken : occupied) clear = clear && !overlaps(box, taken);
            if (!clear) continue;
            ui.literalText(p.right() - 3, cy, mark.name, marksColour(0.65f), 9, kRight | kMiddle);
            occupied.push_back(box);
            placed = side == 0 ? "named above its line" : "named below its line";
            break;
        }
        scale_ += dravkit::formatString(", %s at %.1f %% (y %.1f, %s)", mark.name, mark.level * 100, y, placed);
    }

    if (kind_ == kParadeScope) {
        static const float kTrace[3][3] = {{0.8f, 0.08f, 0.04f}, {0.1f, 0.72f, 0.06f}, {0.1f, 0.2f, 0.9f}};
        static const char* const kChannel[] = {"R", "G", "B"};
        for (int i = 1; i <= 2; ++i) {
            const float x = std::round(p.x + p.w * i / 3) + 0.5f;
            strokeLine(vg, x, p.y, x, p.bottom(), grid(0.35f), 1);
        }
        for (int i = 0; i < 3; ++i) {
            const auto lift = [](float c) { return c * 0.65f / 0.9f + 0.35f; };
            ui.literalText(p.x + p.w * (2 * i + 1) / 6, p.y + 7, kChannel[i],
                           nvgRGBf(lift(kTrace[i][0]), lift(kTrace[i][1]), lift(kTrace[i][2])), 9,
                           kCentre | kMiddle);
        }
        scale_ += ", its thirds R, G, B";
    }
}

void VideoScope::drawHistogram(dravkit::ui::Ui& ui, const Rect& r, const ScopeMarks& marks) {
    NVGcontext* vg = ui.vg;
    const Rect p{r.x + 10, r.y + 22, r.w - 20, r.h - 38};
    const auto levelX = [&p](double f) { return float(std::round(p.x + f * p.w)) + 0.5f; };
    image(vg, image_, p.x, p.y, p.w, p.h);
    static const char* const kLabels[] = {"0", "25", "50", "75", "100%"};
    for (int i = 0; i < 5; ++i) {
        const float x = levelX(i * 0.25);
        strokeLine(vg, x, p.y, x, p.bottom() + 3, grid(0.22f), 1);
        ui.literalText(x, p.bottom() + 9, kLabels[i], themeSecondary(), 9, kCentre | kMiddle);
    }
    scale_ = "its levels 0-100 % across";
    for (const LevelMark& mark : levelMarks(marks)) {
        const float x = levelX(mark.level);
        dashed(vg, x, p.y, x, p.bottom(), marksColour(0.45f));
        ui.literalText(x + 3, p.y + 7, mark.name, marksColour(0.65f), 9, kLeft | kMiddle);
        scale_ += dravkit::formatString(", %s at %.1f %% (x %.1f)", mark.name, mark.level * 100, x);
    }
}

void VideoScope::drawVectorscope(dravkit::ui::Ui& ui, const Rect& r) {
    NVGcontext* vg = ui.vg;
    const Rect a{r.x + 8, r.y + 22, r.w - 16, r.h - 28};
    const float c = std::max(std::min(a.w, a.h), 0.0f);
    const float ox = std::round(a.x + a.w / 2 - c / 2), oy = std::round(a.y + a.h / 2 - c / 2);
    const float radius = c / 2, cx = ox + radius, cy = oy + radius;
    image(vg, image_, ox, oy, c, c);
    nvgBeginPath(vg);
    nvgCircle(vg, cx, cy, std::max(radius - 0.5f, 0.0f));
    nvgStrokeColor(vg, grid(0.3f));
    nvgStrokeWidth(vg, 1);
    nvgStroke(vg);
    strokeLine(vg, cx - radius, std::round(cy) + 0.5f, cx + radius, std::round(cy) + 0.5f, grid(0.12f), 1);
    strokeLine(vg, std::round(cx) + 0.5f, cy - radius, std::round(cx) + 0.5f, cy + radius, grid(0.12f), 1);

    static const struct {
        const char* name;
        double r, g, b;
    } kTargets[] = {{"R", 0.75, 0, 0},     {"Mg", 0.75, 0, 0.75}, {"B", 0, 0, 0.75},
                    {"Cy", 0, 0.75, 0.75}, {"G", 0, 0.75, 0},     {"Yl", 0.75, 0.75, 0}};
    for (const auto& t : kTargets) {
        const double y = 0.2126 * t.r + 0.7152 * t.g + 0.0722 * t.b;
        const float tx = cx + float((t.b - y) / 1.8556 * 2 * radius * 254 / 255);
        const float ty = cy - float((t.r - y) / 1.5748 * 2 * radius * 254 / 255);
        nvgBeginPath(vg);
        nvgRect(vg, tx - 3.5f, ty - 3.5f, 7, 7);
        nvgStrokeColor(vg, grid(0.55f));
        nvgStrokeWidth(vg, 1);
        nvgStroke(vg);
        const float dx = tx - cx, dy = ty - cy, length = std::max(std::hypot(dx, dy), 1.0f);
        ui.literalText(tx + dx / length * 11, ty + dy / length * 11, t.name, themeSecondary(), 9, kCentre | kMiddle);
    }
    const float skin = float(123 * M_PI / 180);
    strokeLine(vg, cx, cy, cx + std::cos(skin) * radius, cy - std::sin(skin) * radius, marksColour(0.45f), 1);
    scale_ = dravkit::formatString(
        "its plot %.0fx%.0f at %.0f,%.0f, its ring, the 75 %% targets R Mg B Cy G Yl, the skin tones' line at 123 "
        "degrees",
        c, c, ox, oy);
}

// --- input -----------------------------------------------------------------

bool VideoScope::wheel(const dravkit::ui::Input& input, ScopeAction& action) {
    if ((input.wheelX == 0 && input.wheelY == 0) || !over(rect_, &input)) return false;
    wheelRemainder_ += input.wheelY;
    const int whole = int(wheelRemainder_);  // truncated: +0.4 three times makes one step
    wheelRemainder_ -= float(whole);
    action.steps = whole;
    action.byWheel = true;
    return true;
}

bool VideoScope::buttonAt(float x, float y, ScopeAction& action) const {
    if (signal_.w > 0 && signal_.contains(x, y)) return action.toggleSignal = true;
    if (minus_.contains(x, y)) return action.steps = -1, true;
    if (plus_.contains(x, y)) return action.steps = 1, true;
    if (value_.contains(x, y)) return action.resetGain = true;
    return false;
}

bool VideoScope::handleOverlayInput(const dravkit::ui::Input& input, const Rect& reference, int& corner,
                                    ScopeAction& action) {
    action = ScopeAction{};
    if (rect_.w <= 0) return false;
    if (dragging_) {
        if (!input.leftDown) {
            dragging_ = false;
            const Rect dragged{input.pointerX - grabX_, input.pointerY - grabY_, rect_.w, rect_.h};
            const bool upper = dragged.y + dragged.h / 2 < reference.y + reference.h / 2;
            const bool left = dragged.x + dragged.w / 2 < reference.x + reference.w / 2;
            corner = upper ? (left ? 1 : 0) : (left ? 2 : 3);
        }
        return true;
    }
    if (wheel(input, action)) return true;
    if (!input.leftPressed || !rect_.contains(input.pressX, input.pressY)) return false;
    const Rect close{rect_.right() - 18, rect_.y, 18, 18};
    if (close.contains(input.pressX, input.pressY))
        action.close = true;
    else if (!buttonAt(input.pressX, input.pressY, action) && input.pressY < rect_.y + kTitleBand) {
        dragging_ = true;
        grabX_ = input.pressX - rect_.x;
        grabY_ = input.pressY - rect_.y;
    }
    return true;
}

bool VideoScope::handlePaletteInput(const dravkit::ui::Input& input, ScopeAction& action) {
    action = ScopeAction{};
    if (rect_.w <= 0) return false;
    if (wheel(input, action)) return true;
    if (!input.leftPressed || !rect_.contains(input.pressX, input.pressY)) return false;
    buttonAt(input.pressX, input.pressY, action);
    return true;
}

std::string VideoScope::describeControls() const {
    const std::string closeText = inPalette_ ? "the palette's" : rectText({rect_.right() - 18, rect_.y, 18, 18});
    return dravkit::formatString("its signal's button %s, its gain's - %s, value %s, + %s, its close button %s; "
                                 "its scale: %s",
                                 signal_.w > 0 ? rectText(signal_).c_str() : "(no room)", rectText(minus_).c_str(),
                                 rectText(value_).c_str(), rectText(plus_).c_str(), closeText.c_str(),
                                 scale_.c_str());
}

}  // namespace quor
