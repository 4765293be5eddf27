// Cutting items, clearing a range, opening room and placing items.

#include "quor/edit/cutting.h"
#include "quor/edit/primitives.h"

#include "dravkit/sequence/records.h"

#include <algorithm>
#include <map>

namespace quor::edit {

namespace ds = dravkit::sequence;

namespace {

bool isTransition(const Item& item) { return item.kind == ds::ItemKind::fxregion && !item.fx.transition.empty(); }

}  // namespace

namespace detail {

std::size_t itemAcross(const Track& track, std::int64_t frame) {
    for (std::size_t i = 0; i < track.items.size(); ++i) {
        const Item& item = track.items[i];
        if (item.start < frame && frame < endOf(item)) return i;
    }
    return track.items.size();
}

std::string cutItemAt(Sequence& sequence, Track& track, std::size_t index, std::int64_t frame, IdSet& taken) {
    const double fps = fpsOf(sequence);
    Item piece = track.items[index];
    Item& left = track.items[index];
    const std::int64_t k = frame - left.start;
    piece.id = newPieceId(sequence, taken);
    piece.start = frame;
    piece.duration = endOf(left) - frame;
    advanceMedia(piece, k, fps);
    noteTrim(piece, k, 0);
    piece.markers.clear();
    std::vector<ds::Marker> kept;
    for (auto& marker : left.markers) {
        if (marker.frame >= k) {
            piece.markers.push_back(marker);
            piece.markers.back().frame -= k;
        } else {
            kept.push_back(std::move(marker));
        }
    }
    left.markers = std::move(kept);
    left.duration = k;
    noteTrim(left, 0, piece.duration);
    if (left.kind == ds::ItemKind::fxregion) left.fx.hasSourceSec = false;
    std::string id = piece.id;
    track.items.push_back(std::move(piece));
    return id;
}

std::vector<std::string> clearRange(Sequence& sequence, Track& track, std::int64_t from, std::int64_t to,
                                    const IdSet& leave, IdSet& taken) {
    std::vector<std::string> removed;
    if (from >= to || track.compound) return removed;
    auto overlaps = [&](const Item& item) { return endOf(item) > from && item.start < to && !leave.count(item.id); };
    if (std::none_of(track.items.begin(), track.items.end(), overlaps)) return removed;
    IdSet protectedLinks;
    for (const auto& other : sequence.tracks)
        if (other.compound)
            for (const auto& item : other.items)
                if (!item.link.empty()) protectedLinks.insert(item.link);

    const double fps = fpsOf(sequence);
    std::vector<Item> pieces;
    std::vector<bool> gone(track.items.size(), false);
    for (std::size_t i = 0; i < track.items.size(); ++i) {
        Item& item = track.items[i];
        if (!overlaps(item) || (!item.link.empty() && protectedLinks.count(item.link))) continue;
        const std::int64_t end = endOf(item);
        if (item.start < from && end > to) {
            Item piece = item;
            const std::int64_t m = to - item.start;
            piece.id = newPieceId(sequence, taken);
            piece.start = to;
            piece.duration = end - to;
            advanceMedia(piece, m, fps);
            noteTrim(piece, m, 0);
            noteTrim(item, 0, end - from);
            item.duration = from - item.start;
            pieces.push_back(std::move(piece));
        } else if (item.start < from) {
            item.duration = from - item.start;
        } else if (end > to) {
            const std::int64_t m = to - item.start;
            item.start = to;
            item.duration -= m;
            advanceMedia(item, m, fps);
        } else {
            removed.push_back(item.id);
            gone[i] = true;
        }
    }
    if (!removed.empty()) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < track.items.size(); ++i)
            if (!gone[i]) {
                if (kept != i) track.items[kept] = std::move(track.items[i]);
                ++kept;
            }
        track.items.resize(kept);
    }
    for (auto& piece : pieces) track.items.push_back(std::move(piece));
    sortItems(track);
    return removed;
}

}  // namespace detail

std::string splitTrack(Sequence& sequence, const std::string& trackId, std::int64_t frame, std::string* newId) {
    Track* track = sequence.findTrack(trackId);
    if (!track) return "no track " + trackId;
    if (track->locked) return lockedText(sequence, *track);
    const std::size_t index = detail::itemAcross(*track, frame);
    if (index == track->items.size()) return "nothing to split on " + sequence.trackLabel(*track) + " there";
    IdSet taken;
    std::string id = detail::cutItemAt(sequence, *track, index, frame, taken);
    if (newId) *newId = id;
    sortItems(*track);
    return "";
}

int splitItems(Sequence& sequence, const std::vector<std::string>& trackIds, std::int64_t frame,
               std::vector<std::string>* newIds) {
    std::vector<std::string> made;
    for (const auto& trackId : trackIds) {
        std::string id;
        if (splitTrack(sequence, trackId, frame, &id).empty()) made.push_back(id);
    }
    // Right-hand pieces of one link group form a group of their own.
    std::map<std::string, std::vector<std::string>> byLink;
    for (const auto& id : made)
        if (const Item* piece = sequence.findItem(id); piece && !piece->link.empty())
            byLink[piece->link].push_back(id);
    for (const auto& [link, ids] : byLink) {
        if (ids.size() < 2) continue;
        const std::string fresh = newLinkId(sequence);
        for (const auto& id : ids)
            if (Item* piece = sequence.findItem(id)) piece->link = fresh;
    }
    if (newIds) *newIds = made;
    return static_cast<int>(made.size());
}

std::vector<std::string> clearRange(Sequence& sequence, Track& track, std::int64_t from, std::int64_t to,
                                    const IdSet& leave) {
    IdSet taken;
    return detail::clearRange(sequence, track, from, to, leave, taken);
}

std::string openRoom(Sequence& sequence, std::int64_t frame, std::int64_t frames, const IdSet& trackIds) {
    if (frames <= 0) return "nothing to add";
    std::vector<Track*> tracks;
    for (const auto& id : trackIds) {
        Track* track = sequence.findTrack(id);
        if (!track) return "no track " + id;
        if (track->locked) return lockedText(sequence, *track);
        tracks.push_back(track);
    }
    IdSet taken;
    for (Track* track : tracks) {
        // Every item across the frame is cut, whatever lies before it in the
        // track; a transition across it stays whole and follows its cut later.
        const std::size_t count = track->items.size();
        for (std::size_t i = 0; i < count; ++i) {
            const Item& item = track->items[i];
            if (item.start < frame && frame < endOf(item) && !isTransition(item))
                detail::cutItemAt(sequence, *track, i, frame, taken);
        }
        for (auto& item : track->items)
            if (item.start >= frame) item.start += frames;
        sortItems(*track);
    }
    return "";
}

std::string placeItem(Sequence& sequence, const std::string& trackId, Item&& item, std::string* newId) {
    Item placed = std::move(item);
    Track* track = sequence.findTrack(trackId);
    if (!track) return "no track " + trackId;
    if (track->locked) return lockedText(sequence, *track);
    if (placed.duration <= 0) return "the item has no frame";
    if (placed.start < 0) return "before the sequence's start";
    clearRange(sequence, *track, placed.start, endOf(placed), IdSet{});
    if (placed.id.empty() || sequence.findItem(placed.id)) placed.id = sequence.newItemId();
    if (newId) *newId = placed.id;
    appendSorted(*track, std::move(placed));
    return "";
}

}  // namespace quor::edit
