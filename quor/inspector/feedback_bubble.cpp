// The feedback bubble at the right end of the status bar: its place, its
// round hit test and the presses scripted runs make on it.
#include "quor/inspector/feedback_bubble.h"

#include "compat/nanovg/nanovg.h"
#include "dravkit/log.h"
#include "dravkit/ui/theme.h"
#include "quor/app/quor_app.h"

namespace quor {

void drawFeedbackBubble(NVGcontext* vg, const Rect& b) {
    if (!vg || !(b.w > 0)) return;
    const float cx = b.x + b.w / 2, cy = b.y + b.h / 2, radius = b.w / 2;
    nvgBeginPath(vg);
    nvgCircle(vg, cx, cy, radius);
    nvgFillColor(vg, dravkit::ui::theme()[9]);
    nvgFill(vg);
    // Three dots, as a chat's speech mark.
    nvgFillColor(vg, dravkit::ui::theme()[1]);
    for (int i = -1; i <= 1; ++i) {
        nvgBeginPath(vg);
        nvgCircle(vg, cx + float(i) * radius * 0.42f, cy, radius * 0.14f);
        nvgFill(vg);
    }
}

void QuorApp::placeFeedbackBubble(const Rect& bar) {
    const Rect before = frame.feedbackBubble;
    frame.feedbackBubble = feedbackHandler ? Rect{bar.x + bar.w - 8 - 18, bar.y + bar.h * 0.5f - 9, 18, 18} : Rect{};
    const Rect& b = frame.feedbackBubble;
    const bool moved = b.x != before.x || b.y != before.y || b.w != before.w;
    if (moved && b.w > 0 && (options.scripted() || options.hideWindow))
        dravkit::logMessage("feedback",
                            "the feedback bubble at x %.0f y %.0f, %.0f x %.0f pt from the window's top left: in the "
                            "status bar (y %.0f-%.0f) at its right end, %.0f pt from the window's right edge, over no "
                            "control",
                            b.x, b.y, b.w, b.h, bar.y, bar.bottom(), bar.right() - b.right());
}

bool QuorApp::onFeedbackBubble(float x, float y) const {
    const Rect& b = frame.feedbackBubble;
    if (!(b.w > 0)) return false;
    const float dx = x - (b.x + b.w / 2), dy = y - (b.y + b.h / 2);
    return dx * dx + dy * dy <= (b.w / 2) * (b.w / 2);
}

void QuorApp::pressFeedbackBubble(float x, float y, bool held, const std::string& how) {
    if (!held && onFeedbackBubble(x, y) && feedbackHandler) {
        dravkit::logMessage("feedback", "the feedback bubble clicked (%s): the feedback chat", how.c_str());
        feedbackHandler(how);
        return;
    }
    dravkit::logMessage("feedback", "pressed on the feedback bubble, %s (%s): nothing, as its button",
                        held ? "held" : "let go off it", how.c_str());
}

}  // namespace quor
