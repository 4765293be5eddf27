#include "quor/timeline/snap/snapper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "dravkit/beats/beat_records.h"
#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "quor/beats/beat_grid.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/edit/common.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

constexpr double kReachPoints = 8;

uint64_t bitsOf(double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

struct Hash {
    uint64_t value = 0x14650fb0739d0383ull;
    void mix(uint64_t w) { value = (value ^ w) * 0x100000001b3ull; }
};

// Whatever the Auto Cadrell items' cut results are now, as one number.
uint64_t cadrellHash(const ds::Sequence& sequence, const CadrellItems* items) {
    Hash h;
    for (const ds::Track& track : sequence.tracks)
        for (const ds::Item& item : track.items) {
            if (item.kind != ds::ItemKind::cadrell) continue;
            const CadrellResult* r = items ? items->resultOf(item.id) : nullptr;
            h.mix(reinterpret_cast<uintptr_t>(r));
            h.mix(r ? uint64_t(r->state) : 9);
            h.mix(r ? r->clipSongStarts.size() : 0);
            h.mix(r ? reinterpret_cast<uintptr_t>(r->beatTrack.get()) : 0);
            if (!r) continue;
            h.mix(bitsOf(r->songStart));
            for (double s : r->clipSongStarts) h.mix(bitsOf(s));
        }
    return h.value;
}

std::string markName(const ds::Marker& marker, const std::string& owner) {
    if (!marker.name.empty()) return "mark \"" + marker.name + "\"";
    return owner.empty() ? "a mark" : "a mark of " + owner;
}

void appendSpacing(std::string& spacing, const std::string& text) {
    if (!spacing.empty()) spacing += "; ";
    spacing += text;
}

// The span of song time between frames lo and hi of a window, widened by a
// beat period each way; empty (1 to 0) when lo is past hi.
void songSpan(double lo, double hi, bool inWindow, double period, double& t0, double& t1) {
    if (!inWindow) {
        t0 = 1;
        t1 = 0;
        return;
    }
    if (lo > hi) std::swap(lo, hi);
    t0 = lo - period;
    t1 = hi + period;
}

}  // namespace

std::string describeGridSpacing(const std::vector<std::pair<std::string, double>>& entries) {
    std::string text;
    for (size_t i = 0; i < entries.size(); ++i)
        text += dravkit::formatString("%s%s %.1f%s", i == 0 ? "" : " and ", entries[i].first.c_str(), entries[i].second,
                          i == 0 ? " pt apart" : "");
    return text;
}

void Snapper::addGridTargets(const std::string& itemId, const BeatGrid& grid, const std::string& label, double t0,
                             double t1, double fps, double framesPerPoint, int64_t rangeFirst, int64_t rangeLast,
                             std::string& spacing, const std::function<bool(double, int64_t&)>& frameOf) {
    const int bar = grid.beatsPerBar > 1 ? grid.beatsPerBar : 1;
    const int every = gridEvery(grid);
    const int lines = gridSubdivisions(grid);
    const double period = averageBeatInterval(grid);
    const double pointsPerBeat = framesPerPoint > 0 && period > 0 ? period * fps / framesPerPoint : 0;
    const int lcm = bar && every ? std::lcm(bar, every) : 0;
    const bool plainBeats = every % bar != 0;

    std::vector<std::pair<std::string, double>> entries;
    entries.emplace_back(every > bar ? dravkit::formatString("downbeats (every %d beats)", every) : "downbeats",
                         lcm * pointsPerBeat);
    if (plainBeats)
        entries.emplace_back(every >= 2 ? dravkit::formatString("beats (every %d)", every) : "beats", every * pointsPerBeat);
    if (lines > 1) entries.emplace_back(dravkit::formatString("lines between beats (%d a beat)", lines), pointsPerBeat / lines);
    appendSpacing(spacing, itemId + "'s " + describeGridSpacing(entries));

    const int32_t labelIndex = int32_t(labels.size());
    labels.push_back(label);
    gridLines(grid, t0, t1, [&](const GridLine& line) {
        if (line.sub == 0 && !line.downbeat && !plainBeats) return;
        int64_t frame = 0;
        if (!frameOf(line.seconds, frame) || frame < rangeFirst || frame > rangeLast) return;
        Target t;
        t.frame = frame;
        t.kind = line.sub != 0 ? BeatLine : line.downbeat ? Downbeat : Beat;
        t.beatTime = line.seconds;
        t.number = double(line.sub) / lines + double(line.index + 1);
        t.label = labelIndex;
        targets.push_back(std::move(t));
    });
}

