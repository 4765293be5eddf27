// Move, swap, delete and gaps.

#include "quor/edit/cutting.h"
#include "quor/edit/primitives.h"

#include "dravkit/log.h"
#include "dravkit/sequence/records.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace quor::edit {

namespace ds = dravkit::sequence;

namespace {

using ll = long long;

// The index of the first track holding each id of the set, in one pass.
std::unordered_map<std::string, std::size_t> tracksOf(const Sequence& sequence, const IdSet& ids) {
    std::unordered_map<std::string, std::size_t> where;
    where.reserve(ids.size());
    for (std::size_t t = 0; t < sequence.tracks.size(); ++t)
        for (const auto& item : sequence.tracks[t].items)
            if (ids.count(item.id)) where.emplace(item.id, t);
    return where;
}

// "no item " or the locked text for the first id of the set that fails.
std::string checkIds(const Sequence& sequence, const IdSet& ids,
                     const std::unordered_map<std::string, std::size_t>& where) {
    for (const auto& id : ids) {
        auto it = where.find(id);
        if (it == where.end()) return "no item " + id;
        const Track& track = sequence.tracks[it->second];
        if (track.locked) return lockedText(sequence, track);
    }
    return "";
}

void takeOff(Track& track, const IdSet& ids) {
    std::erase_if(track.items.edit(), [&ids](const Item& item) { return ids.count(item.id) != 0; });
}

bool isAnchorKind(ds::ItemKind kind) {
    return kind != ds::ItemKind::clip && kind != ds::ItemKind::title && kind != ds::ItemKind::lottie &&
           kind != ds::ItemKind::generate;
}

}  // namespace

std::string moveItems(Sequence& sequence, const IdSet& ids, std::int64_t frames, std::int64_t tracks) {
    const auto where = tracksOf(sequence, ids);
    const auto count = static_cast<std::int64_t>(sequence.tracks.size());
    struct Noted {
        Item copy;
        std::size_t destination;
    };
    std::vector<Noted> noted;
    noted.reserve(ids.size());
    for (const auto& id : ids) {
        auto it = where.find(id);
        if (it == where.end()) return "no item " + id;
        const Track& source = sequence.tracks[it->second];
        if (source.locked) return lockedText(sequence, source);
        const std::int64_t to = static_cast<std::int64_t>(it->second) + tracks;
        if (to < 0 || to >= count) return dravkit::formatString("no track T%lld", static_cast<ll>(count - to));
        const Track& destination = sequence.tracks[static_cast<std::size_t>(to)];
        if (destination.locked) return lockedText(sequence, destination);
        const Item* item = itemOnTrack(source, id);
        if (item->start + frames < 0) return "before the sequence's start";
        noted.push_back(Noted{*item, static_cast<std::size_t>(to)});
    }
    // The moved ids stay handed out while their items are off the tracks, so
    // that no piece cut below can take one of them.
    PieceIds taken(sequence, ids);
    for (auto& track : sequence.tracks) takeOff(track, ids);
    for (auto& note : noted) {
        Track& destination = sequence.tracks[note.destination];
        note.copy.start += frames;
        detail::clearRange(sequence, destination, note.copy.start, endOf(note.copy), ids, taken);
        appendSorted(destination, std::move(note.copy));
    }
    return "";
}

std::string swapItem(Sequence& sequence, const std::string& id, std::int64_t newStart) {
    Track* track = sequence.trackOfItem(id);
    if (!track) return "no item " + id;
    if (track->locked) return lockedText(sequence, *track);
    auto at = std::find_if(track->items.begin(), track->items.end(), [&id](const Item& i) { return i.id == id; });
    const std::int64_t s = at->start, n = at->duration, e = s + n;
    if (newStart == s) return "";
    if (newStart < 0) return "before the sequence's start";
    PieceIds taken(sequence, IdSet{id});  // its id stays handed out while it is off the track
    Item x = std::move(*at);
    track->items.erase(at);
    const bool later = newStart > s;
    const std::int64_t f = later ? newStart + n : newStart;
    if (std::size_t i = detail::itemAcross(*track, f); i < track->items.size()) {
        detail::cutItemAt(sequence, *track, i, f, taken);
        sortItems(*track);
    }
    for (auto& item : track->items) {
        if (later && item.start >= e && endOf(item) <= f)
            item.start -= n;
        else if (!later && item.start >= newStart && endOf(item) <= s)
            item.start += n;
    }
    x.start = newStart;
    appendSorted(*track, std::move(x));
    return "";
}

