// A gesture's draft: the sequence as it was at the press with the gesture's
// edit applied through the edit primitives. The drag remakes it on every
// pointer move; only the tracks the last edit could reach are copied back
// from the base, which gives the same draft as a fresh copy.

#include <algorithm>
#include <cmath>
#include <map>

#include "dravkit/sequence/rounding.h"
#include "quor/edit/followers.h"
#include "quor/edit/primitives.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

constexpr float kMinTrackHeight = 24, kMaxTrackHeight = 240;

// The ids of the items linked to the grabbed one at its edge.
std::vector<std::string> partnersAt(const ds::Sequence& base, const std::string& id, bool tail, bool keepPairs) {
    std::vector<std::string> out;
    for (const ds::Item* item : Timeline::partnersAtEdge(base, id, tail, keepPairs)) out.push_back(item->id);
    return out;
}

std::int64_t trackPlace(const ds::Sequence& sequence, const ds::Track* track) {
    return track ? std::int64_t(track - sequence.tracks.data()) : -1;
}

}  // namespace

std::vector<const ds::Item*> Timeline::partnersAtEdge(const Sequence& base, const std::string& id, bool tail,
                                                      bool keepPairs) {
    std::vector<const ds::Item*> out;
    const ds::Item* item = base.findItem(id);
    if (!keepPairs || !item || item->link.empty()) return out;
    const std::int64_t edge = tail ? item->start + item->duration : item->start;
    for (const ds::Track& track : base.tracks)
        for (const ds::Item& other : track.items)
            if (other.id != id && other.link == item->link &&
                (tail ? other.start + other.duration : other.start) == edge)
                out.push_back(&other);
    return out;
}

edit::MediaRoom Timeline::mediaRoomOf(const TimelineFrame& frame, const Item& item, double fps) const {
    if (item.kind != ds::ItemKind::clip && item.kind != ds::ItemKind::cadrell) return {};
    const double seconds = frame.mediaSeconds ? frame.mediaSeconds(item) : -1;
    return edit::mediaRoomOf(item, fps, seconds);
}

