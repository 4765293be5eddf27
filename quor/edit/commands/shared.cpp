// Texts and lookups that several edit commands share.

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "dravkit/sequence/keyframes.h"
#include "dravkit/sequence/records.h"
#include "quor/edit/commands/edit_commands.h"
#include "quor/app/quor_app.h"
#include "quor/document/timecode.h"

namespace quor {

using dravkit::sequence::Item;
using dravkit::sequence::ItemKind;
using dravkit::sequence::Sequence;
using dravkit::sequence::Track;

std::string joinList(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) {
        if (!out.empty()) out += ", ";
        out += t;
    }
    return out;
}

std::vector<std::string> linkedItemIds(const Sequence& sequence, const std::string& id) {
    std::vector<std::string> out;
    const Item* item = sequence.findItem(id);
    if (!item || item->link.empty()) return out;
    for (const Track& track : sequence.tracks)
        for (const Item& other : track.items)
            if (other.id != id && other.link == item->link) out.push_back(other.id);
    return out;
}

static std::string kindWord(const Item& item) {
    if (item.kind != ItemKind::clip) return dravkit::sequence::itemKindName(item.kind);
    if (!item.clip.timeline.empty()) return "timeline";
    return item.clip.picture ? "clip" : "sound";
}

std::string itemSummary(const Sequence& sequence, const Track& track, const Item& item) {
    std::string name = item.name;
    if (name.empty() && item.kind == ItemKind::clip) {
        const std::string& path = item.clip.source.path;
        const std::size_t slash = path.find_last_of('/');
        name = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    std::string out = item.id;
    if (!name.empty()) out += " " + name;
    return out + " (" + kindWord(item) + ", " + sequence.trackLabel(track) + ")";
}

std::string keyframeSummary(const Sequence& sequence, const Item& item) {
    if (item.kind != ItemKind::clip && item.kind != ItemKind::cadrell) return {};
    bool anyKey = false;
    for (const auto& channel : item.clip.keyframes) anyKey = anyKey || !channel.empty();
    if (!anyKey) return {};
    std::int64_t first = 0, last = 0;
    item.sourceSpan(first, last);
    const std::int64_t hi = std::max(first, last - 1);
    std::string out;
    for (int c = 0; c < 6; ++c) {
        const auto param = static_cast<dravkit::sequence::AnimParam>(c);
        for (const auto& key : item.clip.keyframes[c]) {
            if (key.frame < first || key.frame > hi) continue;
            if (!out.empty()) out += ", ";
            const auto frame = static_cast<std::int64_t>(std::llround(item.timelineFrameOf(double(key.frame))));
            out += std::string(dravkit::sequence::animParamName(param)) + " " +
                   formatTimecode(frame + sequence.startTimecode, sequence.rate);
        }
    }
    return out.empty() ? "none" : out;
}

std::string segmentSummary(const Item& item) {
    if (item.kind != ItemKind::title && item.kind != ItemKind::lottie) return {};
    const auto& c = item.clip;
    return dravkit::formatString("frames %lld-%lld of %lld", (long long)c.in, (long long)(c.in + item.duration - 1),
                                 (long long)(c.in + c.tail + item.duration));
}

std::vector<CutToTarget> cadrellCutToTargets(const Sequence& sequence, const Item& item) {
    std::vector<CutToTarget> out;
    const std::int64_t from = item.start, to = item.start + item.duration;
    auto overlaps = [&](const Item& x) { return x.start < to && x.start + x.duration > from; };
    for (const Track& track : sequence.tracks)
        for (const Item& x : track.items)
            if (x.kind == ItemKind::clip && !x.clip.picture && overlaps(x))
                out.push_back({sequence.trackTitle(track) + " \xC2\xB7 " + (x.name.empty() ? x.id : x.name), x.id,
                               true, false, false});
    const bool clipsFirst = !out.empty();
    bool firstTrack = true;
    for (const Track& track : sequence.tracks) {
        bool holds = false, under = false;
        for (const Item& x : track.items)
            if (x.kind == ItemKind::clip && x.clip.sound) {
                holds = true;
                under = under || overlaps(x);
            }
        if (!holds) continue;
        out.push_back({"The Mix of " + sequence.trackTitle(track), track.id, under, false, clipsFirst && firstTrack});
        firstTrack = false;
    }
    for (CutToTarget& t : out) t.current = t.reference == item.cadrell.audioRef;
    return out;
}

NewClipPlace trackForNewClip(const Sequence& sequence, const std::string& destination, std::int64_t start,
                             std::int64_t end) {
    NewClipPlace place;
    const auto& tracks = sequence.tracks;
    if (tracks.empty()) {
        place.note = " (made for it: no track)";
        return place;
    }
    auto hasItemsThere = [&](const Track& t) {
        for (const Item& x : t.items)
            if (x.start < end && x.start + x.duration > start) return true;
        return false;
    };
    auto whyNot = [&](const Track& t) -> std::string {
        if (t.locked) return " is locked";
        if (t.compound) return " is compound";
        if (hasItemsThere(t)) return " has items there";
        return {};
    };
    std::ptrdiff_t dest = -1, picture = -1;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].id == destination && dest < 0) dest = std::ptrdiff_t(i);
        if (picture < 0)
            for (const Item& x : tracks[i].items)
                if (x.kind == ItemKind::clip && x.clip.picture && x.start < end && x.start + x.duration > start) {
                    picture = std::ptrdiff_t(i);
                    break;
                }
    }
    auto freeFrom = [&](std::ptrdiff_t from) -> std::ptrdiff_t {
        for (std::ptrdiff_t i = from; i >= 0; --i)
            if (whyNot(tracks[std::size_t(i)]).empty()) return i;
        return -1;
    };
    if (picture >= 0 && (dest < 0 || dest >= picture)) {
        const std::string above = sequence.trackLabel(tracks[std::size_t(picture)]);
        const std::ptrdiff_t found = freeFrom(picture - 1);
        if (found >= 0) {
            place.trackId = tracks[std::size_t(found)].id;
            place.note = " (above " + above + "'s clips)";
        } else {
            place.index = std::size_t(picture);
            place.note = " (made for it above " + above + "'s clips)";
        }
        return place;
    }
    const std::ptrdiff_t from = dest >= 0 ? dest : std::ptrdiff_t(tracks.size()) - 1;
    const std::ptrdiff_t found = freeFrom(from);
    const std::string destText =
        dest >= 0 ? "the destination " + sequence.trackLabel(tracks[std::size_t(dest)]) + whyNot(tracks[std::size_t(dest)])
                  : std::string();
    if (found >= 0) {
        place.trackId = tracks[std::size_t(found)].id;
        if (found == dest)
            place.note = picture >= 0 ? " (the destination, above " +
                                            sequence.trackLabel(tracks[std::size_t(picture)]) + "'s clips)"
                                      : " (the destination)";
        else if (dest >= 0)
            place.note = " (" + destText + ")";
        return place;
    }
    place.index = dest >= 0 ? std::size_t(dest) : 0;
    place.note = dest >= 0 ? " (made for it: " + destText + ")" : " (made for it)";
    return place;
}

std::string QuorApp::clipMediaPath(const Item& item) const {
    if (item.kind != ItemKind::clip) return {};
    std::string folder = document.filePath;
    const std::size_t slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    const auto ref = resolvedMediaRef(folder, item.clip.source);
    return ref.path.empty() ? item.clip.source.relative : ref.path;
}

}  // namespace quor
