#include "quor/beats/grid_sounds.h"

#include <algorithm>

#include "dravkit/beats/beat_records.h"
#include "dravkit/log.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/edit/followers.h"

namespace quor {

namespace ds = dravkit::sequence;

SongMap gridSoundsUnderCadrellItems(const ds::Sequence& sequence, const CadrellItems* items) {
    SongMap under;
    if (!edit::hasCadrellItem(sequence)) return under;
    const std::vector<BeatSpan> spans = BeatGrid::beatSpansOf(sequence, items, nullptr, true);
    std::vector<const BeatSpan*> top;  // by start
    for (const BeatSpan& span : spans)
        if (span.layer == 0) top.push_back(&span);
    for (const ds::Track& track : sequence.tracks)
        for (const ds::Item& item : track.items) {
            if (item.kind != ds::ItemKind::cadrell) continue;
            const int64_t s = item.start;
            const std::string& song = item.cadrell.audioRef;
            const bool overOwnSong = std::any_of(spans.begin(), spans.end(), [&](const BeatSpan& span) {
                return span.item->id == song && span.start <= s && s < span.end;
            });
            std::string& entry = under[item.id];
            if (overOwnSong) {
                entry = song;
                continue;
            }
            auto it = std::upper_bound(top.begin(), top.end(), s,
                                       [](int64_t f, const BeatSpan* span) { return f < span->start; });
            entry = it != top.begin() && s < (*std::prev(it))->end ? (*std::prev(it))->item->id : std::string();
        }
    return under;
}

std::string keepCadrellBeats(ds::Sequence& sequence, const SongMap& songsBefore, const CadrellItems* items) {
    std::string text;
    if (!items) return text;
    const SongMap songsNow = cadrellSongRefs(sequence);
    auto pointedAt = [&](const std::string& song) {
        return std::any_of(songsNow.begin(), songsNow.end(), [&](const auto& entry) { return entry.second == song; });
    };
    for (const auto& [itemId, songId] : songsBefore) {
        if (auto now = songsNow.find(itemId); now != songsNow.end() && now->second == songId) continue;
        ds::Item* song = sequence.findItem(songId);
        if (!song || song->kind != ds::ItemKind::clip || !beatsEmpty(song->clip.beats) || pointedAt(songId)) continue;
        const CadrellResult* result = items->resultOf(itemId);
        if (!result || !result->beatTrack || result->beatTrack->beats.empty() || !(result->songLength > 0) ||
            !sameFileName(song->clip.source.path, result->songPath))
            continue;
        song->clip.beats = beatsFromTrack(*result->beatTrack, 0, result->songLength, 0);
        text += dravkit::formatString("%s%s keeps the beats it had from Cadrell item %s as its own (%s)",
                                      text.empty() ? "" : "; ", songId.c_str(), itemId.c_str(),
                                      beatGridSummary(song->clip.beats).c_str());
    }
    return text;
}

void fillBeatFollowers(edit::FollowerHost& host, const CadrellItems* items) {
    host.soundUnderCadrellItems = [items](const ds::Sequence& sequence) {
        return gridSoundsUnderCadrellItems(sequence, items);
    };
    host.keepBeatsOfFormerSongs = [items](ds::Sequence& sequence, const SongMap& songsBefore) {
        return keepCadrellBeats(sequence, songsBefore, items);
    };
}

}  // namespace quor
