#include "quor/anim/follow.h"

#include <algorithm>
#include <set>

#include "dravkit/log.h"
#include "dravkit/sequence/rounding.h"
#include "quor/anim/describe.h"
#include "quor/anim/short_names.h"

namespace quor {

namespace {

using ds::Keyframe;

void appendMovesOfPlacedItems(const ds::Track& track, const edit::ItemPlaces& before, std::vector<KeyMove>& moves) {
    for (const Item& item : track.items) {
        auto it = before.find(item.id);
        if (it == before.end() || it->second.track != track.id) continue;
        const edit::ItemPlace& p = it->second;
        int64_t end = item.start + item.duration;
        int64_t oldEnd = p.start + p.duration;
        int64_t dS = item.start - p.start;
        int64_t dE = end - oldEnd;
        if (dS == 0 && dE == 0) continue;
        int64_t delta = 0;
        if (item.kind != ds::ItemKind::clip || ds::isRetimed(item.clip))
            delta = dS == dE ? dS : 0;
        else
            delta = dS - (item.clip.in - p.in);  // a trimmed head moves nothing
        if (delta == 0) continue;
        int64_t from = std::max(p.start, item.start - delta);
        int64_t to = std::max(from, std::min(end - delta, oldEnd));
        moves.push_back({item.id, from, to, delta, item.start, end});
    }
}

// A new item that is the tail cut off an item that stayed at its start.
void appendMovesOfCutPieces(const ds::Track& track, const edit::ItemPlaces& before, std::vector<KeyMove>& moves) {
    std::set<std::string> claimed;
    for (const Item& piece : track.items) {
        if (before.count(piece.id)) continue;
        for (const Item& q : track.items) {
            auto it = before.find(q.id);
            if (it == before.end() || it->second.track != track.id || claimed.count(q.id)) continue;
            const edit::ItemPlace& p = it->second;
            int64_t cut = q.start + q.duration;
            int64_t end = p.start + p.duration;
            if (q.kind != piece.kind || q.start != p.start || !(cut < end) || piece.duration != end - cut) continue;
            if (q.kind == ds::ItemKind::clip) {
                int64_t offset = ds::roundHalfAway(static_cast<double>(cut - q.start) * ds::signedSpeed(q.clip));
                if (q.clip.source.path != piece.clip.source.path || q.clip.timeline != piece.clip.timeline ||
                    p.in + offset != piece.clip.in)
                    continue;
            }
            claimed.insert(q.id);
            if (piece.start != cut)
                moves.push_back({piece.id, cut, end, piece.start - cut, piece.start, piece.start + piece.duration});
            break;
        }
    }
}

void appendText(std::string& to, const char* separator, const std::string& name, const std::string& text) {
    if (text.empty()) return;
    to += dravkit::formatString("%s%s %s", to.empty() ? "" : separator, name.c_str(), text.c_str());
}

}  // namespace

void followChannel(const std::vector<KeyMove>& moves, const Sequence& sequence, FollowLog& log,
                   std::vector<Keyframe>& keys, const std::string& channelName) {
    std::vector<Keyframe> staying, moved;
    std::string movedText, letGoText;
    for (const Keyframe& k : keys) {
        auto mover = std::find_if(moves.begin(), moves.end(),
                                  [&](const KeyMove& m) { return m.from <= k.frame && k.frame < m.to; });
        if (mover != moves.end()) {
            int64_t to = k.frame + mover->delta;
            movedText += dravkit::formatString("%s%lld -> %lld (%s -> %s)", movedText.empty() ? "" : ", ",
                                               static_cast<long long>(k.frame), static_cast<long long>(to),
                                               keyTimecode(sequence, k.frame).c_str(),
                                               keyTimecode(sequence, to).c_str());
            moved.push_back({to, k.value});
            continue;
        }
        bool covered = std::any_of(moves.begin(), moves.end(),
                                   [&](const KeyMove& m) { return m.newStart <= k.frame && k.frame < m.newEnd; });
        if (covered) {
            letGoText += dravkit::formatString("%s%lld (%s)", letGoText.empty() ? "" : ", ",
                                               static_cast<long long>(k.frame), keyTimecode(sequence, k.frame).c_str());
            continue;
        }
        staying.push_back(k);
    }
    if (movedText.empty() && letGoText.empty()) return;
    staying.insert(staying.end(), moved.begin(), moved.end());
    std::stable_sort(staying.begin(), staying.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.frame < b.frame; });
    // Of keys on one frame the last in that order stays: a moved key wins.
    std::vector<Keyframe> result;
    result.reserve(staying.size());
    for (const Keyframe& k : staying) {
        if (!result.empty() && result.back().frame == k.frame)
            result.back() = k;
        else
            result.push_back(k);
    }
    keys = std::move(result);
    appendText(log.moved, "; ", channelName, movedText);
    appendText(log.letGo, "; ", channelName, letGoText);
}

std::vector<std::string> keysFollowClips(Sequence& after, const edit::ItemPlaces& before) {
    std::vector<std::string> messages;
    for (ds::Track& track : after.tracks) {
        if (!hasKeys(track)) continue;
        std::vector<KeyMove> moves;
        appendMovesOfPlacedItems(track, before, moves);
        appendMovesOfCutPieces(track, before, moves);
        if (moves.empty()) continue;
        FollowLog log;
        for (auto& [key, keys] : track.keyframes) followChannel(moves, after, log, keys, outputKeyTitle(key));
        for (NativeEffect& effect : track.nativeEffects)
            for (auto& [key, keys] : effect.keyframes) followChannel(moves, after, log, keys, effect.uid + "." + key);
        if (log.moved.empty() && log.letGo.empty()) continue;
        std::string list;
        for (const KeyMove& m : moves)
            list += dravkit::formatString("%s%s %+lld frame(s)", list.empty() ? "" : ", ", m.itemId.c_str(),
                                          static_cast<long long>(m.delta));
        messages.push_back(dravkit::formatString(
            "%s's keyframes follow its clips (%s): %s%s%s", after.trackLabel(track).c_str(), list.c_str(),
            log.moved.empty() ? "none moved" : log.moved.c_str(),
            log.letGo.empty() ? "" : "; under their new places, let go: ", log.letGo.c_str()));
    }
    return messages;
}

bool anyKeys(const KeyframeMap& map) {
    return std::any_of(map.begin(), map.end(), [](const auto& entry) { return !entry.second.empty(); });
}

bool hasKeys(const ds::Track& track) {
    if (anyKeys(track.keyframes)) return true;
    return std::any_of(track.nativeEffects.begin(), track.nativeEffects.end(),
                       [](const NativeEffect& e) { return anyKeys(e.keyframes); });
}

bool hasTrackKeys(const Sequence& sequence) {
    return std::any_of(sequence.tracks.begin(), sequence.tracks.end(),
                       [](const ds::Track& t) { return hasKeys(t); });
}

}  // namespace quor