void Snapper::collect(const ds::Sequence& sequence, const CadrellItems* items, int64_t playheadFrame,
                      double framesPerPoint, const std::set<std::string>& excluded, bool withPlayhead, bool drop,
                      int64_t rangeFirst, int64_t rangeLast, int64_t changeCounter) {
    playhead = playheadFrame;
    includePlayhead = withPlayhead;

    CollectKey next;
    next.changeCounter = changeCounter;
    next.sequence = &sequence;
    next.excluded = excluded;
    next.framesPerPoint = framesPerPoint;
    next.rangeFirst = rangeFirst;
    next.rangeLast = rangeLast;
    next.dropMode = drop;
    next.cadrellHash = cadrellHash(sequence, items);
    if (changeCounter >= 0 && next == key) return;
    key = std::move(next);
    dropMode = drop;
    targets.clear();
    labels.clear();
    const double fps = edit::fpsOf(sequence);
    std::string spacing;

    const std::vector<BeatSpan> spans = BeatGrid::beatSpansOf(sequence, items, &excluded, true);

    for (const ds::Track& track : sequence.tracks)
        for (const ds::Item& item : track.items) {
            for (const ds::Marker& marker : item.markers) {
                Target t;
                t.frame = item.start + marker.frame;
                t.kind = Mark;
                t.name = markName(marker, item.id);
                targets.push_back(std::move(t));
            }
            if (excluded.count(item.id)) continue;

            const int64_t end = item.start + item.duration;
            const TargetKind edge = item.kind == ds::ItemKind::fxregion ? RegionEdge : ItemEdge;
            targets.push_back({item.start, edge, "the start of " + item.id});
            targets.push_back({end, edge, "the end of " + item.id});

            const int64_t lo = std::max(rangeFirst, item.start);
            const int64_t hi = std::min(rangeLast, end);

            if (item.kind == ds::ItemKind::clip && item.clip.sound) {
                const BeatGrid grid = BeatGrid::gridOf(sequence, item, items);
                const bool inSpans = std::any_of(spans.begin(), spans.end(), [&](const BeatSpan& s) {
                    return s.item && s.item->id == item.id;
                });
                if (!grid.hasBeats() || !inSpans) continue;
                double t0 = 0, t1 = 0;
                songSpan(item.sourceTimeAt(double(lo)) / fps, item.sourceTimeAt(double(hi)) / fps, lo <= hi,
                         averageBeatInterval(grid), t0, t1);
                addGridTargets(item.id, grid, " of " + item.id, t0, t1, fps, framesPerPoint, rangeFirst, rangeLast,
                               spacing, [&](double seconds, int64_t& frame) {
                                   const std::optional<int64_t> at = beatFrame(item, fps, seconds);
                                   if (!at) return false;
                                   frame = *at;
                                   return spansCover(spans, item, frame);
                               });
                continue;
            }

            if (item.kind != ds::ItemKind::cadrell || !items) continue;
            const CadrellResult* result = items->resultOf(item.id);
            if (!result || result->state != CadrellResult::kReady) continue;

            const int32_t labelIndex = int32_t(labels.size());
            labels.push_back(" of " + item.id);
            std::vector<Target> cuts;
            for (size_t i = 1; i < result->clipSongStarts.size(); ++i) {
                const int64_t frame =
                    item.start + std::llrint((result->clipSongStarts[i] - result->songStart) * fps);
                if (frame <= item.start || frame >= end) continue;
                Target t;
                t.frame = frame;
                t.kind = Cut;
                t.number = double(i);
                t.label = labelIndex;
                cuts.push_back(std::move(t));
            }
            if (!cuts.empty()) {
                const double seconds = double(item.duration) / fps / double(cuts.size() + 1);
                const double points = framesPerPoint > 0 && seconds > 0 ? seconds * fps / framesPerPoint : 0;
                appendSpacing(spacing, dravkit::formatString("%s's cuts %.1f pt apart on average", item.id.c_str(), points));
                for (Target& t : cuts)
                    if (t.frame >= rangeFirst && t.frame <= rangeLast) targets.push_back(std::move(t));
            }

            if (!result->beatTrack || result->beatTrack->beats.empty()) continue;
            const dravkit::TrackBeatResult& track = *result->beatTrack;
            BeatGrid grid;
            grid.beats = &track.beats;
            grid.bpm = track.bpm;
            grid.downbeatPhase = track.downbeatPhase;
            grid.beatsPerBar = track.beatsPerBar > 0 ? track.beatsPerBar : 4;
            if (const ds::Item* song = sequence.findItem(item.cadrell.audioRef);
                song && song->kind == ds::ItemKind::clip)
                grid.division = song->clip.beatDivision;
            double t0 = 0, t1 = 0;
            songSpan((double(lo) - double(item.start)) / fps + result->songStart,
                     (double(hi) - double(item.start)) / fps + result->songStart, lo <= hi,
                     averageBeatInterval(grid), t0, t1);
            addGridTargets(item.id, grid, "", t0, t1, fps, framesPerPoint, rangeFirst, rangeLast, spacing,
                           [&](double seconds, int64_t& frame) {
                               frame = item.start + std::llrint((seconds - result->songStart) * fps);
                               return frame >= item.start && frame <= end;
                           });
        }

    for (const ds::Marker& marker : sequence.markers) {
        Target t;
        t.frame = marker.frame;
        t.kind = Mark;
        t.name = markName(marker, "");
        targets.push_back(std::move(t));
    }
    std::stable_sort(targets.begin(), targets.end(),
                     [](const Target& a, const Target& b) { return a.frame < b.frame; });

    description = spacing.empty()
                      ? std::string()
                      : dravkit::formatString("at %.3f frames per point%s (every line and cut pulls within %.0f pt at any zoom, "
                                  "the nearest wins): ",
                                  framesPerPoint, drop ? ", the Make Cadrell drop" : "", kReachPoints) +
                            spacing;
}

