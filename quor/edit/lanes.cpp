#include "quor/edit/lanes.h"

#include "dravkit/log.h"
#include "dravkit/sequence/records.h"

#include <algorithm>

namespace quor {

using dravkit::sequence::Json;

std::string laneTrackIdOf(const dravkit::sequence::Item& item) {
    const Json* ranges = item.cadrell.settings.find("effectRanges");
    const Json* inSequence = ranges && ranges->kind == Json::Object ? ranges->find("inSequence") : nullptr;
    if (!inSequence || inSequence->kind != Json::Object) return "";
    const Json* track = inSequence->find("track");
    return track ? track->string() : "";
}

}  // namespace quor

namespace quor::edit {

namespace ds = dravkit::sequence;
using ds::Json;

namespace {

bool overlaps(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) { return a < d && c < b; }

bool isCadrell(const Item& item) { return item.kind == ds::ItemKind::cadrell; }

bool isLaneRegion(const Item& item) { return item.kind == ds::ItemKind::fxregion && item.fx.transition.empty(); }

// The first Auto Cadrell item other than the id over the span whose lane is the track id.
const Item* laneUser(const Sequence& sequence, const std::string& exceptId, Range span, const std::string& lane) {
    for (const auto& track : sequence.tracks)
        for (const auto& item : track.items)
            if (isCadrell(item) && item.id != exceptId && overlaps(item.start, endOf(item), span.first, span.second) &&
                laneTrackIdOf(item) == lane)
                return &item;
    return nullptr;
}

Range spanOf(const Item& item) { return {item.start, endOf(item)}; }

std::size_t trackIndexHolding(const Sequence& sequence, const std::string& itemId) {
    const Track* track = sequence.trackOfItem(itemId);
    return track ? static_cast<std::size_t>(track - sequence.tracks.data()) : sequence.tracks.size();
}

std::string keptString(Item& item, const char* key) {
    const Json* value = item.extra.find(key);
    std::string text = value ? value->string() : "";
    item.extra.erase(key);
    return text;
}

// The region as it was still lies where it was, on an unlocked lane track.
bool inPlace(const Sequence& sequence, const std::string& lane, const Item& region) {
    const Track* track = sequence.findTrack(lane);
    if (!track || track->locked) return false;
    const Item* now = itemOnTrack(*track, region.id);
    return now && now->start == region.start && now->duration == region.duration;
}

}  // namespace

Lanes lanesOf(const Sequence& sequence) {
    Lanes lanes;
    for (const auto& track : sequence.tracks)
        for (const auto& item : track.items)
            if (isCadrell(item)) lanes[item.id] = LaneOf{laneTrackIdOf(item), track.id, item.start, item.duration, {}};
    if (lanes.empty()) return lanes;
    for (const auto& track : sequence.tracks)
        for (const auto& region : track.items)
            if (const Item* owner = laneOwnerOf(sequence, track.id, region)) lanes[owner->id].regions.push_back(region);
    return lanes;
}

const Item* laneOwnerOf(const Sequence& sequence, const std::string& trackId, const Item& region) {
    if (!isLaneRegion(region) || trackId.empty()) return nullptr;
    return laneUser(sequence, std::string(), spanOf(region), trackId);
}

std::string sharedLaneOwner(const Sequence& sequence, const Item& item) {
    const std::string lane = laneTrackIdOf(item);
    if (lane.empty() || !sequence.findTrack(lane)) return "";
    const Item* other = laneUser(sequence, item.id, spanOf(item), lane);
    return other ? other->id : "";
}

std::string otherLaneUser(const Sequence& sequence, const std::string& itemId, Range span, const Track& track) {
    const Item* other = laneUser(sequence, itemId, span, track.id);
    return other ? other->id : "";
}

std::string firstBlocker(const Track& track, const IdSet& ignore, std::int64_t from, std::int64_t to) {
    for (const auto& item : track.items)
        if (!ignore.count(item.id) && overlaps(item.start, endOf(item), from, to)) return item.id;
    return "";
}

std::string laneTrackFor(Sequence& sequence, const std::string& itemId, const std::vector<Range>& ranges,
                         const IdSet& ignore, bool& made, std::string& why) {
    made = false;
    why.clear();
    const Item* x = sequence.findItem(itemId);
    if (!x) return "";
    const std::string title = x->name.empty() ? x->id : x->name;
    const std::string lane = laneTrackIdOf(*x);
    const Range span = spanOf(*x);
    auto blockerOn = [&](const Track& track) {
        for (const auto& [from, to] : ranges)
            if (std::string b = firstBlocker(track, ignore, from, to); !b.empty()) return b;
        return std::string();
    };
    if (!lane.empty()) {
        if (const Track* own = sequence.findTrack(lane)) {
            const std::string blocker = blockerOn(*own);
            const std::string other = otherLaneUser(sequence, x->id, span, *own);
            const std::string label = sequence.trackLabel(*own);
            if (own->locked)
                why = label + ", its lane, is locked";
            else if (!other.empty())
                why = label + " is " + other + "'s lane over it too";
            else if (blocker.empty())
                return lane;
            else
                why = label + " has " + blocker + " there";
        } else {
            why = "its lane track " + lane + " is gone";
        }
    } else {
        why = "it had no lane track";
    }
    const std::size_t holder = trackIndexHolding(sequence, itemId);
    for (std::size_t i = std::min(holder, sequence.tracks.size()); i-- > 0;) {
        const Track& above = sequence.tracks[i];
        if (above.id == lane || above.locked || above.compound) continue;
        if (!otherLaneUser(sequence, x->id, span, above).empty()) continue;
        if (!firstBlocker(above, ignore, span.first, span.second).empty() || !blockerOn(above).empty()) continue;
        return above.id;
    }
    Track fresh;
    fresh.id = sequence.newTrackId();
    fresh.name = title + " FX";
    const std::string id = fresh.id;
    const std::size_t at = std::min(holder, sequence.tracks.size());
    sequence.tracks.insert(sequence.tracks.begin() + static_cast<std::ptrdiff_t>(at), std::move(fresh));
    made = true;
    return id;
}

std::string moveLaneRegions(Sequence& sequence, const std::string& itemId, const std::vector<std::string>& regionIds,
                            std::int64_t delta, bool& made, std::string& why) {
    const IdSet ignore(regionIds.begin(), regionIds.end());
    std::vector<Range> ranges;
    for (const auto& id : regionIds)
        if (const Item* region = sequence.findItem(id)) ranges.emplace_back(region->start + delta, endOf(*region) + delta);
    const std::string lane = laneTrackFor(sequence, itemId, ranges, ignore, made, why);
    if (lane.empty()) return "";
    std::vector<Item> moving;
    for (auto& track : sequence.tracks) {
        auto split = std::stable_partition(track.items.begin(), track.items.end(),
                                           [&ignore](const Item& i) { return !ignore.count(i.id); });
        for (auto it = split; it != track.items.end(); ++it) moving.push_back(std::move(*it));
        track.items.erase(split, track.items.end());
    }
    Track* target = sequence.findTrack(lane);
    for (auto& region : moving) {
        region.start += delta;
        target->items.push_back(std::move(region));
    }
    sortItems(*target);
    if (Item* item = sequence.findItem(itemId); item && laneTrackIdOf(*item) != lane) setLaneTrack(*item, lane);
    return lane;
}

void setLaneTrack(Item& item, const std::string& trackId) {
    Json& settings = item.cadrell.settings;
    Json* ranges = settings.find("effectRanges");
    if (ranges && ranges->kind == Json::Object) {
        Json* inSequence = ranges->find("inSequence");
        if (!inSequence || inSequence->kind != Json::Object) inSequence = &ranges->set("inSequence", Json::makeObject());
        inSequence->set("track", Json::makeString(trackId));
        return;
    }
    Json inSequence = Json::makeObject();
    inSequence.set("track", Json::makeString(trackId));
    Json fresh = Json::makeObject();
    fresh.set("inSequence", std::move(inSequence));
    settings.set("effectRanges", std::move(fresh));
}

std::string laneText(const Sequence& sequence, const std::string& trackId) {
    if (const Track* track = sequence.findTrack(trackId))
        return sequence.trackLabel(*track) + (track->name.empty() ? "" : " (" + track->name + ")");
    return trackId.empty() ? "none" : trackId;
}

std::string madeNote(bool made, const std::string& why) { return made ? " (made for it: " + why + ")" : ""; }

std::string joinIds(const std::vector<std::string>& ids) {
    std::string out;
    for (std::size_t i = 0; i < ids.size() && i < 6; ++i) out += (i ? ", " : "") + ids[i];
    if (ids.size() >= 7) out += dravkit::formatString(" and %zu more", ids.size() - 6);
    return out;
}

std::vector<std::string> followEffectsLanes(Sequence& sequence, const Lanes& before, const Lanes& pasted) {
    std::vector<std::string> texts;
    std::map<std::string, std::string> owners;
    for (const auto& [itemId, lane] : before)
        for (const auto& region : lane.regions) owners[region.id] = itemId;

    // Regions of items that are gone, still where they were and claimed by no one.
    for (const auto& [itemId, lane] : before) {
        if (sequence.findItem(itemId)) continue;
        std::vector<std::string> ids;
        for (const auto& region : lane.regions) {
            if (!inPlace(sequence, lane.lane, region)) continue;
            const Item* now = itemOnTrack(*sequence.findTrack(lane.lane), region.id);
            if (!laneOwnerOf(sequence, lane.lane, *now)) ids.push_back(region.id);
        }
        if (ids.empty()) continue;
        const IdSet gone(ids.begin(), ids.end());
        for (auto& track : sequence.tracks)
            std::erase_if(track.items.edit(), [&gone](const Item& i) { return gone.count(i.id) != 0; });
        texts.push_back(dravkit::formatString("%s removed: its effects lane's %zu region(s) with it (%s)",
                                              itemId.c_str(), ids.size(), joinIds(ids).c_str()));
    }

    std::vector<std::string> now;
    for (const auto& track : sequence.tracks)
        for (const auto& item : track.items)
            if (isCadrell(item)) now.push_back(item.id);

    for (const auto& id : now) {
        Item* x = sequence.findItem(id);
        if (!x) continue;
        const std::string copyOf = keptString(*x, "copyOf");
        const std::string pastedFrom = keptString(*x, "pastedFrom");
        const Json* ranges = x->cadrell.settings.find("effectRanges");
        if (!ranges || ranges->kind != Json::Object || !ranges->find("inSequence")) continue;
        auto b = before.find(id);
        const LaneOf* was = b == before.end() ? nullptr : &b->second;
        bool made = false;
        std::string why;

        if (!was) {
            const LaneOf* source = nullptr;
            if (!pastedFrom.empty())
                if (auto p = pasted.find(pastedFrom); p != pasted.end()) source = &p->second;
            if (!copyOf.empty())
                if (auto c = before.find(copyOf); c != before.end()) source = &c->second;
            if (source && !source->regions.empty()) {
                const std::int64_t d = x->start - source->start;
                std::vector<Range> spans;
                for (const auto& region : source->regions) spans.emplace_back(region.start + d, endOf(region) + d);
                const std::string lane = laneTrackFor(sequence, id, spans, IdSet{}, made, why);
                if (lane.empty()) continue;
                std::vector<std::string> fresh;
                for (const auto& region : source->regions) {
                    Item copy = region;
                    copy.id = sequence.newItemId();
                    copy.start += d;
                    fresh.push_back(copy.id);
                    sequence.findTrack(lane)->items.push_back(std::move(copy));
                }
                sortItems(*sequence.findTrack(lane));
                x = sequence.findItem(id);
                if (laneTrackIdOf(*x) != lane) setLaneTrack(*x, lane);
                texts.push_back(dravkit::formatString(
                    "%s, a copy of %s: its effects lane copied with it, %zu region(s) on %s%s: %s", id.c_str(),
                    (pastedFrom.empty() ? copyOf : pastedFrom).c_str(), fresh.size(), laneText(sequence, lane).c_str(),
                    madeNote(made, why).c_str(), joinIds(fresh).c_str()));
                continue;
            }
        }

        const Track* holder = sequence.trackOfItem(id);
        const bool moved = was && x->duration == was->duration && (x->start != was->start || holder->id != was->track);
        std::vector<std::string> list;
        if (was) {
            for (const auto& region : was->regions)
                if (inPlace(sequence, was->lane, region)) list.push_back(region.id);
        } else if (const Track* lane = sequence.findTrack(laneTrackIdOf(*x))) {
            for (const auto& region : lane->items) {
                if (laneOwnerOf(sequence, lane->id, region) != x) continue;
                auto owner = owners.find(region.id);
                if (owner == owners.end()) continue;
                const Item* o = sequence.findItem(owner->second);
                if (o && overlaps(o->start, endOf(*o), region.start, endOf(region))) continue;
                list.push_back(region.id);
            }
        }
        if (moved && !list.empty() && x->start != was->start) {
            const std::int64_t d = x->start - was->start;
            const std::string lane = moveLaneRegions(sequence, id, list, d, made, why);
            if (!lane.empty())
                texts.push_back(dravkit::formatString(
                    "%s moved %+lld frame(s): its effects lane with it, %zu region(s) on %s%s (%s)", id.c_str(),
                    static_cast<long long>(d), list.size(), laneText(sequence, lane).c_str(),
                    madeNote(made, why).c_str(), joinIds(list).c_str()));
            continue;
        }
        const bool look = !was || moved || x->start != was->start || x->duration != was->duration ||
                          holder->id != was->track;
        if (!look) continue;
        const std::string other = sharedLaneOwner(sequence, *x);
        if (other.empty()) continue;
        if (!list.empty()) {
            const std::string lane = moveLaneRegions(sequence, id, list, 0, made, why);
            if (!lane.empty())
                texts.push_back(dravkit::formatString("%s: its effects lane apart from %s's, %zu region(s) on %s%s (%s)",
                                                      id.c_str(), other.c_str(), list.size(),
                                                      laneText(sequence, lane).c_str(), madeNote(made, why).c_str(),
                                                      joinIds(list).c_str()));
        } else {
            const std::string lane = laneText(sequence, laneTrackIdOf(*x));
            setLaneTrack(*x, "");
            texts.push_back(dravkit::formatString(
                "%s: no effects lane of its own yet (%s is %s's lane over it): its first range makes one", id.c_str(),
                lane.c_str(), other.c_str()));
        }
    }
    return texts;
}

}  // namespace quor::edit
