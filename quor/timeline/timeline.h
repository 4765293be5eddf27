#pragma once
// The timeline panel: its selection (as the edit commands read and set it),
// its view of the frames, and the editing state it keeps between frames. The
// panel's drawing and gestures fill in the rest of the class.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quor/timeline/snap/snapper.h"

namespace dravkit::sequence {
struct Sequence;
}

namespace quor {

struct TimelineFrame;

class Timeline {
public:
    std::set<std::string> selected;  // item ids of the open timeline
    std::string current;             // the primary (anchor) item
    std::string currentTrack;
    std::set<std::int64_t> selectedKeys;
    std::string cadrellClipItem;     // the Auto Cadrell item whose clip is selected
    int cadrellClipIndex = -1;
    // Scrolls the view to a frame; the view installs it.
    std::function<void(std::int64_t frame)> reveal;

    // The view: the first frame at the lanes' left edge, the zoom and where
    // the lanes lie in the window (points).
    double viewStart = 0;
    double framesPerPoint = 1;
    float lanesX = 0;
    float lanesWidth = 0;

    void clearSelection();
    void setSelection(const std::set<std::string>& ids, const std::string& currentId);
    // No clip of an Auto Cadrell item selected any more.
    void clearCadrellClipSelection();
    // Drops what the sequence no longer holds.
    void pruneSelection(const dravkit::sequence::Sequence& sequence);
    void revealFrame(std::int64_t frame) {
        if (reveal) reveal(frame);
    }

    // Frames and x of the lanes, both ways.
    double frameAtX(float x) const { return double(x - lanesX) * framesPerPoint + viewStart; }
    float xOfFrame(double frame) const { return float((frame - viewStart) / framesPerPoint + lanesX); }

    // Where an automation lane's owner exists: an item (kind 0), each item
    // of a track (1) or the whole sequence (2).
    struct OwnerSpan {
        std::int64_t first = 0;
        std::int64_t end = 0;  // exclusive
        double visibleEnd = 0;
        std::string itemId;  // empty for the sequence
    };
    std::vector<OwnerSpan> ownerSpans(const dravkit::sequence::Sequence& sequence, int ownerKind,
                                      const std::string& ownerId) const;
    static const OwnerSpan* spanAt(const std::vector<OwnerSpan>& spans, double frame);

    // Snapping of dragged edges.
    struct SnapMark {
        std::int64_t frame = 0;
        std::int32_t kind = 0;
        std::string name;
        double beatTime = 0;
        double number = 0;
        std::int32_t label = -1;
    };
    Snapper snapper;
    std::optional<SnapMark> snapMark;  // this frame's snap, drawn then cleared
    std::string lastMagnetText;
    // Pulls the nearest candidate onto the nearest target within 8 points
    // while the Magnet is on: true with `delta` = target − candidate. A
    // candidate does not snap to its own place before the drag (candidate −
    // `skipOffset`); `fallback` names the edge in the log when the snapped
    // candidate is not in the list.
    bool snapFrames(TimelineFrame& frame, const std::vector<std::int64_t>& candidates,
                    const std::set<std::string>& excluded, bool playheadTarget, std::int64_t& delta,
                    std::int64_t fallback, bool dropMode, std::int64_t skipOffset);
    bool snapTo(TimelineFrame& frame, const std::vector<std::int64_t>& candidates,
                const std::set<std::string>& excluded, bool playheadTarget, std::int64_t& delta,
                std::int64_t fallback, bool dropMode, std::int64_t skipOffset) {
        return snapFrames(frame, candidates, excluded, playheadTarget, delta, fallback, dropMode, skipOffset);
    }
    // The snap line and its tag over the panel's height; the mark lasts one frame.
    void drawSnapMark(TimelineFrame& frame, float panelTop, float panelHeight);
};

}  // namespace quor
