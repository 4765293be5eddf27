// Conform to beats, and the regions and transitions that follow the run.
#include "quor/edit/conform.h"

#include "dravkit/log.h"
#include "quor/edit/primitives.h"
#include "quor/effects/transition_params.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

namespace quor::edit {

namespace ds = dravkit::sequence;

namespace {

constexpr std::int64_t kOpenEnded = 1152921504606846975LL;  // 2^60 - 1

std::int64_t nearestEven(double v) { return std::isfinite(v) ? static_cast<std::int64_t>(std::nearbyint(v)) : 0; }

std::int64_t newEnd(const ConformedClip& c) { return c.newStart + c.newDuration; }
std::int64_t oldEnd(const ConformedClip& c) { return c.oldStart + c.oldDuration; }

// A position inside clip c, carried into its new place in proportion.
std::int64_t proportional(const ConformedClip& c, std::int64_t x) {
    const double length = static_cast<double>(c.oldDuration < 2 ? 1 : c.oldDuration);
    return c.newStart + std::llrint(static_cast<double>(x - c.oldStart) * static_cast<double>(c.newDuration) / length);
}

struct Placement {
    const std::vector<ConformedClip>& clips;
    std::int64_t next;
    std::int64_t rippleFrames;

    std::int64_t past(std::int64_t x) const { return x >= next ? x + rippleFrames : x; }

    std::int64_t mapStart(std::int64_t s) const {
        if (s < clips.front().oldStart) return s;
        for (std::size_t k = 0; k < clips.size(); ++k) {
            const ConformedClip& c = clips[k];
            if (s < c.oldStart) return c.newStart;
            if (s == oldEnd(c) && k + 1 < clips.size() && clips[k + 1].oldStart == s) continue;
            if (s <= oldEnd(c)) return s == oldEnd(c) ? newEnd(c) : proportional(c, s);
        }
        return past(s);
    }

    std::int64_t mapEnd(std::int64_t e) const {
        if (e < clips.front().oldStart) return e;
        for (std::size_t k = 0; k < clips.size(); ++k) {
            const ConformedClip& c = clips[k];
            if (e < c.oldStart) return k == 0 ? c.newStart : newEnd(clips[k - 1]);
            if (e <= oldEnd(c)) return e == oldEnd(c) ? newEnd(c) : proportional(c, e);
        }
        return past(e);
    }

