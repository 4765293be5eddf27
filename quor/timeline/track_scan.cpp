#include "quor/timeline/track_scan.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "quor/timeline/timeline.h"
#include "quor/timeline/track_headers.h"

namespace quor {

namespace {

enum : char { kAnimatedClips = 1, kSound = 2 };

// The timeline whose frame is being drawn on this thread (the interface's)
// and the tracks its scan read.
struct TrackScan {
    const Timeline* owner = nullptr;
    const ds::Track* tracks = nullptr;
};
thread_local TrackScan trackScan;

// Whether the facts were read from the shown sequence's items as they are.
bool sameItems(const ShownFacts& facts, const ds::Sequence& shown) {
    if (facts.sequence != &shown || facts.itemStamps.size() != shown.tracks.size()) return false;
    for (std::size_t i = 0; i < shown.tracks.size(); ++i)
        if (facts.itemStamps[i] != shown.tracks[i].items.stamp()) return false;
    return true;
}

// The index of a track the scan read; -1 for any other (a draft's, or
// outside a frame).
std::ptrdiff_t scannedIndex(const Timeline& timeline, const ds::Track& track) {
    const TrackScan& scan = trackScan;
    if (scan.owner != &timeline || !scan.tracks) return -1;
    const auto at = std::uintptr_t(&track), first = std::uintptr_t(scan.tracks);
    if (at < first || (at - first) % sizeof(ds::Track) != 0) return -1;
    const std::uintptr_t index = (at - first) / sizeof(ds::Track);
    return index < timeline.shownFacts.tracks.size() ? std::ptrdiff_t(index) : -1;
}

const char* factsOf(const Timeline& timeline, const ds::Track& track) {
    const std::ptrdiff_t index = scannedIndex(timeline, track);
    return index < 0 ? nullptr : &timeline.shownFacts.tracks[std::size_t(index)];
}

}  // namespace

std::int64_t scanShownTracks(Timeline& timeline, const ds::Sequence& shown, std::optional<std::uint64_t> revision) {
    trackScan = {&timeline, shown.tracks.data()};
    ShownFacts& f = timeline.shownFacts;
    if (revision && f.kept && f.revision == *revision && sameItems(f, shown)) return f.end;
    f.sequence = &shown;
    f.revision = revision.value_or(0);
    f.kept = revision.has_value();
    f.itemStamps.clear();
    f.tracks.assign(shown.tracks.size(), 0);
    f.reach.resize(shown.tracks.size());
    f.grid = {};
    std::int64_t end = 0;
    bool any = false;
    // One pass over each track's items for all of them, as they lie far apart in memory.
    for (std::size_t i = 0; i < shown.tracks.size(); ++i) {
        const ds::Track& track = shown.tracks[i];
        f.itemStamps.push_back(track.items.stamp());
        std::vector<std::int64_t>& reach = f.reach[i];
        reach.clear();
        reach.reserve(track.items.size());
        std::int64_t latest = std::numeric_limits<std::int64_t>::min();
        bool ordered = true;
        char facts = 0;
        for (const ds::Item& item : track.items) {
            const std::int64_t e = item.start + item.duration;
            if (!any || e > end) end = e;
            any = true;
            ordered = ordered && item.duration >= 0 && (reach.empty() || item.start >= (&item - 1)->start);
            latest = std::max(latest, e);
            reach.push_back(latest);
            f.grid.add(track, item);
            if (item.kind != ds::ItemKind::clip) continue;
            if (item.clip.sound) facts |= kSound;  // as trackHasSound
            if (!(facts & kAnimatedClips) && clipAnimated(item.clip)) facts |= kAnimatedClips;
        }
        if (!ordered) reach.clear();
        f.tracks[i] = facts;
    }
    f.grid.finish();
    f.end = end;
    return end;
}

void endShownTrackScan(const Timeline& timeline) {
    if (trackScan.owner == &timeline) trackScan = {};
}

std::vector<OwnedLane> lanesOfShownTrack(const Timeline& timeline, const ds::Track& track) {
    const char* facts = factsOf(timeline, track);
    return trackLanes(track, !facts || (*facts & kAnimatedClips));
}

bool shownTrackHasSound(const Timeline& timeline, const ds::Track& track) {
    const char* facts = factsOf(timeline, track);
    return facts ? (*facts & kSound) != 0 : trackHasSound(track);
}

const std::vector<std::int64_t>* shownTrackReach(const Timeline& timeline, const ds::Track& track) {
    const std::ptrdiff_t index = scannedIndex(timeline, track);
    if (index < 0) return nullptr;
    const std::vector<std::int64_t>& reach = timeline.shownFacts.reach[std::size_t(index)];
    return reach.size() == track.items.size() ? &reach : nullptr;
}

const GridSources* shownGridSources(const Timeline& timeline, const ds::Sequence& shown) {
    return trackScan.owner == &timeline && trackScan.tracks == shown.tracks.data() &&
                   sameItems(timeline.shownFacts, shown)
               ? &timeline.shownFacts.grid
               : nullptr;
}

}  // namespace quor
