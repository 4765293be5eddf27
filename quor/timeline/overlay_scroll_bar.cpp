// The overlay scroll bar: its thumb, its press and drag, its fade and the
// lines scripted runs follow it by.

#include "quor/timeline/overlay_scroll_bar.h"

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/app/frame_deadline.h"
#include "quor/timeline/paint.h"

namespace quor {

using dravkit::ui::Rect;

Rect scrollThumb(const Rect& r, float range, float offset) {
    const float height = std::min(std::max(r.h * r.h / std::max(r.h + range, 1.f), 28.f), r.h);
    const float f = range > 0 ? std::clamp(offset / range, 0.f, 1.f) : 0.f;
    return {r.x + r.w - ScrollBar::kStripWidth, r.y + (r.h - height) * f, ScrollBar::kStripWidth, height};
}

bool ScrollBar::interact(dravkit::ui::Ui& ui, const std::string& idText, const std::string& panelName,
                         const Rect& room, float range, float& offset, bool log) {
    name = panelName;
    logStates = log;
    if (!shown(room, range)) {
        thumbRect = stripRect = {};
        hovered = dragged = false;
        lastOffset = offset;
        lastRange = range;
        return false;
    }
    stripRect = {room.right() - kStripWidth, room.y, kStripWidth, room.h};
    const Rect thumb = scrollThumb(room, range, offset);
    const auto it = ui.interact(dravkit::ui::widgetId(idText), stripRect, true);
    hovered = it.hovered;
    const dravkit::ui::Input* input = ui.input;
    const float py = input ? input->pointerY : 0;
    if (it.pressed && input) {
        const bool onThumb = thumb.contains(input->pointerX, py);
        grabOffset = onThumb ? py - thumb.y : thumb.h / 2;
        dravkit::logMessage("scroll", "the scroll bar of %s pressed at y %.0f (%s; %.0f of %.0f pt scrolled)",
                            name.c_str(), py, onThumb ? "on its thumb" : "in its strip: the thumb there", offset,
                            range);
    }
    const bool held = it.active && input && input->leftDown;
    bool changed = false;
    if (held) {
        const float t = std::clamp((py - grabOffset - room.y) / std::max(room.h - thumb.h, 1.f), 0.f, 1.f);
        const float wanted = range * t;
        if (std::fabs(wanted - offset) >= 0.5f) {
            offset = std::round(wanted);
            changed = true;
        }
    } else if (dragged) {
        dravkit::logMessage("scroll", "the scroll bar of %s let go: %.0f of %.0f pt scrolled (%.0f %%)", name.c_str(),
                            offset, range, offset * 100 / range);
    }
    dragged = held;
    return changed;
}

void ScrollBar::draw(NVGcontext* vg, const Rect& r, float range, float offset, double now) {
    if (!shown(r, range)) {
        if (logStates && !state.empty() && state != "none")
            dravkit::logMessage("scroll", "the scroll bar of %s gone (its content fits)", name.c_str());
        state = "none";
        thumbRect = {};
        lastOffset = offset;
        lastRange = range;
        return;
    }
    if (offset != lastOffset || range != lastRange) {
        // A bar seen for the first time starts at rest.
        if (lastOffset >= 0) lastActivity = now;
        lastOffset = offset;
        lastRange = range;
    }
    const double since = now - lastActivity;
    double e = since <= kLitSeconds                  ? 1.0
               : since < kLitSeconds + kFadeSeconds ? 1.0 - (since - kLitSeconds) / kFadeSeconds
                                                     : 0.0;
    // The fade needs frames without input, and only until it ends.
    if (e > 0) keepDrawingUntil(lastActivity + kLitSeconds + kFadeSeconds);
    if (hovered || dragged) e = 1;
    const float width = dragged || hovered ? 6.f : float(3 + 2 * e);
    const float alpha = dragged ? 0.75f : hovered ? 0.6f : float(0.18 + 0.27 * e);
    const Rect thumb = scrollThumb(r, range, offset);
    thumbRect = {r.right() - 2 - width, thumb.y + 1, width, thumb.h - 2};
    if (vg) fillRect(vg, thumbRect, dravkit::ui::withAlpha(dravkit::ui::theme()[6], alpha), width / 2);

    const char* current = dragged       ? "dragged"
                            : hovered     ? "under the pointer"
                            : e >= 1      ? "lit (scrolled)"
                            : e > 0       ? "fading"
                                          : "at rest";
    if (current == state || std::string(current) == "fading") return;
    state = current;
    if (logStates)
        dravkit::logMessage("scroll",
                            "the scroll bar of %s %s: %.0f of %.0f pt scrolled, the thumb y %.0f-%.0f of %.0f-%.0f, "
                            "%.0f pt wide, %.0f %% opaque",
                            name.c_str(), state.c_str(), offset, range, thumbRect.y, thumbRect.bottom(), r.y,
                            r.bottom(), width, alpha * 100);
}

bool ScrollBar::pointAt(float fraction, float& x, float& y) const {
    if (thumbRect.w <= 0 || stripRect.w <= 0) return false;
    x = stripRect.x + stripRect.w / 2;
    y = fraction >= 0 ? stripRect.y + std::clamp(fraction, 0.f, 1.f) * stripRect.h : thumbRect.y + thumbRect.h / 2;
    return true;
}

}  // namespace quor