bool Snapper::snap(const std::vector<int64_t>& moving, double framesPerPoint, Target& chosen, int64_t& offset,
                   int* index, int64_t skipDelta) const {
    const double reach = std::max(framesPerPoint, 1e-9) * kReachPoints;
    const int64_t window = int64_t(std::ceil(reach));
    double best = reach + 1e-9;
    const Target* pick = nullptr;
    Target playheadTarget{playhead, Playhead, "the playhead"};
    int64_t pickOffset = 0;
    int pickIndex = 0;

    auto consider = [&](const Target& t, int64_t m, int i) {
        const double d = std::fabs(double(t.frame - m));
        if (d > reach || (skipDelta != 0 && t.frame == m - skipDelta)) return;
        if (d < best || (pick && d == best && t.kind < pick->kind)) {
            pick = &t;
            pickOffset = t.frame - m;
            pickIndex = i;
            best = d;
        }
    };
    for (size_t i = 0; i < moving.size(); ++i) {
        const int64_t m = moving[i];
        auto it = std::lower_bound(targets.begin(), targets.end(), m - window,
                                   [](const Target& t, int64_t f) { return t.frame < f; });
        for (; it != targets.end() && double(it->frame - m) <= reach; ++it) consider(*it, m, int(i));
        if (includePlayhead) consider(playheadTarget, m, int(i));
    }
    if (!pick) return false;
    chosen = *pick;
    if (chosen.name.empty() && chosen.label >= 0 && size_t(chosen.label) < labels.size())
        chosen.name = dravkit::formatString("%s %g%s", chosen.kind == Cut ? "cut" : chosen.kind == Downbeat ? "downbeat" : "beat",
                                chosen.number, labels[chosen.label].c_str());
    offset = pickOffset;
    if (index) *index = pickIndex;
    return true;
}

bool Snapper::takeDescription(std::string& out) {
    std::string& slot = dropMode ? lastDropDescription : lastDescription;
    if (description == slot) return false;
    slot = description;
    out = description;
    return !description.empty();
}

std::string snapTimeText(int64_t frames, const ds::Rate& rate) {
    const double fps = rate.den >= 1 ? double(rate.num) / double(rate.den) : 25.0;
    const long long ms = std::llrint(double(frames) / std::max(fps, 1e-9) * 1000);
    return dravkit::formatString("%lld:%02lld.%03lld", ms / 60000, ms / 1000 - (ms / 60000) * 60, ms % 1000);
}

}  // namespace quor
