// An item's label band: its fill, its kind's small white icon, the "fx" mark
// and the label, elided in the middle to the room the badges leave.

#include <cmath>

#include "compat/nanovg/kept.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/timeline/item_paint.h"
#include "quor/timeline/paint.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

using dravkit::ui::Rect;

namespace {

const NVGcolor kWhite = nvgRGB(255, 255, 255);

void outline(NVGcontext* vg, float x, float y, float w, float h, float radius) {
    nvgBeginPath(vg);
    nvgRoundedRect(vg, x, y, w, h, radius);
    nvgStrokeColor(vg, kWhite);
    nvgStrokeWidth(vg, 1);
    nvgStroke(vg);
}

void filled(NVGcontext* vg, float x, float y, float w, float h, float radius = 0) {
    fillRect(vg, {x, y, w, h}, kWhite, radius);
}

// A four-pointed sparkle: quadratic sides whose control point is the centre.
void sparkle(NVGcontext* vg, float cx, float cy, float r) {
    nvgMoveTo(vg, cx, cy - r);
    nvgQuadTo(vg, cx, cy, cx + r, cy);
    nvgQuadTo(vg, cx, cy, cx, cy + r);
    nvgQuadTo(vg, cx, cy, cx - r, cy);
    nvgQuadTo(vg, cx, cy, cx, cy - r);
    nvgClosePath(vg);
}

// The shapes of the icons drawn with paths, at (x, y): the left end of the
// icon's middle line.
void drawIconShape(NVGcontext* vg, std::int32_t kind, float x, float y) {
    switch (kind) {
        case 1:
        case 2:
            outline(vg, x + 0.5f, y - 4, 9, 8, 1);
            if (kind == 1) {
                for (int i = 0; i < 3; ++i) {
                    filled(vg, x + 1.5f + 3 * float(i), y - 3.5f, 1.4f, 1.4f);
                    filled(vg, x + 1.5f + 3 * float(i), y + 2.1f, 1.4f, 1.4f);
                }
            } else {
                nvgBeginPath(vg);
                nvgMoveTo(vg, x + 1.5f, y + 3);
                nvgLineTo(vg, x + 4.3f, y - 0.6f);
                nvgLineTo(vg, x + 6.2f, y + 1.6f);
                nvgLineTo(vg, x + 7.2f, y + 0.6f);
                nvgLineTo(vg, x + 8.5f, y + 3);
                nvgClosePath(vg);
                nvgCircle(vg, x + 7, y - 2, 1.1f);
                nvgFillColor(vg, kWhite);
                nvgFill(vg);
            }
            break;
        case 3: {
            const float heights[5] = {3, 7, 9, 5.5f, 3};
            for (int i = 0; i < 5; ++i)
                filled(vg, x + 0.5f + 2.1f * float(i), y - heights[i] / 2, 1.4f, heights[i], 0.6f);
            break;
        }
        case 4:
            outline(vg, x + 0.5f, y - 4, 10, 8, 1);
            filled(vg, x + 4, y - 1.5f, 5.5f, 4.5f, 0.8f);
            break;
        case 5:
            filled(vg, x + 0.5f, y - 4.5f, 9, 1.8f);
            filled(vg, x + 4.1f, y - 4.5f, 1.8f, 9);
            break;
        case 6:
            filled(vg, x + 4.5f, y - 4.5f, 5.5f, 5.5f, 0.8f);
            nvgBeginPath(vg);
            nvgCircle(vg, x + 3.4f, y + 1.3f, 3);
            nvgStrokeColor(vg, kWhite);
            nvgStrokeWidth(vg, 1.2f);
            nvgStroke(vg);
            break;
        case 8:
            nvgBeginPath(vg);
            sparkle(vg, x + 4.5f, y + 0.8f, 4.6f);
            sparkle(vg, x + 9, y - 3.2f, 2.2f);
            nvgFillColor(vg, kWhite);
            nvgFill(vg);
            break;
        case 9:
            outline(vg, x + 0.5f, y - 3.5f, 10, 7, 1.5f);
            filled(vg, x + 2.2f, y - 1.4f, 4, 1.2f);
            filled(vg, x + 7, y - 1.4f, 2, 1.2f);
            filled(vg, x + 2.2f, y + 1, 6.8f, 1.2f);
            break;
        default: break;
    }
}

// Keys of the icons' kept drawings: "tlicon" and the kind.
constexpr std::uint64_t kIconKeys = 0x746c69636f6e0000ull;

}  // namespace

float drawItemKindIcon(NVGcontext* vg, dravkit::ui::Ui* ui, std::int32_t kind, float x, float y) {
    if (!vg) return 0;
    if (kind == 7) {
        if (!ui) return 0;
        ui->setFont("sans-bold");
        const float w = ui->textWidth("fx", 11);
        ui->text(x, y, "fx", kWhite, 11, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
        ui->setFont("sans");
        return w;
    }
    static const float kWidths[10] = {0, 10, 10, 10, 11, 10, 10, 0, 11, 11};
    if (kind < 1 || kind > 9) return 0;
    // The same few shapes are drawn for every labelled item of a frame: the
    // paths are made once and the kept drawing is moved into place.
    const std::uint64_t key = kIconKeys + std::uint64_t(kind);
    if (!nvgDrawKept(vg, key, x, y)) {
        nvgKeepBegin(vg, key, x, y);
        drawIconShape(vg, kind, x, y);
        nvgKeepEnd(vg);
    }
    return kWidths[kind];
}

Rect Timeline::drawLabelBand(TimelineFrame& frame, const Rect& band, NVGcolor fill, const std::string& label,
                             std::int32_t iconKind, float reserve, bool hasActivePlugins) {
    NVGcontext* vg = frame.vg;
    if (!vg) return {};
    fillRect(vg, band, fill);
    if (band.w < 14 || !frame.ui) return {};
    dravkit::ui::Ui& ui = *frame.ui;
    float tx = band.x + 5;
    const float cy = band.y + band.h / 2;
    if (iconKind != 0 && band.w > 40) tx += drawItemKindIcon(vg, &ui, iconKind, tx, cy) + 5;
    float limit = band.right() - reserve - 4;
    Rect fxRect;
    if (hasActivePlugins && band.w > 24) {
        const float fw = ui.textWidth("fx", 11);
        const float fr = band.right() - (reserve > 0 ? reserve + 3 : 5);
        if (tx <= fr - fw) {
            ui.text(fr, cy, "fx", kWhite, 11, NVG_ALIGN_RIGHT | NVG_ALIGN_MIDDLE);
            fxRect = {fr - fw - 2, band.y, fw + 4, band.h};
            limit = fr - fw - 5;
        }
    }
    ui.text(tx, cy, ui.elideMiddle(label, std::max(limit - tx, 0.0f), 12), kWhite, 12,
            NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    return fxRect;
}

}  // namespace quor
