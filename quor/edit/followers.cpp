#include "quor/edit/followers.h"

#include "quor/document/document.h"

#include "dravkit/log.h"
#include "dravkit/sequence/records.h"

#include <algorithm>

namespace quor::edit {

namespace ds = dravkit::sequence;

bool hasCompoundTrack(const Sequence& sequence) {
    return std::any_of(sequence.tracks.begin(), sequence.tracks.end(), [](const Track& t) { return t.compound; });
}

bool hasCadrellItem(const Sequence& sequence) {
    for (const auto& track : sequence.tracks)
        for (const auto& item : track.items)
            if (item.kind == ds::ItemKind::cadrell) return true;
    return false;
}

namespace {

// Dropped in, from another track, or moved without any other change.
bool isPlaced(const Item& item, const Track& track, const ItemPlaces& places) {
    auto place = places.find(item.id);
    if (place == places.end() || place->second.track != track.id) return true;
    const ItemPlace& p = place->second;
    return p.start != item.start && p.duration == item.duration && p.in == item.clip.in;
}

bool inOrder(const Track& track, const ItemPlaces& places) {
    std::int64_t end = 0;
    for (const auto& item : track.items) {
        if (item.start != end || isPlaced(item, track, places)) return false;
        end = endOf(item);
    }
    return true;
}

}  // namespace

bool closeUpCompoundTracks(Sequence& sequence, const ItemPlaces& places, bool keepPairs) {
    bool changed = false;
    std::vector<LinkShift> shifts;
    for (auto& track : sequence.tracks) {
        if (!track.compound || track.items.empty() || inOrder(track, places)) continue;
        std::vector<Item> placed, kept;
        for (auto& item : track.items) (isPlaced(item, track, places) ? placed : kept).push_back(std::move(item));
        auto byStart = [](const Item& a, const Item& b) { return a.start < b.start; };
        std::stable_sort(placed.begin(), placed.end(), byStart);
        std::stable_sort(kept.begin(), kept.end(), byStart);
        struct Slot {
            Item item;
            bool kept;
        };
        std::vector<Slot> order;
        for (auto& item : kept) order.push_back(Slot{std::move(item), true});
        for (auto& item : placed) {
            auto at = std::find_if(order.begin(), order.end(), [&item](const Slot& s) {
                return s.kept && item.start * 2 < s.item.start * 2 + s.item.duration;
            });
            order.insert(at, Slot{std::move(item), false});
        }
        track.items.clear();
        std::int64_t at = 0;
        for (auto& slot : order) {
            Item& item = slot.item;
            if (item.start != at) {
                changed = true;
                if (!item.link.empty()) shifts.push_back(LinkShift{item.link, item.start, endOf(item), at - item.start});
                item.start = at;
            }
            at += item.duration;
            track.items.push_back(std::move(item));
        }
    }
    if (keepPairs && !shifts.empty()) {
        for (auto& track : sequence.tracks) {
            if (track.compound || track.locked) continue;
            bool moved = false;
            for (auto& item : track.items) {
                if (item.link.empty()) continue;
                const LinkShift* best = nullptr;
                std::int64_t most = 0;
                for (const auto& shift : shifts) {
                    if (shift.link != item.link) continue;
                    const std::int64_t overlap =
                        std::min(endOf(item), shift.oldEnd) - std::max(shift.oldStart, item.start);
                    if (overlap < 0 || (best && overlap <= most)) continue;
                    best = &shift;
                    most = overlap;
                }
                if (best && best->delta != 0) {
                    item.start = std::max<std::int64_t>(0, item.start + best->delta);
                    moved = true;
                }
            }
            if (moved) sortItems(track);
        }
    }
    return changed;
}

bool closeUpDraft(Sequence& draft, const Sequence& source, bool keepPairs) {
    return closeUpCompoundTracks(draft, placesOf(source), keepPairs);
}

FollowerHooks makeFollowerHooks(FollowerHost host) {
    FollowerHooks hooks;
    auto state = std::make_shared<FollowerState>();
    auto shared = std::make_shared<const FollowerHost>(std::move(host));
    hooks.state = state;
    hooks.beforeEdit = [state, shared](const Sequence& sequence) {
        state->songsBefore = shared->soundUnderCadrellItems ? shared->soundUnderCadrellItems(sequence) : SongMap{};
        state->songRefsBefore = cadrellSongRefs(sequence);
        state->lanesBefore = hasCadrellItem(sequence) ? lanesOf(sequence) : Lanes{};
        state->transitionCuts = transitionCutsOf(sequence, shared->plannedCuts);
    };
    hooks.wantsFollowers = [shared](const Sequence& sequence) {
        return hasCompoundTrack(sequence) || hasCadrellItem(sequence) ||
               (shared->hasTrackKeyframes && shared->hasTrackKeyframes(sequence)) || hasTransition(sequence);
    };
    hooks.afterEdit = [state, shared](const ItemPlaces& places, Sequence& sequence) {
        auto log = [](const char* tag, const std::vector<std::string>& texts) {
            for (const auto& text : texts) dravkit::logMessage(tag, "%s", text.c_str());
        };
        const bool keepPairs = shared->keepPairs && shared->keepPairs();
        if (closeUpCompoundTracks(sequence, places, keepPairs))
            dravkit::logMessage("edit", "%s", "the compound track(s) closed up");
        log("transition", followTransitionCuts(sequence, state->transitionCuts, places));
        if (shared->keyframesFollowClips) log("automation", shared->keyframesFollowClips(sequence, places));
        log("fx", followEffectsLanes(sequence, state->lanesBefore, shared->pastedLanes ? *shared->pastedLanes : Lanes{}));
        if (hasCadrellItem(sequence)) {
            const SongMap songsAfter =
                shared->soundUnderCadrellItems ? shared->soundUnderCadrellItems(sequence) : SongMap{};
            log("cadrell", followSongs(sequence, places, state->songsBefore, songsAfter));
        }
        // Also after the edit took the last item away: its song keeps its beats.
        if (shared->keepBeatsOfFormerSongs && !state->songRefsBefore.empty()) {
            const std::string report = shared->keepBeatsOfFormerSongs(sequence, state->songRefsBefore);
            if (!report.empty()) dravkit::logMessage("beats", "%s", report.c_str());
        }
    };
    return hooks;
}

void installFollowers(Document& document, FollowerHost host) {
    FollowerHooks hooks = makeFollowerHooks(std::move(host));
    document.beforeEdit = std::move(hooks.beforeEdit);
    document.afterEdit = std::move(hooks.afterEdit);
    document.wantsFollowers = std::move(hooks.wantsFollowers);
}

}  // namespace quor::edit
