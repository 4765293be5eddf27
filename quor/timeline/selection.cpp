// What the user has selected in the timeline: items (with their linked
// partners), clips inside one Auto Cadrell item and keyframes of one lane,
// and how they follow edits, undo and redo.

#include <cstdlib>

#include "dravkit/ui/key_event.h"
#include "quor/anim/keys.h"
#include "quor/timeline/timeline.h"

namespace quor {

namespace ds = dravkit::sequence;

std::int32_t trackIndexOfItem(const std::vector<const ds::Track*>& tracks, const ds::Item& item) {
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (!tracks[i]) continue;
        for (const ds::Item& other : tracks[i]->items)
            if (other.id == item.id) return std::int32_t(i);
    }
    return -1;
}

namespace {

std::vector<const ds::Track*> trackList(const ds::Sequence& sequence) {
    std::vector<const ds::Track*> list;
    list.reserve(sequence.tracks.size());
    for (const ds::Track& track : sequence.tracks) list.push_back(&track);
    return list;
}

// The index of the track in the sequence, -1 when it is not one of them.
std::int32_t indexOfTrack(const ds::Sequence& sequence, const ds::Track* track) {
    for (std::size_t i = 0; i < sequence.tracks.size(); ++i)
        if (&sequence.tracks[i] == track) return std::int32_t(i);
    return -1;
}

}  // namespace

void Timeline::setSelection(std::set<std::string> ids, std::string anchor) {
    selection = std::move(ids);
    anchorItem = std::move(anchor);
}

void Timeline::selectAll(const ds::Sequence& sequence) {
    selection.clear();
    for (const ds::Track& track : sequence.tracks)
        for (const ds::Item& item : track.items) selection.insert(item.id);
}

void Timeline::clearSelection() {
    selection.clear();
    anchorItem.clear();
    if (!cadrellClipItem.empty()) cadrellClipsChanged = true;
    cadrellClipItem.clear();
    cadrellClipAnchor = -1;
    cadrellClips.clear();
}

void Timeline::clickSelect(const ds::Sequence& sequence, const ds::Item* item, const ds::Track* track,
                           std::uint32_t modifiers) {
    using namespace dravkit::ui;
    const bool command = modifiers & kModCmd;
    const bool shift = modifiers & kModShift;
    if (track) currentTrack = track->id;
    editPoint.reset();
    if (!item) {
        if (!command && !shift) clearSelection();
        return;
    }
    std::set<std::string> clicked{item->id};
    if (keepPairs && !(modifiers & kModOption) && !item->link.empty())
        for (const ds::Track& t : sequence.tracks)
            for (const ds::Item& other : t.items)
                if (other.link == item->link) clicked.insert(other.id);

    if (command) {
        if (selection.count(item->id))
            for (const std::string& id : clicked) selection.erase(id);
        else
            selection.insert(clicked.begin(), clicked.end());
        anchorItem = item->id;
        return;
    }
    if (shift) {
        if (const ds::Item* anchor = sequence.findItem(anchorItem)) {
            const std::vector<const ds::Track*> tracks = trackList(sequence);
            const std::int32_t a = trackIndexOfItem(tracks, *anchor), b = trackIndexOfItem(tracks, *item);
            const std::int32_t low = std::max(std::min(a, b), 0), high = std::max(a, b);
            const std::int64_t from = std::min(anchor->start, item->start), to = std::max(anchor->start, item->start);
            selection.clear();
            for (std::int32_t i = low; i <= high && i < std::int32_t(tracks.size()); ++i)
                for (const ds::Item& other : tracks[std::size_t(i)]->items)
                    if (other.start >= from && other.start <= to) selection.insert(other.id);
            return;
        }
    }
    selection = std::move(clicked);
    anchorItem = item->id;
}

bool Timeline::selectNeighbour(const ds::Sequence& sequence, int dx, int dy) {
    const auto choose = [this](const ds::Item& item, const ds::Track* track) {
        selection = {item.id};
        anchorItem = item.id;
        if (track) currentTrack = track->id;
    };
    const ds::Item* anchor = sequence.findItem(anchorItem);
    const ds::Track* anchorTrack = anchor ? sequence.trackOfItem(anchorItem) : nullptr;
    if (!anchor || !anchorTrack) {
        for (const ds::Track& track : sequence.tracks)
            if (!track.items.empty()) {
                choose(track.items.front(), &track);
                return true;
            }
        return false;
    }
    if (dx != 0) {
        const std::vector<ds::Item>& items = anchorTrack->items;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].id != anchorItem) continue;
            const std::ptrdiff_t next = std::ptrdiff_t(i) + dx;
            if (next < 0 || next >= std::ptrdiff_t(items.size())) return false;
            choose(items[std::size_t(next)], nullptr);
            return true;
        }
        return false;
    }
    // Without a direction there is no track to step to.
    if (dy == 0) return false;
    const std::int64_t at = anchor->start;
    for (std::int32_t i = indexOfTrack(sequence, anchorTrack) + dy; i >= 0 && i < std::int32_t(sequence.tracks.size());
         i += dy) {
        const ds::Track& track = sequence.tracks[std::size_t(i)];
        if (track.items.empty()) continue;
        const ds::Item* chosen = nullptr;
        for (const ds::Item& item : track.items)
            if (item.start <= at && at < item.start + item.duration) chosen = &item;
        if (!chosen)
            for (const ds::Item& item : track.items)
                if (!chosen || std::llabs(item.start - at) < std::llabs(chosen->start - at)) chosen = &item;
        choose(*chosen, &track);
        return true;
    }
    return false;
}

void Timeline::selectCadrellClips(std::string itemId, std::int32_t anchor, std::set<std::int32_t> clips) {
    if (anchor >= 0) clips.insert(anchor);
    if (clips.empty()) {
        cadrellClipItem.clear();
        cadrellClipAnchor = -1;
        cadrellClips.clear();
    } else {
        cadrellClipItem = std::move(itemId);
        cadrellClipAnchor = anchor;
        cadrellClips = std::move(clips);
    }
    cadrellClipsChanged = true;
}

void Timeline::pruneSelection(const ds::Sequence& sequence) {
    std::erase_if(selection, [&](const std::string& id) { return !sequence.findItem(id); });
    if (!sequence.findItem(anchorItem)) anchorItem.clear();
    if (!sequence.findTrack(currentTrack)) currentTrack.clear();
    if (keySelection.empty()) return;
    // The keys are counted in their lane: an index past its end means the
    // list changed under them, and then none of them is known any more.
    const std::size_t count = ownerExists(sequence, keySelection.owner)
                                  ? channelKeys(sequence, keySelection.owner, keySelection.channel).size()
                                  : 0;
    if (count == 0 || std::size_t(*keySelection.keys.rbegin()) >= count) keySelection.clear();
}

}  // namespace quor
