#include "quor/edit/songs.h"

#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "dravkit/sequence/rounding.h"

#include <algorithm>

namespace quor {

namespace ds = dravkit::sequence;

SongMap cadrellSongRefs(const ds::Sequence& sequence) {
    SongMap refs;
    for (const auto& track : sequence.tracks)
        for (const auto& item : track.items)
            if (item.kind == ds::ItemKind::cadrell) refs[item.id] = item.cadrell.audioRef;
    return refs;
}

}  // namespace quor

namespace quor::edit {

namespace ds = dravkit::sequence;
using ds::Json;

namespace {

bool holdsFrame(const Item& item, std::int64_t frame) { return item.start <= frame && frame < endOf(item); }

// The sound-only clip under the frame that covers most of the item.
const Item* soundUnder(const Sequence& sequence, const Item& q) {
    const Item* best = nullptr;
    std::int64_t most = 0;
    for (const auto& track : sequence.tracks)
        for (const auto& item : track.items) {
            if (item.kind != ds::ItemKind::clip || !item.enabled || item.clip.picture || !holdsFrame(item, q.start))
                continue;
            const std::int64_t covered = std::min(endOf(q), endOf(item)) - q.start;
            if (!best || covered > most) {
                best = &item;
                most = covered;
            }
        }
    return best;
}

}  // namespace

std::vector<std::string> followSongs(Sequence& sequence, const ItemPlaces& places, const SongMap& songsBefore,
                                     const SongMap& songsAfter) {
    std::vector<std::string> texts;
    const double fps = sequence.rate.den < 1 ? 25.0 : fpsOf(sequence);
    for (auto& track : sequence.tracks)
        for (auto& q : track.items) {
            if (q.kind != ds::ItemKind::cadrell) continue;
            auto place = places.find(q.id);
            const bool isNew = place == places.end();
            const bool moved = !isNew && place->second.duration == q.duration &&
                               !(place->second.track == track.id && place->second.start == q.start);
            const Item* song = sequence.findItem(q.cadrell.audioRef);
            bool songMoved = false, songGone = false;
            if (!song) {
                if (sequence.findTrack(q.cadrell.audioRef)) continue;  // the song is a track's mix
                songGone = true;
            } else if (auto sp = places.find(song->id); sp != places.end()) {
                songMoved = song->start != sp->second.start || song->clip.in != sp->second.in;
            }
            auto after = songsAfter.find(q.id);
            const std::string a = after == songsAfter.end() ? "" : after->second;
            auto before = songsBefore.find(q.id);
            const bool songChanged = before != songsBefore.end() && before->second != a;
            if (!(isNew || moved || songMoved || songChanged || songGone)) continue;

            const Item* g = a.empty() ? nullptr : sequence.findItem(a);
            if (!g && song && song->kind == ds::ItemKind::clip && holdsFrame(*song, q.start)) g = song;
            if (!g) g = soundUnder(sequence, q);

            const char* reason = isNew         ? "new"
                                 : moved       ? "moved"
                                 : songMoved   ? "its song moved"
                                 : song        ? "another beat grid's sound under it"
                                               : "its song gone";
            const std::string was =
                dravkit::formatString("%s from %.3f s", q.cadrell.audioRef.c_str(), q.cadrell.leadInSec);
            if (g) {
                const double seconds = static_cast<double>(g->clip.in - g->start + q.start) / fps;
                const double lead = static_cast<double>(ds::roundHalfAway(seconds * 1e9)) / 1e9;
                if (g->id == q.cadrell.audioRef && lead == q.cadrell.leadInSec) continue;
                const std::string gid = g->id;
                const Track* gTrack = sequence.trackOfItem(gid);
                q.cadrell.leadInSec = lead;
                q.cadrell.audioRef = gid;
                if (Json* audio = q.cadrell.settings.find("audio"))
                    if (Json* inSequence = audio->find("inSequence")) {
                        inSequence->set("track", Json::makeString(gTrack ? gTrack->id : ""));
                        inSequence->set("item", Json::makeString(gid));
                    }
                texts.push_back(dravkit::formatString(
                    "%s, %s at frame %lld, cuts to the song under it: %s from %.3f s (was %s)", q.id.c_str(), reason,
                    static_cast<long long>(q.start), gid.c_str(), lead, was.c_str()));
            } else if (isNew || moved || songMoved) {
                texts.push_back(dravkit::formatString("%s, %s at frame %lld, where no sound is: it cuts to its song as it was (%s)",
                                                      q.id.c_str(), reason, static_cast<long long>(q.start),
                                                      was.c_str()));
            }
        }
    return texts;
}

}  // namespace quor::edit