std::string removeItems(Sequence& sequence, const IdSet& ids) {
    if (std::string refusal = checkIds(sequence, ids, tracksOf(sequence, ids)); !refusal.empty()) return refusal;
    for (auto& track : sequence.tracks) takeOff(track, ids);
    return "";
}

std::string rippleDelete(Sequence& sequence, const IdSet& ids) {
    const auto where = tracksOf(sequence, ids);
    if (std::string refusal = checkIds(sequence, ids, where); !refusal.empty()) return refusal;
    struct Note {
        Track* track;
        std::int64_t start;
        std::int64_t end;
    };
    std::vector<Note> notes;
    for (const auto& id : ids) {
        Track& track = sequence.tracks[where.at(id)];
        const Item* item = itemOnTrack(track, id);
        notes.push_back(Note{&track, item->start, endOf(*item)});
    }
    std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.start > b.start; });
    for (auto& track : sequence.tracks) takeOff(track, ids);
    for (const auto& note : notes) {
        const RippleSet ripple = collectRipple(sequence, *note.track, note.end, IdSet{});
        const std::int64_t k = std::min(ripple.room, note.end - note.start);
        if (k > 0) shiftRipple(ripple, -k);
    }
    return "";
}

std::string rippleGap(Sequence& sequence, const std::string& trackId, std::int64_t frame, std::int64_t d) {
    Track* track = sequence.findTrack(trackId);
    if (!track) return "no track " + trackId;
    if (track->locked) return lockedText(sequence, *track);
    const RippleSet ripple = collectRipple(sequence, *track, frame, IdSet{});
    if (d < 0 && ripple.room < -d)
        return dravkit::formatString("the gap is %lld frame(s) long", static_cast<ll>(ripple.room));
    shiftRipple(ripple, d);
    return "";
}

std::string closeGap(Sequence& sequence, const std::string& trackId, std::int64_t frame, std::int64_t& closed) {
    closed = 0;
    Track* track = sequence.findTrack(trackId);
    if (!track) return "no track " + trackId;
    if (track->locked) return lockedText(sequence, *track);
    if (frame < 0) return "before the sequence's start";
    std::int64_t next = kUnlimited, lastEnd = 0;
    for (const auto& item : track->items) {
        if (item.start <= frame && frame < endOf(item)) return "an item is there, no gap";
        if (item.start > frame) next = std::min(next, item.start);
        if (endOf(item) <= frame) lastEnd = std::max(lastEnd, endOf(item));
    }
    if (next == kUnlimited) return "no item after it there: no gap";
    closed = next - lastEnd;
    for (auto& item : track->items)
        if (item.start >= next) item.start -= closed;
    sortItems(*track);
    return "";
}

std::vector<GapsClosed> closeGaps(Sequence& sequence, const IdSet& selected, const std::string& trackId) {
    // A link group with members on more than one track keeps its place.
    std::unordered_map<std::string, std::string> home;
    for (const auto& track : sequence.tracks)
        for (const auto& item : track.items) {
            if (item.link.empty()) continue;
            auto [it, added] = home.emplace(item.link, track.id);
            if (!added && it->second != track.id) it->second.assign(1, '*');
        }
    auto isAnchor = [&home](const Item& item) {
        if (isAnchorKind(item.kind)) return true;
        if (item.link.empty()) return false;
        auto it = home.find(item.link);
        return it != home.end() && it->second == "*";
    };

    std::vector<GapsClosed> result;
    for (auto& track : sequence.tracks) {
        if (track.locked || track.compound || track.items.empty()) continue;
        if (!trackId.empty() && track.id != trackId) continue;
        sortItems(track);
        GapsClosed closed{track.id, 0, 0};
        std::int64_t lastEnd = 0, shift = 0;
        const Item* previous = nullptr;
        bool previousAnchor = false;
        for (auto& item : track.items) {
            const bool anchor = isAnchor(item);
            if (anchor) {
                shift = 0;
                lastEnd = endOf(item);
            } else {
                const bool mayClose =
                    previous ? !previousAnchor && (selected.empty() ||
                                                   (selected.count(previous->id) && selected.count(item.id)))
                             : selected.empty();
                if (mayClose && item.start - shift > lastEnd) {
                    ++closed.gaps;
                    closed.frames += item.start - shift - lastEnd;
                    shift = item.start - lastEnd;
                }
                item.start -= shift;
                lastEnd = endOf(item);
            }
            previous = &item;
            previousAnchor = anchor;
        }
        if (closed.gaps > 0) result.push_back(std::move(closed));
    }
    return result;
}

}  // namespace quor::edit