    // A transition keeps to the nearest cut of the run, no wider than half of either clip beside it.
    void transitionSpan(const RegionToFollow& r, std::int64_t& a, std::int64_t& b) const {
        const double middle = static_cast<double>(r.oldStart + r.oldEnd) * 0.5;
        std::size_t best = 0;
        bool atEnd = false, found = false;
        double bestDistance = 0;
        for (std::size_t k = 0; k < clips.size(); ++k)
            for (bool endEdge : {false, true}) {
                const double edge = static_cast<double>(endEdge ? oldEnd(clips[k]) : clips[k].oldStart);
                const double distance = std::fabs(edge - middle);
                if (!found || distance < bestDistance) {
                    found = true;
                    best = k;
                    atEnd = endEdge;
                    bestDistance = distance;
                }
            }
        if (atEnd && best + 1 < clips.size() && clips[best + 1].oldStart == oldEnd(clips[best])) {
            ++best;
            atEnd = false;
        }
        const ConformedClip& c = clips[best];
        const std::int64_t m = atEnd ? oldEnd(c) : c.oldStart;
        const std::int64_t h = atEnd ? newEnd(c) : c.newStart;
        std::int64_t before = m - r.oldStart, after = r.oldEnd - m;
        if (atEnd) {
            before = std::min(before, c.newDuration / 2);
        } else {
            after = std::min(after, c.newDuration / 2);
            if (best > 0 && oldEnd(clips[best - 1]) == c.oldStart)
                before = std::min(before, clips[best - 1].newDuration / 2);
        }
        a = h - std::max<std::int64_t>(before, 0);
        b = h + std::max<std::int64_t>(after, 0);
    }
};

std::vector<RegionToFollow> gatherRegions(const Sequence& sequence, const std::vector<ConformedClip>& clips,
                                          const std::set<std::string>& runTracks) {
    std::vector<RegionToFollow> regions;
    const std::int64_t runStart = clips.front().oldStart, runEnd = oldEnd(clips.back());
    for (const auto& track : sequence.tracks) {
        if (track.locked) continue;
        for (const auto& item : track.items) {
            if (item.kind != ds::ItemKind::fxregion || item.start >= runEnd || endOf(item) <= runStart) continue;
            const bool transition = !item.fx.transition.empty();
            if (transition) {
                const auto tracks = readTransitionParams(item.fx.transitionParams).tracks;
                if (!tracks.empty() &&
                    std::none_of(tracks.begin(), tracks.end(), [&](const std::string& t) { return runTracks.count(t); }))
                    continue;
            }
            regions.push_back({item.id, track.id, item.start, endOf(item), transition});
        }
    }
    return regions;
}

void followRegions(Sequence& sequence, const std::vector<RegionToFollow>& regions, const Placement& placement,
                   std::vector<std::string>& notes) {
    std::set<std::string> marked;
    for (const RegionToFollow& r : regions) {
        Track* track = sequence.findTrack(r.trackId);
        Item* item = track ? itemOnTrack(*track, r.id) : nullptr;
        if (!item) continue;
        std::int64_t a = 0, b = 0;
        if (r.transition) {
            placement.transitionSpan(r, a, b);
        } else {
            a = placement.mapStart(r.oldStart);
            b = placement.mapEnd(r.oldEnd);
        }
        if (b <= a) b = a + 1;
        if (a == r.oldStart && b == r.oldEnd) continue;
        item->start = std::max<std::int64_t>(a, 0);
        item->duration = std::max<std::int64_t>(b - item->start, 1);
        item->fx.hasSourceSec = false;
        marked.insert(track->id);
        notes.push_back(dravkit::formatString(
            "%s (%s) %s: %lld +%lld -> %lld +%lld", r.id.c_str(), r.transition ? item->fx.transition.c_str() : "effects",
            r.transition ? "with its cut" : "with its clips", static_cast<long long>(r.oldStart),
            static_cast<long long>(r.oldEnd - r.oldStart), static_cast<long long>(item->start),
            static_cast<long long>(item->duration)));
    }
    for (const std::string& id : marked) {
        Track* track = sequence.findTrack(id);
        if (!track) continue;
        sortItems(*track);
        auto& items = track->items;
        for (std::size_t i = 1; i < items.size(); ++i) {
            const std::int64_t previousEnd = endOf(items[i - 1]);
            if (items[i].start >= previousEnd) continue;
            const std::int64_t end = endOf(items[i]);
            items[i].start = previousEnd;
            items[i].duration = std::max<std::int64_t>(end - previousEnd, 1);
            notes.push_back(items[i].id + " starts at " + items[i - 1].id + "'s end (they would overlap)");
        }
    }
}

}  // namespace

std::int64_t longestFor(const MediaRoomFn& room, const Item& item) {
    const std::int64_t after = room ? room(item).after : kUnlimited;
    return after >= kOpenEnded ? kUnlimited : after + item.duration;
}

// The item goes back unsorted: its track is put in order once, after every
// placement (each sort would move half a long track).
void placeLifted(LiftedItems& lifted, Sequence& sequence, std::vector<std::string>& notes, const std::string& id,
                 std::int64_t start, std::int64_t duration, std::vector<Track*>& placedOn) {
    auto entry = lifted.find(id);
    if (entry == lifted.end()) return;
    Track* track = sequence.findTrack(entry->second.first);
    if (!track) return;
    const std::int64_t end = start + duration;
    for (const auto& item : track->items) {
        if (endOf(item) <= start || item.start >= end) continue;
        if (item.start >= start && endOf(item) <= end)
            notes.push_back(item.id + " under " + id + "'s new place: overwritten");
        else
            notes.push_back(dravkit::formatString(
                "%s overwritten by %s over %lld frame(s)", item.id.c_str(), id.c_str(),
                static_cast<long long>(std::min(end, endOf(item)) - std::max(item.start, start))));
    }
    clearRange(sequence, *track, start, end, IdSet{});
    Item item = std::move(entry->second.second);
    lifted.erase(entry);  // put back once, however often it is named
    item.start = start;
    item.duration = duration;
    track->items.push_back(std::move(item));
    if (std::find(placedOn.begin(), placedOn.end(), track) == placedOn.end()) placedOn.push_back(track);
}

void TracksBefore::keep(const Sequence& sequence, const Track& track) {
    const std::size_t place = static_cast<std::size_t>(&track - sequence.tracks.data());
    if (place >= sequence.tracks.size()) throw std::logic_error("a track kept from another sequence");
    for (const auto& kept : tracks_)
        if (kept.first == place) return;
    tracks_.emplace_back(place, track);
}

void TracksBefore::swap(Sequence& sequence) {
    for (auto& [place, track] : tracks_) std::swap(sequence.tracks.at(place), track);
}

std::string conformRunToBeats(Sequence& sequence, const std::string& trackId, const std::vector<std::string>& clipIds,
                              int beatsPerClip, const std::vector<std::int64_t>& beats, bool keepPairs,
                              const MediaRoomFn& room, ConformResult& result, TracksBefore* before) {
    result = ConformResult();
    Track* track = sequence.findTrack(trackId);
    if (!track) return "no track " + trackId;
    const std::string label = sequence.trackLabel(*track);
    if (track->locked) return label + " is locked";
    if (beatsPerClip < 1) return "no beat";
    if (beats.empty()) return "no beat of the grid there";

    const IdSet selected(clipIds.begin(), clipIds.end());
    std::vector<std::size_t> run;
    for (std::size_t i = 0; i < track->items.size(); ++i)
        if (selected.count(track->items[i].id)) run.push_back(i);
    if (run.empty() || run.size() != selected.size()) return "a clip of the run is not on " + label;
    for (std::size_t i = run.front(); i <= run.back(); ++i) {
        const Item& item = track->items[i];
        if (!selected.count(item.id)) return item.id + " is between the selected clips on " + label + " (select clips in a row)";
        if (item.kind != ds::ItemKind::clip) return item.id + " is not a clip";
    }

    const std::int64_t s = track->items[run.front()].start;
    const std::size_t c = beats.size();
    std::size_t startBeat = static_cast<std::size_t>(std::lower_bound(beats.begin(), beats.end(), s) - beats.begin());
    if (startBeat == c)
        startBeat = c - 1;
    else if (startBeat > 0 && s - beats[startBeat - 1] < beats[startBeat] - s)
        --startBeat;
    result.startBeat = startBeat;
    const std::size_t m = std::min<std::size_t>(c - 1, 8);
    const double spacing = c == 1 ? 0.0 : static_cast<double>(beats[c - 1] - beats[c - 1 - m]) / static_cast<double>(m);
    const std::size_t n = run.size(), per = static_cast<std::size_t>(beatsPerClip);
    if (startBeat + n * per >= c && !(spacing > 0)) return "too few beats of the grid there";
    auto beat = [&](std::size_t i) {
        if (i < c) return beats[i];
        result.beatsPast = std::max<std::int64_t>(result.beatsPast, static_cast<std::int64_t>(i - c + 1));
        return beats[c - 1] + nearestEven(static_cast<double>(i - c + 1) * spacing);
    };

    for (std::size_t k = 0; k < n; ++k) {
        const Item& item = track->items[run[k]];
        ConformedClip conformed{item.id, item.start, item.duration, beat(startBeat + k * per), 0, 0};
        conformed.wantedDuration = std::max<std::int64_t>(1, beat(startBeat + (k + 1) * per) - conformed.newStart);
        conformed.newDuration = std::max<std::int64_t>(1, std::min(conformed.wantedDuration, longestFor(room, item)));
        result.clips.push_back(conformed);
    }

    std::vector<FollowingClip> following;
    std::set<std::string> runTracks{track->id};
    if (keepPairs)
        for (const ConformedClip& clip : result.clips) {
            const Item* item = itemOnTrack(*track, clip.id);
            if (!item || item->link.empty()) continue;
            const std::int64_t d = clip.newStart - clip.oldStart, e = newEnd(clip) - oldEnd(clip);
            for (const auto& other : sequence.tracks) {
                if (&other == track || other.locked) continue;
                for (const auto& pair : other.items) {
                    if (pair.link != item->link || selected.count(pair.id)) continue;
                    if (std::any_of(following.begin(), following.end(),
                                    [&](const FollowingClip& f) { return f.id == pair.id; }))
                        continue;
                    const std::int64_t start = std::max<std::int64_t>(0, pair.start + d);
                    const std::int64_t duration =
                        std::max<std::int64_t>(1, std::min(endOf(pair) + e - start, longestFor(room, pair)));
                    following.push_back({pair.id, other.id, pair.start, pair.duration, start, duration});
                    runTracks.insert(other.id);
                }
            }
        }

    IdSet protectedIds = selected;
    for (const auto& f : following) protectedIds.insert(f.id);
    const std::vector<RegionToFollow> regions = gatherRegions(sequence, result.clips, runTracks);

    const std::int64_t next =
        run.back() + 1 < track->items.size() ? track->items[run.back() + 1].start : kUnlimited;
    const std::int64_t runEnd = newEnd(result.clips.back());
    RippleSet rippling;
    if (next != kUnlimited && runEnd > next) {
        result.rippleFrames = runEnd - next;
        rippling = collectRipple(sequence, *track, next, protectedIds);
        for (const auto& [t, id] : rippling.items) {
            if (t == track) result.rippledOnTrack.push_back(id);
            result.rippled.push_back(id);
        }
    }
    std::vector<Track*> liftedFrom;
    for (auto& t : sequence.tracks)
        if (std::any_of(t.items.begin(), t.items.end(), [&](const Item& i) { return protectedIds.count(i.id) > 0; }))
            liftedFrom.push_back(&t);

    // Every track changed below: the ripple's, those the run and its pairs
    // are lifted from and put back on (found by id), and the regions'.
    if (before) {
        const auto keepById = [&](const std::string& id) {
            if (const Track* t = sequence.findTrack(id)) before->keep(sequence, *t);
        };
        before->keep(sequence, *track);
        for (const auto& moving : rippling.items) before->keep(sequence, *moving.first);
        for (const Track* t : liftedFrom) {
            before->keep(sequence, *t);
            keepById(t->id);
        }
        for (const RegionToFollow& r : regions) keepById(r.trackId);
    }

    if (result.rippleFrames > 0) shiftRipple(rippling, result.rippleFrames);

    LiftedItems lifted;
    for (Track* from : liftedFrom) {
        Track& t = *from;
        std::vector<Item> kept;
        for (auto& item : t.items) {
            if (!protectedIds.count(item.id)) {
                kept.push_back(std::move(item));
                continue;
            }
            const std::string id = item.id;
            lifted.emplace(id, std::make_pair(t.id, std::move(item)));
        }
        t.items = std::move(kept);
    }
    std::vector<Track*> placedOn;
    for (const ConformedClip& clip : result.clips)
        placeLifted(lifted, sequence, result.notes, clip.id, clip.newStart, clip.newDuration, placedOn);
    for (const FollowingClip& f : following) {
        placeLifted(lifted, sequence, result.notes, f.id, f.newStart, f.newDuration, placedOn);
        if (f.newStart != f.oldStart || f.newDuration != f.oldDuration)
            result.notes.push_back(dravkit::formatString(
                "%s (paired) followed: %lld +%lld -> %lld +%lld", f.id.c_str(), static_cast<long long>(f.oldStart),
                static_cast<long long>(f.oldDuration), static_cast<long long>(f.newStart),
                static_cast<long long>(f.newDuration)));
    }
    for (Track* t : placedOn) sortItems(*t);
    followRegions(sequence, regions, Placement{result.clips, next, result.rippleFrames}, result.notes);
    return "";
}

}  // namespace quor::edit
