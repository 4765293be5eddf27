#include "quor/edit/common.h"

#include "dravkit/sequence/records.h"
#include "dravkit/sequence/rounding.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace quor::edit {

namespace ds = dravkit::sequence;

namespace {

// The number made of the leading digits from position `from`; 0 when none.
std::int64_t leadingNumber(const std::string& text, std::size_t from) {
    std::int64_t n = 0;
    for (std::size_t i = from; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (n > (kUnlimited - 9) / 10) return kUnlimited;  // far beyond any real id
        n = n * 10 + (text[i] - '0');
    }
    return n;
}

std::int64_t pieceNumber(const std::string& id) {
    return id.size() >= 2 && id[0] == 'i' ? leadingNumber(id, 1) : -1;
}

// Halves to even, as media frame counts round.
std::int64_t roundHalfEven(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<std::int64_t>(std::nearbyint(v));
}

}  // namespace

double fpsOf(const Sequence& sequence) {
    if (sequence.rate.den <= 0) return 25.0;
    return static_cast<double>(sequence.rate.num) / static_cast<double>(sequence.rate.den);
}

std::int64_t endOf(const Item& item) { return item.start + item.duration; }

std::string lockedText(const Sequence& sequence, const Track& track) {
    return sequence.trackLabel(track) + " is locked";
}

namespace {
bool startsBefore(const Item& a, const Item& b) { return a.start < b.start; }
}  // namespace

void sortItems(Track& track) {
    // Items are large; most edits leave a track in order, so look (without
    // marking the track changed) before moving any.
    const auto& order = track.items.view();
    const auto firstOut = std::is_sorted_until(order.begin(), order.end(), startsBefore) - order.begin();
    if (firstOut == std::ssize(order)) return;
    auto& items = track.items.edit();
    const auto unsorted = items.begin() + firstOut;
    // A piece appended to an ordered track (a cut) moves only the items after
    // its place, as the stable sort would place it: after equal starts.
    if (unsorted + 1 == items.end()) {
        const auto place = std::upper_bound(items.begin(), items.end() - 1, items.back(), startsBefore);
        std::rotate(place, items.end() - 1, items.end());
        return;
    }
    // Pieces appended after an ordered run (many cuts): ordered as one stable
    // sort of the whole would, without a sort's buffer of items.
    applyOrder(items, startOrder(items));
}

std::vector<std::size_t> startOrder(const std::vector<Item>& items) {
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return items[a].start < items[b].start; });
    return order;
}

void appendSorted(Track& track, Item&& item) {
    auto& items = track.items;
    if (!std::is_sorted(items.begin(), items.end(), startsBefore)) {
        items.push_back(std::move(item));
        sortItems(track);
        return;
    }
    // After every item with an equal start, as a stable sort would leave it.
    auto at = std::upper_bound(items.begin(), items.end(), item, startsBefore);
    items.insert(at, std::move(item));
}

RippleSet collectRipple(Sequence& sequence, Track& edited, std::int64_t frame, const IdSet& exclude) {
    RippleSet set;
    for (auto& track : sequence.tracks) {
        if (&track != &edited && (!track.autoSelect || track.locked)) continue;
        std::int64_t first = kUnlimited;
        bool any = false;
        for (const auto& item : track.items) {
            if (item.start < frame || exclude.count(item.id)) continue;
            set.items.emplace_back(&track, item.id);
            first = std::min(first, item.start);
            any = true;
        }
        if (!any) continue;
        // Whatever does not move starts before the frame, so before the first mover.
        std::int64_t lastEnd = -1;
        for (const auto& item : track.items)
            if (item.start < frame && !exclude.count(item.id)) lastEnd = std::max(lastEnd, endOf(item));
        set.room = std::min(set.room, first - std::max<std::int64_t>(lastEnd, 0));
    }
    return set;
}

