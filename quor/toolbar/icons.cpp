#include "quor/toolbar/icons.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/app/stroke_line.h"

namespace quor {

namespace {

constexpr float kPi = 3.14159265358979f;

void stroke(NVGcontext* vg, NVGcolor c, float width) {
    nvgStrokeColor(vg, c);
    nvgStrokeWidth(vg, width);
    nvgStroke(vg);
}

void fill(NVGcontext* vg, NVGcolor c) {
    nvgFillColor(vg, c);
    nvgFill(vg);
}

void line(NVGcontext* vg, float x0, float y0, float x1, float y1) {
    nvgMoveTo(vg, x0, y0);
    nvgLineTo(vg, x1, y1);
}

void polygon(NVGcontext* vg, const float* xy, int points, float cx, float cy) {
    nvgBeginPath(vg);
    nvgMoveTo(vg, cx + xy[0], cy + xy[1]);
    for (int i = 1; i < points; ++i) nvgLineTo(vg, cx + xy[2 * i], cy + xy[2 * i + 1]);
    nvgClosePath(vg);
}

void fillRect(NVGcontext* vg, float x, float y, float w, float h, float r, NVGcolor c) {
    nvgBeginPath(vg);
    if (r > 0)
        nvgRoundedRect(vg, x, y, w, h, r);
    else
        nvgRect(vg, x, y, w, h);
    fill(vg, c);
}

void strokeRect(NVGcontext* vg, float x, float y, float w, float h, float r, NVGcolor c, float width) {
    nvgBeginPath(vg);
    if (r > 0)
        nvgRoundedRect(vg, x, y, w, h, r);
    else
        nvgRect(vg, x, y, w, h);
    stroke(vg, c, width);
}

// Two arrow heads pointing outwards at cx ∓ reach.
void outwardArrows(NVGcontext* vg, float cx, float cy, float reach, float length, NVGcolor c) {
    drawArrowHead(vg, cx - reach, cy, -1, 0, length, c);
    drawArrowHead(vg, cx + reach, cy, 1, 0, length, c);
}

void insertIcon(NVGcontext* vg, float cx, float cy, NVGcolor c) {
    nvgBeginPath(vg);
    nvgRect(vg, cx - 9, cy + 1.5f, 6, 6);
    nvgRect(vg, cx + 3, cy + 1.5f, 6, 6);
    stroke(vg, c, 1.3f);
    strokeLine(vg, cx, cy - 8, cx, cy + 1, c, 1.6f);
    drawArrowHead(vg, cx, cy + 5.5f, 0, 1, 3.5f, c);
}

void overwriteIcon(NVGcontext* vg, float cx, float cy, NVGcolor c) {
    strokeRect(vg, cx - 9, cy + 1.5f, 18, 6, 0, c, 1.3f);
    fillRect(vg, cx - 3, cy + 1.5f, 6, 6, 0, dravkit::ui::withAlpha(c, 0.8f));
    strokeLine(vg, cx, cy - 8, cx, cy - 3, c, 1.6f);
    drawArrowHead(vg, cx, cy + 0.5f, 0, 1, 3.5f, c);
}

void replaceIcon(NVGcontext* vg, float cx, float cy, NVGcolor c) {
    strokeRect(vg, cx - 9, cy + 1.5f, 18, 6, 0, c, 1.3f);
    nvgBeginPath(vg);
    line(vg, cx - 3, cy - 8, cx - 3, cy - 2.5f);
    line(vg, cx + 3, cy - 0.5f, cx + 3, cy - 6);
    stroke(vg, c, 1.5f);
    drawArrowHead(vg, cx - 3, cy + 0.5f, 0, 1, 3, c);
    drawArrowHead(vg, cx + 3, cy - 9, 0, -1, 3, c);
}

void magnetIcon(NVGcontext* vg, float cx, float cy, NVGcolor c) {
    nvgBeginPath(vg);
    nvgMoveTo(vg, cx - 6, cy - 7);
    nvgLineTo(vg, cx - 6, cy + 0.5f);
    nvgArc(vg, cx, cy + 0.5f, 6, kPi, 0, NVG_CCW);
    nvgLineTo(vg, cx + 6, cy - 7);
    stroke(vg, c, 3.2f);
    nvgBeginPath(vg);
    nvgRect(vg, cx - 7.6f, cy - 8.5f, 3.2f, 3);
    nvgRect(vg, cx + 4.4f, cy - 8.5f, 3.2f, 3);
    fill(vg, nvgLerpRGBA(c, nvgRGBA(255, 255, 255, 255), 0.45f));
}

void pairsIcon(NVGcontext* vg, float cx, float cy, NVGcolor c) {
    nvgSave(vg);
    nvgTranslate(vg, cx, cy);
    nvgRotate(vg, -kPi / 4);
    nvgBeginPath(vg);
    nvgRoundedRect(vg, -8.5f, -2.8f, 10, 5.6f, 2.8f);
    nvgRoundedRect(vg, -1.5f, -2.8f, 10, 5.6f, 2.8f);
    stroke(vg, c, 1.5f);
    nvgRestore(vg);
}

void holdIcon(NVGcontext* vg, float cx, float cy, NVGcolor c) {
    nvgBeginPath(vg);
    nvgArc(vg, cx, cy - 2, 3.8f, kPi, 0, NVG_CW);
    nvgLineTo(vg, cx + 3.8f, cy);
    nvgMoveTo(vg, cx - 3.8f, cy - 2);
    nvgLineTo(vg, cx - 3.8f, cy);
    stroke(vg, c, 1.5f);
    fillRect(vg, cx - 6, cy, 12, 8, 1.5f, c);
    nvgBeginPath(vg);
    line(vg, cx - 8.5f, cy - 6, cx - 6.5f, cy - 6);
    line(vg, cx + 6.5f, cy - 6, cx + 8.5f, cy - 6);
    stroke(vg, c, 1.2f);
}

void fitIcon(NVGcontext* vg, float cx, float cy, NVGcolor c) {
    nvgBeginPath(vg);
    line(vg, cx - 8.5f, cy - 6, cx - 8.5f, cy + 6);
    line(vg, cx + 8.5f, cy - 6, cx + 8.5f, cy + 6);
    line(vg, cx - 4, cy, cx + 4, cy);
    stroke(vg, c, 1.5f);
    outwardArrows(vg, cx, cy, 7, 3.2f, c);
}

void closeIcon(NVGcontext* vg, float cx, float cy, NVGcolor c) {
    nvgBeginPath(vg);
    nvgCircle(vg, cx - 1.5f, cy - 1.5f, 5);
    stroke(vg, c, 1.5f);
    strokeLine(vg, cx + 2.2f, cy + 2.2f, cx + 7, cy + 7, c, 2.2f);
    // The playhead in the lens keeps the accent even on a dim button.
    strokeLine(vg, cx - 1.5f, cy - 4.5f, cx - 1.5f, cy + 1.5f, dravkit::ui::theme()[9], 1.2f);
}

void chosenIcon(NVGcontext* vg, float cx, float cy, NVGcolor c) {
    strokeRect(vg, cx - 8.5f, cy - 4, 17, 8, 1.5f, c, 1.3f);
    fillRect(vg, cx - 3, cy - 2.5f, 6.5f, 5, 0, c);
}

void plusMinus(NVGcontext* vg, float cx, float cy, NVGcolor c, bool plus) {
    nvgBeginPath(vg);
    line(vg, cx - 4, cy, cx + 4, cy);
    if (plus) line(vg, cx, cy - 4, cx, cy + 4);
    stroke(vg, c, 1.6f);
}

void chevron(NVGcontext* vg, float cx, float cy, NVGcolor c) {
    nvgBeginPath(vg);
    nvgMoveTo(vg, cx - 3.5f, cy - 1.5f);
    nvgLineTo(vg, cx, cy + 2);
    nvgLineTo(vg, cx + 3.5f, cy - 1.5f);
    stroke(vg, c, 1.5f);
}

void playIcon(NVGcontext* vg, float cx, float cy, NVGcolor c, bool playing) {
    if (playing) {
        fillRect(vg, cx - 5, cy - 5, 10, 10, 1.5f, c);
        return;
    }
    const float tri[] = {-3.7f, -6.5f, 7.4f, 0, -3.7f, 6.5f};
    polygon(vg, tri, 3, cx, cy);
    fill(vg, c);
}

void trackHeightIcon(NVGcontext* vg, float cx, float cy, NVGcolor c, bool taller) {
    const float h = taller ? 5.f : 2.5f, g = taller ? 2.f : 1.5f;
    fillRect(vg, cx - 6, cy - h - g / 2, 12, h, 1, c);
    fillRect(vg, cx - 6, cy + g / 2, 12, h, 1, c);
}

}  // namespace

void drawArrowHead(NVGcontext* vg, float tipX, float tipY, float dx, float dy, float length, NVGcolor colour) {
    const float n = std::sqrt(dx * dx + dy * dy);
    if (!(n > 0)) return;
    dx /= n, dy /= n;
    const float bx = tipX - dx * length, by = tipY - dy * length;
    const float half = 0.6f * length;
    nvgBeginPath(vg);
    nvgMoveTo(vg, tipX, tipY);
    nvgLineTo(vg, bx - dy * half, by + dx * half);
    nvgLineTo(vg, bx + dy * half, by - dx * half);
    nvgClosePath(vg);
    fill(vg, colour);
}

void strokeDashedLine(NVGcontext* vg, float x0, float y0, float x1, float y1, float dash, float gap) {
    const float length = std::hypot(x1 - x0, y1 - y0);
    if (!(length > 0) || !(dash > 0) || dash + gap <= 0) return;
    const float ux = (x1 - x0) / length, uy = (y1 - y0) / length;
    for (float s = 0; s < length; s += dash + gap) {
        const float e = std::min(s + dash, length);
        line(vg, x0 + ux * s, y0 + uy * s, x0 + ux * e, y0 + uy * e);
    }
}

void drawTrimIcon(NVGcontext* vg, float cx, float cy, NVGcolor c, bool live) {
    nvgBeginPath(vg);
    for (const float side : {-1.f, 1.f}) {
        const float v = cx + side * 1.5f, serif = cx + side * 4;
        line(vg, v, cy - 7, v, cy + 7);
        line(vg, v, cy - 7, serif, cy - 7);
        line(vg, v, cy + 7, serif, cy + 7);
        line(vg, cx + side * 3.5f, cy, cx + side * 7, cy);
    }
    stroke(vg, c, 1.4f);
    outwardArrows(vg, cx, cy, 8.5f, 3, c);
    if (live) {
        const float flag[] = {4.5f, -9, 9, -6.5f, 4.5f, -4};
        polygon(vg, flag, 3, cx, cy);
        fill(vg, c);
    }
}

void drawSoundIcon(NVGcontext* vg, float cx, float cy, NVGcolor c, bool soundOn) {
    const float speaker[] = {-8, -3, -5, -3, -1, -7, -1, 7, -5, 3, -8, 3};
    polygon(vg, speaker, 6, cx, cy);
    fill(vg, c);
    if (soundOn) {
        nvgBeginPath(vg);
        nvgArc(vg, cx - 1, cy, 4.5f, -0.9f, 0.9f, NVG_CW);
        nvgMoveTo(vg, cx - 1 + 7.5f * std::cos(-0.9f), cy + 7.5f * std::sin(-0.9f));
        nvgArc(vg, cx - 1, cy, 7.5f, -0.9f, 0.9f, NVG_CW);
        stroke(vg, c, 1.4f);
        return;
    }
    // The cross stays red whatever the button's state.
    nvgBeginPath(vg);
    line(vg, cx + 2, cy - 3.5f, cx + 9, cy + 3.5f);
    line(vg, cx + 9, cy - 3.5f, cx + 2, cy + 3.5f);
    stroke(vg, nvgRGBA(255, 96, 96, 255), 1.6f);
}

void drawAudioSkimIcon(NVGcontext* vg, float cx, float cy, NVGcolor c, bool on) {
    static constexpr float kHeights[] = {3, 6, 9, 5, 7, 3.5f};
    nvgBeginPath(vg);
    for (int i = 0; i < 6; ++i) {
        const float bx = cx - 7.5f + 3.f * float(i);
        line(vg, bx, cy - kHeights[i] / 2, bx, cy + kHeights[i] / 2);
    }
    stroke(vg, on ? c : dravkit::ui::withAlpha(c, 0.55f), 1.4f);
    strokeLine(vg, cx + 1.5f, cy - 7, cx + 1.5f, cy + 7, c, 1.2f);
    const float head[] = {-1.5f, -8.5f, 4.5f, -8.5f, 1.5f, -5.5f};
    polygon(vg, head, 3, cx, cy);
    fill(vg, c);
}

void drawSelectAroundIcon(NVGcontext* vg, float cx, float cy, NVGcolor c, int direction) {
    const float d = direction < 0 ? -1.f : 1.f;
    const float a = cx - 8 * d, b = cx + 2.5f * d;
    nvgBeginPath(vg);
    strokeDashedLine(vg, a, cy - 6.5f, b, cy - 6.5f, 2.2f, 1.6f);
    strokeDashedLine(vg, a, cy + 6.5f, b, cy + 6.5f, 2.2f, 1.6f);
    strokeDashedLine(vg, a, cy - 6.5f, a, cy + 6.5f, 2.2f, 1.6f);
    strokeDashedLine(vg, b, cy - 6.5f, b, cy + 6.5f, 2.2f, 1.6f);
    stroke(vg, c, 1.2f);
    strokeLine(vg, cx - 4 * d, cy, cx + 5.5f * d, cy, c, 1.6f);
    drawArrowHead(vg, cx + 9 * d, cy, d, 0, 3.6f, c);
}

void drawToolIcon(NVGcontext* vg, ToolKind kind, float cx, float cy, NVGcolor c) {
    switch (kind) {
        case 0: {
            const float arrow[] = {-4, -7.5f, -4, 5.5f, -1, 2.6f, 1.6f, 8, 3.6f, 7, 1, 1.8f, 5, 1.8f};
            polygon(vg, arrow, 7, cx, cy);
            fill(vg, c);
            break;
        }
        case 1:
        case 2: drawTrimIcon(vg, cx, cy, c, kind == 2); break;
        case 3: {
            const float pointer[] = {-5, -7, 6, 1, 0.5f, 1.8f, -2.5f, 7};
            polygon(vg, pointer, 4, cx, cy);
            fill(vg, c);
            break;
        }
        case 4: {
            nvgBeginPath(vg);
            for (const float s : {-1.f, 1.f}) {
                nvgMoveTo(vg, cx + 5.5f * s, cy - 7);
                nvgLineTo(vg, cx + 8 * s, cy - 7);
                nvgLineTo(vg, cx + 8 * s, cy + 7);
                nvgLineTo(vg, cx + 5.5f * s, cy + 7);
            }
            stroke(vg, c, 1.5f);
            fillRect(vg, cx - 5, cy - 3, 10, 6, 0, dravkit::ui::withAlpha(c, 0.75f));
            break;
        }
        case 5: {
            nvgSave(vg);
            nvgTranslate(vg, cx, cy);
            nvgRotate(vg, -0.42f);
            const float blade[] = {-8.5f, -4.5f, -1.6f, -4.5f, 0, -2.6f, 1.6f, -4.5f, 8.5f, -4.5f,
                                   8.5f,  4.5f,  1.6f,  4.5f,  0, 2.6f,  -1.6f, 4.5f,  -8.5f, 4.5f};
            polygon(vg, blade, 10, 0, 0);
            stroke(vg, c, 1.4f);
            fillRect(vg, -5.5f, -0.9f, 11, 1.8f, 0.9f, c);
            nvgRestore(vg);
            break;
        }
        case 6:
            nvgBeginPath(vg);
            line(vg, cx - 8, cy - 7, cx - 8, cy + 7);
            line(vg, cx + 8, cy - 7, cx + 8, cy + 7);
            stroke(vg, c, 1.6f);
            strokeLine(vg, cx - 3, cy, cx + 3, cy, c, 1.5f);
            outwardArrows(vg, cx, cy, 6, 3.2f, c);
            break;
        case 7:
            strokeRect(vg, cx - 3.5f, cy - 5, 7, 10, 0, c, 1.5f);
            outwardArrows(vg, cx, cy, 9, 3.4f, c);
            break;
        case 8:
            nvgBeginPath(vg);
            nvgCircle(vg, cx - 1.5f, cy - 1.5f, 5.2f);
            stroke(vg, c, 1.5f);
            strokeLine(vg, cx + 2.3f, cy + 2.3f, cx + 7, cy + 7, c, 2.4f);
            nvgBeginPath(vg);
            line(vg, cx - 4, cy - 1.5f, cx + 1, cy - 1.5f);
            line(vg, cx - 1.5f, cy - 4, cx - 1.5f, cy + 1);
            stroke(vg, c, 1.3f);
            break;
        case 9: {
            static constexpr float kFingers[] = {6.2f, 7.5f, 7.5f, 6.2f};
            nvgBeginPath(vg);
            for (int i = 0; i < 4; ++i) {
                const float fx = cx - 3.6f + 2.6f * float(i);
                line(vg, fx, cy + 1, fx, cy - kFingers[i]);
            }
            line(vg, cx - 5.6f, cy + 2.5f, cx - 8, cy - 0.5f);
            stroke(vg, c, 1.9f);
            fillRect(vg, cx - 5.4f, cy - 0.5f, 10.4f, 8, 3.2f, c);
            break;
        }
        default: break;
    }
}

void drawControlIcon(NVGcontext* vg, const char* name, float cx, float cy, NVGcolor c, bool state) {
    if (!vg || !name) return;
    const auto is = [name](const char* n) { return std::strcmp(name, n) == 0; };
    if (is("edit.before")) insertIcon(vg, cx, cy, c);
    else if (is("edit.cover")) overwriteIcon(vg, cx, cy, c);
    else if (is("edit.swap")) replaceIcon(vg, cx, cy, c);
    else if (is("magnet")) magnetIcon(vg, cx, cy, c);
    else if (is("pairs")) pairsIcon(vg, cx, cy, c);
    else if (is("hold")) holdIcon(vg, cx, cy, c);
    else if (is("zoom.fit")) fitIcon(vg, cx, cy, c);
    else if (is("zoom.close")) closeIcon(vg, cx, cy, c);
    else if (is("zoom.chosen")) chosenIcon(vg, cx, cy, c);
    else if (is("zoom.out") || is("zoom.in")) plusMinus(vg, cx, cy, c, is("zoom.in"));
    else if (is("tool.menu")) chevron(vg, cx, cy, c);
    else if (is("view.audioskim")) drawAudioSkimIcon(vg, cx, cy, c, state);
    else if (is("sound.on") || is("sound.off")) drawSoundIcon(vg, cx, cy, c, state);
    else if (is("play.on") || is("play.off")) playIcon(vg, cx, cy, c, state);
    else if (is("vzoom.out") || is("vzoom.in")) trackHeightIcon(vg, cx, cy, c, state);
}

}  // namespace quor
