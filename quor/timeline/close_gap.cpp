// Close This Gap at a frame of a track, tried on a copy first so that a
// refusal leaves no step; and Explode of an Auto Cadrell item, which needs
// the runtime's finished cut with its clips' sources.

#include "dravkit/log.h"
#include "quor/document/document.h"
#include "quor/edit/primitives.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace ds = dravkit::sequence;

std::string Timeline::closeGapAt(TimelineFrame& frame, const std::string& trackId, std::int64_t at, const char* why) {
    Document& doc = *frame.document;
    const ds::Track* track = doc.live.findTrack(trackId);
    if (!track) return "no track";
    const std::string L = doc.live.trackLabel(*track);
    ds::Sequence trial = doc.live;
    std::int64_t closed = 0;
    const std::string refusal = edit::closeGap(trial, trackId, at, closed);
    if (!refusal.empty()) {
        dravkit::logMessage("edit", "Close This Gap (%s, %s at frame %lld): %s", why, L.c_str(), (long long)at,
                            refusal.c_str());
        if (frame.showMessage) frame.showMessage("Close This Gap: " + refusal, true);
        return "Close This Gap: " + refusal;
    }
    doc.commitStep("Close This Gap " + L, [&](ds::Sequence& s) { edit::closeGap(s, trackId, at, closed); });
    dravkit::logMessage("edit", "Close This Gap (%s, %s at frame %lld): %lld frame(s), the items after it on %s moved left",
                        why, L.c_str(), (long long)at, (long long)closed, L.c_str());
    return dravkit::formatString("Close This Gap: %lld frame(s) on %s, the items after it moved left", (long long)closed,
                                 L.c_str());
}

bool Timeline::canExplode(const TimelineFrame&, const std::string&) {
    // The Auto Cadrell runtime of this build keeps each item's cut plan but
    // no media pool with assigned sources, so no cut can become a clip of its
    // own yet.
    return false;
}

bool Timeline::explode(TimelineFrame& frame, const std::string& itemId) {
    if (!canExplode(frame, itemId)) {
        if (frame.showMessage) frame.showMessage("Explode: the Cadrell item's clips have no sources yet", true);
        return false;
    }
    return true;
}

}  // namespace quor
