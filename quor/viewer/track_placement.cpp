#include "quor/viewer/track_placement.h"

#include <algorithm>

#include "quor/edit/common.h"
#include "quor/effects/transition_params.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

bool overlaps(const ds::Item& item, std::int64_t from, std::int64_t to) {
    return item.start < to && from < item.start + item.duration;
}

bool busyOver(const ds::Track& track, std::int64_t from, std::int64_t to) {
    return std::any_of(track.items.begin(), track.items.end(),
                       [&](const ds::Item& item) { return overlaps(item, from, to); });
}

// The place of the last track with the id, or -1.
std::ptrdiff_t lastTrackWith(const ds::Sequence& sequence, const std::string& id) {
    for (std::ptrdiff_t i = std::ptrdiff_t(sequence.tracks.size()) - 1; i >= 0; --i)
        if (sequence.tracks[std::size_t(i)].id == id) return i;
    return -1;
}

std::string freeTrackFrom(const ds::Sequence& sequence, std::ptrdiff_t first, std::int64_t from, std::int64_t to) {
    for (std::ptrdiff_t i = first; i >= 0; --i) {
        const ds::Track& track = sequence.tracks[std::size_t(i)];
        if (!track.locked && !track.compound && !busyOver(track, from, to)) return track.id;
    }
    return {};
}

}  // namespace

ds::Track& addTrackAt(ds::Sequence& sequence, std::size_t at) {
    ds::Track track;
    track.id = sequence.newTrackId();
    at = std::min(at, sequence.tracks.size());
    return *sequence.tracks.insert(sequence.tracks.begin() + std::ptrdiff_t(at), std::move(track));
}

bool trackShowsPictures(const ds::Track& track) {
    return std::any_of(track.items.begin(), track.items.end(), [](const ds::Item& item) {
        switch (item.kind) {
        case ds::ItemKind::clip: return item.clip.picture;
        case ds::ItemKind::cadrell:
        case ds::ItemKind::title:
        case ds::ItemKind::lottie:
        case ds::ItemKind::generate: return true;
        default: return false;
        }
    });
}

bool trackHoldsSoundsAlone(const ds::Track& track) {
    return !track.items.empty() && std::all_of(track.items.begin(), track.items.end(), [](const ds::Item& item) {
               return item.kind == ds::ItemKind::clip && !item.clip.picture;
           });
}

// The destination's place, or the answer when the destination is not found
// or takes the edit itself.
std::ptrdiff_t destinationPlace(const ds::Sequence& sequence, const std::string& destination,
                                bool (*refuses)(const ds::Track&), EditTarget& answer) {
    const std::ptrdiff_t at = lastTrackWith(sequence, destination);
    if (at < 0) answer = {"", 0, " (made for it: no track)"};
    else if (!refuses(sequence.tracks[std::size_t(at)])) answer = {destination, 0, " (the destination)"};
    else return at;
    return -1;
}

EditTarget pictureTargetTrack(const ds::Sequence& sequence, const std::string& destination) {
    EditTarget answer;
    const std::ptrdiff_t at = destinationPlace(sequence, destination, trackHoldsSoundsAlone, answer);
    if (at < 0) return answer;
    const ds::Track& dest = sequence.tracks[std::size_t(at)];
    const std::string L = sequence.trackLabel(dest);
    for (std::ptrdiff_t i = at - 1; i >= 0; --i) {
        const ds::Track& track = sequence.tracks[std::size_t(i)];
        if (track.locked) continue;
        if (!trackHoldsSoundsAlone(track)) return {track.id, 0, " (above " + L + ": it holds sounds alone)"};
    }
    return {"", 0, " (made for it at the top: " + L + " holds sounds alone, so does every unlocked track above it)"};
}

