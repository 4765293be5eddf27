// The window's edits without the pointer: the key-driven gesture's slots,
// Esc on a slip, the scripted slip and the live trim that follows the
// playhead on every frame.

#include "quor/app/quor_app.h"

namespace quor {

void QuorApp::connectKeyEdits() {
    Timeline& t = timeline;
    views.dragByKeys = [this, &t](std::int64_t offset) {
        TimelineFrame f = timelineFrame();
        t.dragByKeys(f, offset);
    };
    views.finishKeyGesture = [this, &t] {
        TimelineFrame f = timelineFrame();
        t.finishKeyGesture(f);
    };
    views.startLiveTrim = [this, &t](const std::string& why) {
        TimelineFrame f = timelineFrame();
        return t.startLiveTrim(f, why, controls.liveTrimRipple, [this](std::int64_t at) { setPlayhead(at); });
    };
    views.cancelKeySlip = [&t](bool& changed) { return t.cancelSlip(changed); };
    scriptedCallees.slip = [this, &t](const std::string& value) {
        TimelineFrame f = timelineFrame();
        return t.scriptedSlip(f, value);
    };
}

void QuorApp::followLiveTrim() {
    if (controls.liveTrimRunning && views.dragByKeys) views.dragByKeys(playhead - controls.liveTrimFrom);
}

}  // namespace quor
