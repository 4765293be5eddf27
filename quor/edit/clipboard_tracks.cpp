// Which track of the open timeline takes each copied track's items.
#include <algorithm>

#include "dravkit/log.h"
#include "quor/edit/clipboard.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

using Pending = std::vector<std::pair<std::int32_t, std::string>>;

// A default track on top of the timeline, where it takes the highest T number.
ds::Track& trackOnTop(ds::Sequence& target, int& made) {
    ds::Track track;
    track.id = target.newTrackId();
    target.tracks.insert(target.tracks.begin(), std::move(track));
    ++made;
    return target.tracks.front();
}

// The track labelled T<n>; n from 1 to the number of tracks.
ds::Track& trackLabelled(ds::Sequence& target, std::int32_t n) {
    return target.tracks[target.tracks.size() - static_cast<std::size_t>(n)];
}

void sortPending(Pending& pending) { std::sort(pending.begin(), pending.end()); }

void noteMapped(std::string& list, std::int32_t rank, const std::string& source, const ds::Sequence& target,
                const ds::Track& track) {
    list += dravkit::formatString("%sT%d (%s) onto %s (%s)", list.empty() ? "" : ", ", rank, source.c_str(),
                                  target.trackLabel(track).c_str(), track.id.c_str());
}

std::string madeSuffix(int made) {
    return made >= 1 ? dravkit::formatString("; %d track(s) made at the top", made) : std::string();
}

}  // namespace

TrackMap mapTracksByLabel(ds::Sequence& target, const std::string& targetTimelineId, const TrackRanks& ranks,
                          std::string& description, int& made) {
    TrackMap map;
    description.clear();
    made = 0;
    std::set<std::string> used;
    const bool sameTimeline = ranks.timelineId == targetTimelineId;
    Pending pending;
    for (const auto& [id, rank] : ranks.ranks) {
        if (sameTimeline && target.findTrack(id)) {
            map[id] = id;
            used.insert(id);
        } else {
            pending.emplace_back(rank, id);
        }
    }
    sortPending(pending);
    std::string list;
    for (const auto& [rank, id] : pending) {
        while (static_cast<std::int64_t>(target.tracks.size()) < rank) trackOnTop(target, made);
        ds::Track* taken = rank >= 1 ? &trackLabelled(target, rank) : nullptr;
        if (!taken || used.count(taken->id)) taken = &trackOnTop(target, made);
        map[id] = taken->id;
        used.insert(taken->id);
        noteMapped(list, rank, id, target, *taken);
    }
    if (!list.empty())
        description = (sameTimeline ? std::string("its own track gone: ")
                                    : "from another timeline (" + ranks.timelineId + "), by label: ") +
                      list + madeSuffix(made);
    return map;
}

TrackMap mapTracksOnto(ds::Sequence& target, const TrackRanks& ranks, const std::string& trackId,
                       std::string& description, int& made) {
    TrackMap map;
    description.clear();
    made = 0;
    std::int32_t base = 0;
    for (const auto& entry : ranks.ranks)
        if (base == 0 || entry.second < base) base = entry.second;
    std::int32_t anchor = 0;
    const auto count = static_cast<std::int32_t>(target.tracks.size());
    for (std::int32_t i = 0; i < count; ++i)
        if (target.tracks[static_cast<std::size_t>(i)].id == trackId) anchor = count - i;
    if (anchor == 0 || base == 0) return map;
    Pending pending;
    for (const auto& [id, rank] : ranks.ranks) pending.emplace_back(rank, id);
    sortPending(pending);
    std::string list;
    for (const auto& [rank, id] : pending) {
        const std::int64_t wanted = static_cast<std::int64_t>(rank) + anchor - base;
        while (static_cast<std::int64_t>(target.tracks.size()) < wanted) trackOnTop(target, made);
        // A label below 1 names no track: such a source track is left out.
        if (wanted < 1) continue;
        const ds::Track& track = trackLabelled(target, static_cast<std::int32_t>(wanted));
        map[id] = track.id;
        noteMapped(list, rank, id, target, track);
    }
    description = "onto the track named: " + list + madeSuffix(made);
    return map;
}

}  // namespace quor