EditTarget soundTargetTrack(const ds::Sequence& sequence, const std::string& destination) {
    EditTarget answer;
    const std::ptrdiff_t at = destinationPlace(sequence, destination, trackShowsPictures, answer);
    if (at < 0) return answer;
    const ds::Track& dest = sequence.tracks[std::size_t(at)];
    const std::string L = sequence.trackLabel(dest);
    for (std::size_t i = std::size_t(at) + 1; i < sequence.tracks.size(); ++i) {
        const ds::Track& track = sequence.tracks[i];
        if (track.locked || trackShowsPictures(track)) continue;
        return {track.id, 0, " (below " + L + ": it shows pictures)"};
    }
    return {"", sequence.tracks.size(),
            " (made for it at the bottom: the destination shows pictures, so does every unlocked track below it)"};
}

std::string placeOnTopTrack(ds::Sequence& sequence, std::int64_t at, std::int64_t count) {
    if (sequence.tracks.empty()) return addTrackAt(sequence, 0).id;
    std::ptrdiff_t topmost = -1;
    for (std::size_t i = 0; i < sequence.tracks.size() && topmost < 0; ++i)
        if (busyOver(sequence.tracks[i], at, at + count)) topmost = std::ptrdiff_t(i);
    if (topmost < 0) return sequence.tracks.back().id;
    if (topmost == 0) return addTrackAt(sequence, 0).id;
    return sequence.tracks[std::size_t(topmost - 1)].id;
}

std::string freeTrackAtOrAbove(const ds::Sequence& sequence, const std::string& trackId, std::int64_t from,
                               std::int64_t to) {
    const std::ptrdiff_t at = lastTrackWith(sequence, trackId);
    return at < 0 ? std::string() : freeTrackFrom(sequence, at, from, to);
}

std::string freeTrackAbove(const ds::Sequence& sequence, const std::string& trackId, std::int64_t from,
                           std::int64_t to) {
    const std::ptrdiff_t at = lastTrackWith(sequence, trackId);
    return at < 0 ? std::string() : freeTrackFrom(sequence, at - 1, from, to);
}

bool inTransitionScope(const std::string& scope, const ds::Item& item) {
    const bool sound = item.kind == ds::ItemKind::clip && item.clip.sound;
    const bool picture = item.kind == ds::ItemKind::clip ? item.clip.picture
                                                         : item.kind != ds::ItemKind::subtitle &&
                                                               item.kind != ds::ItemKind::fxregion;
    if (scope == "sound") return sound;
    if (scope == "picture") return picture;
    return sound || picture;
}

bool setTransitionValue(ds::Sequence& sequence, const std::string& itemId, const std::string& key,
                        const std::string& value) {
    ds::Item* item = sequence.findItem(itemId);
    if (!item) return false;
    if (key == "kind") {
        item->fx.transition = value;
        return true;
    }
    TransitionSettings settings = readTransitionParams(item->fx.transitionParams);
    if (key == "curve") settings.curve = value;
    else if (key == "color") settings.color = value;
    else if (key == "scope") settings.scope = value;
    item->fx.transitionParams = writeTransitionParams(settings);
    return true;
}

void makeTransitionItem(ds::Sequence& sequence, const std::string& trackId, const std::string& aboveTrackId,
                        std::string& newTrackId, std::string& newItemId, std::int64_t from, std::int64_t to,
                        const std::string& kind, const ds::Json& params) {
    std::string target = trackId;
    if (target.empty()) {
        std::size_t at = sequence.tracks.size();
        for (std::size_t i = 0; i < sequence.tracks.size(); ++i)
            if (sequence.tracks[i].id == aboveTrackId) {
                at = i;
                break;
            }
        target = addTrackAt(sequence, at).id;
        newTrackId = target;
    }
    ds::Track* track = sequence.findTrack(target);
    if (!track) return;
    ds::Item item;
    item.id = sequence.newItemId();
    item.kind = ds::ItemKind::fxregion;
    item.start = from;
    item.duration = to - from;
    item.fx.transition = kind;
    item.fx.transitionParams = params;
    newItemId = item.id;
    edit::appendSorted(*track, std::move(item));
}

}  // namespace quor