void shiftRipple(const RippleSet& set, std::int64_t frames) {
    std::size_t i = 0;
    while (i < set.items.size()) {
        Track* track = set.items[i].first;
        auto& items = track->items;
        // The pairs of a track come in its order, so one forward walk finds
        // them; an item missed by the walk is looked up from the start.
        std::size_t cursor = 0;
        for (; i < set.items.size() && set.items[i].first == track; ++i) {
            const std::string& id = set.items[i].second;
            std::size_t k = cursor;
            while (k < items.size() && items[k].id != id) ++k;
            if (k == items.size()) {
                if (Item* item = itemOnTrack(*track, id)) item->start += frames;
                continue;
            }
            items[k].start += frames;
            cursor = k + 1;
        }
        sortItems(*track);
    }
}

const Item* itemOnTrack(const Track& track, const std::string& id) {
    for (const auto& item : track.items)
        if (item.id == id) return &item;
    return nullptr;
}

// Found without marking the track changed; reaching the item found does.
Item* itemOnTrack(Track& track, const std::string& id) {
    const Item* found = itemOnTrack(std::as_const(track), id);
    return found ? &track.items[static_cast<std::size_t>(found - track.items.view().data())] : nullptr;
}

std::int64_t endBefore(const Track& track, std::int64_t frame, const IdSet& exclude) {
    std::int64_t best = -1;
    for (const auto& item : track.items)
        if (item.start < frame && !exclude.count(item.id)) best = std::max(best, endOf(item));
    return best;
}

PieceIds::PieceIds(const Sequence& sequence, IdSet heldOut) : sequence_(&sequence), heldOut_(std::move(heldOut)) {}

std::string PieceIds::next() {
    if (highest_ < 0) {
        std::int64_t a = std::max<std::int64_t>(sequence_->itemNumberFloor, 0);
        for (const auto& track : sequence_->tracks)
            for (const auto& item : track.items) a = std::max(a, pieceNumber(item.id));
        for (const auto& id : heldOut_) a = std::max(a, pieceNumber(id));
        highest_ = a;
    }
    std::string id = std::to_string(++highest_);
    id.insert(id.begin(), 'i');
    return id;
}

std::string newLinkId(const Sequence& sequence) {
    std::int64_t highest = 0;
    for (const auto& track : sequence.tracks)
        for (const auto& item : track.items)
            if (item.link.size() >= 5 && item.link.compare(0, 5, "link-") == 0)
                highest = std::max(highest, leadingNumber(item.link, 5));
    std::string id = std::to_string(highest + 1);
    id.insert(0, "link-");
    return id;
}

void advanceMedia(Item& item, std::int64_t frames, double fps) {
    switch (item.kind) {
    case ds::ItemKind::clip:
        item.clip.in += roundHalfEven(static_cast<double>(frames) * ds::signedSpeed(item.clip));
        break;
    case ds::ItemKind::cadrell: {
        double lead = static_cast<double>(frames) / fps + item.cadrell.leadInSec;
        item.cadrell.leadInSec = static_cast<double>(ds::roundHalfAway(lead * 1e9)) / 1e9;
        break;
    }
    case ds::ItemKind::fxregion:
        item.fx.hasSourceSec = false;
        break;
    default:
        break;
    }
}

void noteTrim(Item& item, std::int64_t head, std::int64_t tail) {
    if (item.kind == ds::ItemKind::cadrell) {
        if (head == 0) return;
        for (auto& channel : item.clip.keyframes)
            for (auto& key : channel) key.frame -= head;
    } else if (item.kind == ds::ItemKind::title || item.kind == ds::ItemKind::lottie) {
        item.clip.in += head;
        item.clip.tail += tail;
    }
}

MediaRoom mediaRoomOf(const Item& item, double fps, double mediaSeconds) {
    MediaRoom room;
    if (item.kind == ds::ItemKind::clip) {
        std::int64_t length = mediaSeconds > 0 ? ds::roundHalfAway(mediaSeconds * fps) : -1;
        item.extendLimits(length, room.before, room.after);
    } else if (item.kind == ds::ItemKind::cadrell) {
        room.before = std::max<std::int64_t>(0, ds::roundHalfAway(fps * item.cadrell.leadInSec));
        if (mediaSeconds > 0)
            room.after = std::max<std::int64_t>(
                0, ds::roundHalfAway((mediaSeconds - item.cadrell.leadInSec) * fps) - item.duration);
    }
    return room;
}

}  // namespace quor::edit
