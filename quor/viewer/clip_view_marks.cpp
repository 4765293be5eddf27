// The clip view's In and Out marks (the sequence's while it is not shown),
// the library's range kept equal to them, and the destination track with
// the switches for the source's picture and sound.

#include <algorithm>

#include "dravkit/log.h"
#include "quor/document/timecode.h"
#include "quor/viewer/clip_view.h"

namespace quor {

namespace ds = dravkit::sequence;

std::string ClipView::clipViewMark(bool isIn, bool clear, const std::string& how) {
    const bool clip = cv_.shown && hasSource();
    const std::int64_t position = clip ? cv_.playhead : hooks_.playhead ? hooks_.playhead() : 0;
    std::string subject = "sequence";
    if (clip) {
        std::int64_t& mark = isIn ? cv_.markIn : cv_.markOut;
        mark = clear ? -1 : isIn ? position : position + 1;
        syncLibraryRange(clear ? "the clip view's mark cleared" : "the clip view's mark");
        subject = "clip " + cv_.name;
    } else if (hooks_.sequenceMark) {
        hooks_.sequenceMark(isIn) = clear ? -1 : isIn ? position : position + 1;
    }
    const std::int64_t shown = clip ? position : position + sequence_.startTimecode;
    const std::string value = std::string(isIn ? "In" : "Out") + (clear ? " cleared" : " at " + timecode(shown));
    dravkit::logMessage("mark", "%s: %s (%s)", subject.c_str(), value.c_str(), how.c_str());
    return subject + ": " + value;
}

void ClipView::syncLibraryRange(const std::string& how) {
    if (!hasSource() || cv_.still || !hooks_.setRange) return;
    if (cv_.markIn < 0 && cv_.markOut < 0) {
        hooks_.setRange(cv_.source, 0, 0, how, -1);
        return;
    }
    const std::int64_t a = cv_.markIn >= 0 ? cv_.markIn : 0;
    const std::int64_t b = cv_.markOut >= 0 ? cv_.markOut : cv_.length;
    if (a < b) hooks_.setRange(cv_.source, a, b, how, cv_.length);
}

std::string ClipView::goToMark(bool isIn) {
    const bool clip = cv_.shown && hasSource();
    const std::int64_t mark = clip                 ? (isIn ? cv_.markIn : cv_.markOut)
                              : hooks_.sequenceMark ? hooks_.sequenceMark(isIn)
                                                    : -1;
    const char* which = isIn ? "In" : "Out";
    if (mark < 0) return std::string("no ") + which;
    const std::int64_t e = isIn ? mark : mark - 1;
    if (clip) cv_.playhead = std::clamp<std::int64_t>(e, 0, std::max<std::int64_t>(cv_.length - 1, 0));
    else if (hooks_.setPlayhead) hooks_.setPlayhead(e);
    return std::string("to the ") + which;
}

const ds::Track* ClipView::destinationTrack() const {
    if (const ds::Track* t = destinationId.empty() ? nullptr : sequence_.findTrack(destinationId)) return t;
    return sequence_.tracks.empty() ? nullptr : &sequence_.tracks.back();
}

std::string ClipView::setDestination(bool picture, int n, const std::string& how) {
    if (n < 1 || std::size_t(n) > sequence_.tracks.size()) return "no track T" + std::to_string(n);
    const ds::Track& track = sequence_.tracks[sequence_.tracks.size() - std::size_t(n)];
    const ds::Track* current = destinationTrack();
    bool& flag = picture ? cv_.usePicture : cv_.useSound;
    if (current && current->id == track.id) {
        flag = !flag;
    } else {
        destinationId = track.id;
        flag = true;
    }
    const std::string text = "destination " + sequence_.trackLabel(track) + ", the source's picture " +
                             (cv_.usePicture ? "in" : "out") + ", its sound " + (cv_.useSound ? "in" : "out");
    dravkit::logMessage("destination", "%s (%s)", text.c_str(), how.c_str());
    return text;
}

}  // namespace quor
