// Retime, holds and the ripple after a clip's change of length.
#include "quor/edit/retime.h"

#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "quor/edit/primitives.h"

#include <algorithm>
#include <cmath>

namespace quor::edit {

namespace ds = dravkit::sequence;

namespace {

// Halves to even, as frame counts of a retime round.
std::int64_t nearestEven(double v) { return std::isfinite(v) ? static_cast<std::int64_t>(std::nearbyint(v)) : 0; }

}  // namespace

std::vector<std::string> linkedClips(const Sequence& sequence, const std::string& id) {
    std::vector<std::string> ids{id};
    const Item* item = sequence.findItem(id);
    if (!item || item->link.empty()) return ids;
    for (const auto& track : sequence.tracks)
        for (const auto& other : track.items)
            if (other.kind == ds::ItemKind::clip && other.id != id && other.link == item->link)
                ids.push_back(other.id);
    return ids;
}

std::vector<std::pair<std::string, std::string>> transitionsOverCut(const Sequence& sequence, std::int64_t frame,
                                                                   const IdSet& trackIds) {
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& track : sequence.tracks) {
        if (track.locked) continue;
        for (const auto& item : track.items) {
            if (item.kind != ds::ItemKind::fxregion || item.fx.transition.empty()) continue;
            if (!(item.start < frame && frame < endOf(item))) continue;
            const ds::Json* tracks = item.fx.transitionParams.find("tracks");
            bool taken = true;
            if (tracks && tracks->kind == ds::Json::Array && !tracks->elements.empty())
                taken = std::any_of(tracks->elements.begin(), tracks->elements.end(),
                                    [&](const ds::Json& e) { return trackIds.count(e.string()) > 0; });
            if (taken) found.emplace_back(track.id, item.id);
        }
    }
    return found;
}

std::int64_t rippleAfter(Sequence& sequence, std::int64_t frame, std::int64_t delta, const IdSet& touched,
                         const IdSet& skip, std::vector<std::string>& notes, const std::string& namingId) {
    if (delta == 0) return 0;
    std::int64_t room = kUnlimited;
    std::vector<std::pair<Track*, std::string>> movers;
    for (auto& track : sequence.tracks) {
        if (track.locked || (!touched.count(track.id) && !track.autoSelect)) continue;
        std::int64_t first = kUnlimited;
        bool any = false;
        for (const auto& item : track.items) {
            if (skip.count(item.id) || item.start < frame) continue;
            movers.emplace_back(&track, item.id);
            first = std::min(first, item.start);
            any = true;
        }
        if (!any) continue;
        std::int64_t lastEnd = -1;
        for (const auto& item : track.items)
            if (!skip.count(item.id) && item.start < frame && item.start <= first)
                lastEnd = std::max(lastEnd, endOf(item));
        // What stays overlapping the first mover leaves no room rather than less than none.
        room = std::min(room, std::max<std::int64_t>(0, first - std::max<std::int64_t>(lastEnd, 0)));
    }
    std::int64_t shift = delta;
    if (delta < 0 && -delta > room) {
        notes.push_back(dravkit::formatString(
            "%s: what comes after it moved back %lld frame(s), not %lld (what stays is in the way): a gap of %lld "
            "frame(s) left",
            namingId.c_str(), static_cast<long long>(room), static_cast<long long>(-delta),
            static_cast<long long>(-delta - room)));
        if (room == 0) return 0;
        shift = -room;
    }
    if (movers.empty()) return delta;
    for (auto& [track, id] : movers)
        if (Item* item = itemOnTrack(*track, id)) item->start += shift;
    Track* last = nullptr;
    for (auto& mover : movers)
        if (mover.first != last) sortItems(*(last = mover.first));
    return shift;
}