std::string Timeline::applyDraftEdit(TimelineFrame& frame, Gesture& g, Sequence& draft) const {
    const double fps = edit::fpsOf(draft);
    const edit::MediaRoomFn room = [this, &frame, fps](const Item& item) { return mediaRoomOf(frame, item, fps); };
    const Sequence& base = g.base;
    std::string refusal;
    const auto each = [&](const std::vector<std::string>& ids, const auto& edit) {
        for (const std::string& id : ids) {
            if (!refusal.empty()) break;
            refusal = edit(id);
        }
    };
    switch (g.kind) {
    case kGestureMove: {
        if (g.swap) {
            const ds::Item* item = base.findItem(g.itemId);
            if (!item) return "no item " + g.itemId;
            const std::int64_t landing = item->start + g.offset;
            refusal = edit::swapItem(draft, g.itemId, landing);
            each(partnersAt(base, g.itemId, false, keepPairs),
                 [&](const std::string& id) { return edit::swapItem(draft, id, landing); });
        } else if (g.copy) {
            std::map<std::string, std::string> links;
            for (const std::string& id : g.movingIds) {
                const ds::Item* item = base.findItem(id);
                const ds::Track* track = base.trackOfItem(id);
                if (!item || !track) continue;
                const std::int64_t place = trackPlace(base, track) + g.trackOffset;
                if (place < 0 || place >= std::int64_t(base.tracks.size())) return "no track there";
                Item copy = *item;
                if (copy.kind == ds::ItemKind::cadrell) {
                    if (copy.cadrell.settings.kind != ds::Json::Object) copy.cadrell.settings = ds::Json::makeObject();
                    copy.cadrell.settings.set("copyOf", ds::Json::makeString(id));
                }
                copy.id.clear();
                copy.start += g.offset;
                if (!copy.link.empty()) {
                    auto [at, fresh] = links.try_emplace(copy.link);
                    if (fresh) at->second = edit::newLinkId(draft);
                    copy.link = at->second;
                }
                refusal = edit::placeItem(draft, base.tracks[std::size_t(place)].id, std::move(copy));
                if (!refusal.empty()) break;
            }
        } else {
            refusal = edit::moveItems(draft, g.movingIds, g.offset, g.trackOffset);
        }
        break;
    }
    case kGestureResize:
        refusal = edit::resizeOverwrite(draft, g.itemId, g.tail, g.offset, room);
        each(partnersAt(base, g.itemId, g.tail, keepPairs),
             [&](const std::string& id) { return edit::resizeOverwrite(draft, id, g.tail, g.offset, room); });
        break;
    case kGestureRoll: {
        refusal = edit::rollEdit(draft, g.itemId, g.otherItemId, g.offset, room);
        const ds::Item* item = base.findItem(g.itemId);
        if (!item) break;
        const std::int64_t cut = item->start + item->duration;
        for (const std::string& partner : partnersAt(base, g.itemId, true, keepPairs)) {
            const ds::Track* track = base.trackOfItem(partner);
            for (const ds::Item& other : track->items) {
                if (!refusal.empty()) break;
                if (other.id != partner && other.start == cut)
                    refusal = edit::rollEdit(draft, partner, other.id, g.offset, room);
            }
        }
        break;
    }
    case kGestureRipple:
        refusal = edit::resizeItem(draft, g.itemId, g.tail, g.offset, room);
        each(partnersAt(base, g.itemId, g.tail, keepPairs), [&](const std::string& id) -> std::string {
            Item* partner = draft.findItem(id);
            ds::Track* track = draft.trackOfItem(id);
            if (!partner || !track) return "";
            if (!track->autoSelect || track->locked) return edit::resizeOverwrite(draft, id, g.tail, g.offset, room);
            // Its track followed the ripple already: only its own edge changes.
            const std::int64_t length = partner->duration + (g.tail ? g.offset : -g.offset);
            if (length <= 0) return id + ": the item would have no frame";
            partner->duration = length;
            if (!g.tail) edit::advanceMedia(*partner, g.offset, fps);
            return "";
        });
        break;
    case kGestureSlip:
        refusal = edit::slipItem(draft, g.itemId, g.offset, room);
        each(partnersAt(base, g.itemId, false, keepPairs),
             [&](const std::string& id) { return edit::slipItem(draft, id, g.offset, room); });
        break;
    case kGestureSlide:
        refusal = edit::slideItem(draft, g.itemId, g.offset, room);
        each(partnersAt(base, g.itemId, false, keepPairs),
             [&](const std::string& id) { return edit::slideItem(draft, id, g.offset, room); });
        break;
    case kGestureRippleGap:
        refusal = edit::rippleGap(draft, g.trackId, g.targetFrame, g.offset);
        break;
    case kGestureTrack: {
        g.offset = 0;
        const ds::Track* track = base.findTrack(g.trackId);
        const Row* over = nullptr;
        const std::vector<Row> laid = layoutRows(base, rowsTop);
        for (const Row& row : laid)
            if (row.y <= g.lastY && g.lastY < row.y + row.height) over = &row;
        if (!track || !over || over->track == track) break;
        const std::int64_t i = trackPlace(base, track), j = trackPlace(base, over->track);
        Track kept = std::move(draft.tracks[std::size_t(i)]);
        draft.tracks.erase(draft.tracks.begin() + i);
        // After the row's track going down, before it going up: place j either way.
        draft.tracks.insert(draft.tracks.begin() + j, std::move(kept));
        g.offset = j - i;
        break;
    }
    case kGestureTrackHeight: {
        ds::Track* track = draft.findTrack(g.trackId);
        const ds::Track* was = base.findTrack(g.trackId);
        if (!track || !was) break;
        const float old = was->height >= 1 ? float(was->height) : kDefaultRowHeight;
        const std::int64_t change = ds::roundHalfAway(double(g.offset) / trackHeightScale);
        track->height = std::int32_t(std::clamp(double(old) + double(change), double(kMinTrackHeight),
                                                double(kMaxTrackHeight)));
        break;
    }
    default: break;
    }
    if (!refusal.empty()) return refusal;
    g.motionFits.clear();
    if (frame.stretchAnimations && frame.stretchAnimations(draft, base, g.motionFits) < 1) g.motionFits.clear();
    if (edit::hasCompoundTrack(draft)) edit::closeUpDraft(draft, base, keepPairs);
    return "";
}

