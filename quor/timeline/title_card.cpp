// The Titles browser's placeholder card.

#include "quor/timeline/title_card.h"

#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"

namespace quor {

void drawTitleCardPlaceholder(dravkit::ui::Ui& ui, NVGcontext* vg, const dravkit::ui::Rect& a,
                              const std::string& caption) {
    constexpr float kCaptionSize = 11;
    if (vg) {
        const NVGpaint paint = nvgLinearGradient(vg, a.x, a.y, a.x, a.y + a.h, nvgRGB(54, 60, 72), nvgRGB(28, 32, 40));
        nvgBeginPath(vg);
        nvgRoundedRect(vg, a.x, a.y, a.w, a.h, 4);
        nvgFillPaint(vg, paint);
        nvgFill(vg);
    }
    const NVGcolor colour = dravkit::ui::withAlpha(dravkit::ui::theme()[6], 0.55f);
    ui.text(a.x + a.w * 0.5f, a.y + a.h * 0.5f, ui.elideMiddle(caption, a.w - 12, kCaptionSize), colour, kCaptionSize,
            NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
}

}  // namespace quor