std::string retimeClips(Sequence& sequence, const std::vector<std::string>& ids, double speed,
                        std::optional<bool> reverse, std::optional<bool> keepPitch, RetimeReport& report) {
    if (!(speed > 0)) return "a speed above 0 %";
    IdSet taken;
    std::vector<std::vector<std::string>> groups;
    for (const std::string& id : ids) {
        if (taken.count(id)) continue;
        const Item* item = sequence.findItem(id);
        if (!item || item->kind != ds::ItemKind::clip) continue;
        std::vector<std::string> group;
        for (const std::string& member : linkedClips(sequence, id))
            if (taken.insert(member).second) group.push_back(member);
        groups.push_back(std::move(group));
    }
    if (groups.empty()) return "no clip to retime";
    for (const auto& group : groups)
        for (const std::string& member : group)
            if (const Track* track = sequence.trackOfItem(member); track && track->locked)
                return lockedText(sequence, *track);

    auto startOf = [&](const std::vector<std::string>& group) { return sequence.findItem(group.front())->start; };
    std::stable_sort(groups.begin(), groups.end(),
                     [&](const auto& a, const auto& b) { return startOf(a) > startOf(b); });

    for (const auto& group : groups) {
        const std::string& firstId = group.front();
        const Item* first = sequence.findItem(firstId);
        if (!(first->clip.speed > 0)) {
            report.notes.push_back(firstId + ": a hold has no speed: left as it is (Normal takes it out)");
            continue;
        }
        const std::int64_t oldEnd = endOf(*first);
        std::int64_t delta = 0;
        IdSet touched;
        for (const std::string& member : group) {
            Track* track = sequence.trackOfItem(member);
            Item* item = track ? itemOnTrack(*track, member) : nullptr;
            if (!item || !(item->clip.speed > 0)) continue;
            const Item old = *item;
            touched.insert(track->id);
            const bool newReverse = reverse.value_or(old.clip.reverse);
            const std::int64_t newDuration = std::max<std::int64_t>(
                1, nearestEven(static_cast<double>(old.duration) * old.clip.speed / speed));
            item->clip.speed = speed;
            item->clip.reverse = newReverse;
            if (keepPitch) item->clip.keepPitch = *keepPitch;
            std::int64_t firstFrame = 0, endFrame = 0;
            old.sourceSpan(firstFrame, endFrame);
            // The same media frames stay in use, read from the other end.
            if (newReverse != old.clip.reverse) item->clip.in = newReverse ? endFrame - 1 : firstFrame;
            item->duration = newDuration;
            for (auto& marker : item->markers) {
                const double t = old.sourceTimeAt(static_cast<double>(marker.frame + old.start));
                marker.frame = std::clamp<std::int64_t>(nearestEven(item->timelineFrameOf(t)) - item->start, 0,
                                                        newDuration - 1);
            }
            report.clips.push_back({member, old.start, old.duration, newDuration, old.clip.speed, speed,
                                    old.clip.reverse, newReverse, firstFrame, endFrame});
            if (member == firstId) delta = newDuration - old.duration;
        }
        if (delta == 0) continue;
        const auto transitions = transitionsOverCut(sequence, oldEnd, touched);
        IdSet skip(group.begin(), group.end());
        for (const auto& t : transitions) skip.insert(t.second);
        const std::int64_t shift = rippleAfter(sequence, oldEnd, delta, touched, skip, report.notes, firstId);
        for (const auto& [trackId, transitionId] : transitions) {
            Track* track = sequence.findTrack(trackId);
            Item* transition = track ? itemOnTrack(*track, transitionId) : nullptr;
            if (!transition) continue;
            // It follows the cut, not the ripple's shift.
            transition->start = std::max<std::int64_t>(0, transition->start + delta);
            report.notes.push_back(dravkit::formatString("%s: the transition %s moved %+lld frame(s) with its cut",
                                                         firstId.c_str(), transitionId.c_str(),
                                                         static_cast<long long>(delta)));
            sortItems(*track);
        }
        if (shift != 0)
            report.notes.push_back(dravkit::formatString("%s: what comes after it moved %+lld frame(s)",
                                                         firstId.c_str(), static_cast<long long>(shift)));
    }
    if (report.clips.empty()) return report.notes.empty() ? "no clip to retime" : report.notes.front();
    return "";
}

std::string insertHold(Sequence& sequence, const std::string& clipId, std::int64_t frame, std::int64_t length,
                       std::string* holdId, std::vector<std::string>* notes) {
    const Item* clip = sequence.findItem(clipId);
    if (!clip || clip->kind != ds::ItemKind::clip) return "no clip " + clipId;
    if (frame < clip->start || frame >= endOf(*clip)) return clipId + " is not under the playhead";
    if (length < 1) return "a hold of no frame";
    IdSet trackSet;
    std::vector<std::string> trackList;
    for (const std::string& id : linkedClips(sequence, clipId)) {
        const Track* track = sequence.trackOfItem(id);
        if (!track) continue;
        if (track->locked) return lockedText(sequence, *track);
        if (trackSet.insert(track->id).second) trackList.push_back(track->id);
    }
    const Item kept = *clip;
    const std::string trackId = sequence.trackOfItem(clipId)->id;
    if (frame > kept.start) splitItems(sequence, trackList, frame);
    std::vector<std::string> discarded;
    rippleAfter(sequence, frame, length, trackSet, IdSet{}, notes ? *notes : discarded, clipId);

    Item hold = kept;
    hold.id.clear();
    hold.start = frame;
    hold.duration = length;
    hold.link.clear();
    hold.markers.clear();
    hold.clip.in = kept.sourceFrameAt(frame);
    hold.clip.speed = 0;
    hold.clip.reverse = false;
    hold.clip.fadeIn = 0;
    hold.clip.fadeOut = 0;
    hold.clip.sound = false;
    std::string newId;
    if (std::string refusal = placeItem(sequence, trackId, std::move(hold), &newId); !refusal.empty()) return refusal;
    if (holdId) *holdId = newId;
    return "";
}

}  // namespace quor::edit