bool Timeline::makeDraft(TimelineFrame& frame, Gesture& gesture, Sequence& into) {
    into = gesture.base;
    gesture.refusal = applyDraftEdit(frame, gesture, into);
    return gesture.refusal.empty();
}

std::vector<std::size_t> Timeline::tracksReached(const Gesture& g) const {
    std::vector<std::size_t> out;
    const Sequence& base = g.base;
    const std::size_t count = base.tracks.size();
    const auto add = [&](std::int64_t place) {
        if (place >= 0 && place < std::int64_t(count) && std::find(out.begin(), out.end(), place) == out.end())
            out.push_back(std::size_t(place));
    };
    const auto addItem = [&](const std::string& id, std::int32_t shift) {
        add(trackPlace(base, base.trackOfItem(id)) + (trackPlace(base, base.trackOfItem(id)) < 0 ? 0 : shift));
    };
    const auto addLinked = [&](const std::string& id) {
        const ds::Item* item = base.findItem(id);
        if (!item || item->link.empty()) return;
        for (std::size_t i = 0; i < count; ++i)
            for (const ds::Item& other : base.tracks[i].items)
                if (other.link == item->link) add(std::int64_t(i));
    };
    const bool everything = g.kind == kGestureRipple || g.kind == kGestureRippleGap || g.kind == kGestureTrack ||
                            g.kind == kGestureTrackHeight || g.kind < kGestureMove || g.kind > kGestureTrackHeight ||
                            !g.motionFits.empty() || edit::hasCompoundTrack(base);
    if (everything) {
        for (std::size_t i = 0; i < count; ++i) out.push_back(i);
        return out;
    }
    if (g.kind == kGestureMove && !g.swap) {
        for (const std::string& id : g.movingIds) {
            addItem(id, 0);
            if (!g.offLanes) addItem(id, g.trackOffset);
        }
        return out;
    }
    addItem(g.itemId, 0);
    addItem(g.otherItemId, 0);
    addLinked(g.itemId);
    return out;
}

bool Timeline::remakeDraft(TimelineFrame& frame, Gesture& g) {
    // The shown draft is the work copy, lent to the view.
    if (draft) {
        draftWork = std::move(*draft);
        draft.reset();
    }
    if (!draftWorkFresh || draftWork.tracks.size() != g.base.tracks.size()) {
        draftWork = g.base;
    } else {
        // Every member but the tracks comes back whole; the tracks that the
        // last edit could reach come back one by one.
        std::vector<Track> baseTracks = std::move(g.base.tracks), workTracks = std::move(draftWork.tracks);
        draftWork = g.base;
        g.base.tracks = std::move(baseTracks);
        draftWork.tracks = std::move(workTracks);
        for (std::size_t i : draftTouched) draftWork.tracks[i] = g.base.tracks[i];
    }
    draftTouched = tracksReached(g);
    draftWorkFresh = true;
    if (g.offLanes)
        g.refusal = edit::removeItems(draftWork, g.movingIds);
    else
        g.refusal = applyDraftEdit(frame, g, draftWork);
    // An edit that reached further than its tracks (animations fitted) is
    // copied whole next time.
    if (!g.motionFits.empty() || g.kind == kGestureTrack) draftWorkFresh = false;
    if (!g.refusal.empty()) return false;
    draft.emplace(std::move(draftWork));
    return true;
}

bool Timeline::redraft(TimelineFrame& frame, Gesture& g) {
    const bool held = frame.tools && frame.tools->holdPositions;
    const bool moves = g.kind == kGestureMove && (g.offset != 0 || g.swap);
    if (held && (g.kind == kGestureRipple || g.kind == kGestureSlide || g.kind == kGestureRippleGap || moves)) {
        g.refusal = "Hold positions is on";
        draft.reset();
        draftWorkFresh = false;
        return false;
    }
    return remakeDraft(frame, g);
}

}  // namespace quor
