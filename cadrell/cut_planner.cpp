#include "cadrell/cut_planner.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "cadrell/beat_clock.h"
#include "cadrell/clip_count.h"
#include "dravkit/beats/beat_records.h"

namespace cadrell {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A count held to int; beat numbers only leave its range on absurd tempos.
int toInt(double x) {
    if (!(x > double(std::numeric_limits<int>::min()))) return std::numeric_limits<int>::min();
    if (!(x < double(std::numeric_limits<int>::max()))) return std::numeric_limits<int>::max();
    return int(x);
}

int wholeBeat(double position) { return toInt(std::floor(position + 1e-9)); }

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int barOf(const dravkit::TrackBeatResult& r, int beat) {
    return toInt(double(floorDiv(std::int64_t(beat) - r.downbeatPhase, barBeats(r)) + 1));
}

void fillFrame(Cut& c, double fps) {
    c.frame = secondsToFrames(c.sec, fps);
    c.timecode = timecodeText(c.frame, fps);
}

Cut cutAt(const dravkit::TrackBeatResult& r, double fps, double sec, double position, bool fixed, bool anchor,
          PlanDetail detail) {
    Cut c;
    c.sec = sec;
    c.beatPos = position;
    c.beat = wholeBeat(position);
    const std::int64_t bpb = barBeats(r), fromPhase = std::int64_t(c.beat) - r.downbeatPhase;
    c.bar = barOf(r, c.beat);
    c.beatInBar = int(fromPhase - floorDiv(fromPhase, bpb) * bpb);
    if (detail == PlanDetail::full) fillFrame(c, fps);
    c.fixed = fixed;
    c.anchor = anchor;
    return c;
}

CutPlan emptyPlan(const CutSettings& s) {
    CutPlan plan;
    plan.pattern = s.pattern;
    plan.n = s.n;
    plan.fps = s.fps;
    plan.range = s.range;
    return plan;
}

std::vector<Cut> patternCutsOf(const dravkit::TrackBeatResult& beats, const CutSettings& s, PlanDetail detail);
void buildClips(const dravkit::TrackBeatResult& beats, const CutSettings& s, const std::vector<Cut>& cuts,
                CutPattern lastPattern, CutPlan& plan, PlanDetail detail);
CutPlan planSpans(const dravkit::TrackBeatResult& beats, const Regions& regions, const CutSettings& s,
                  std::vector<Cut>* cutsOut, bool checkRegions, PlanDetail detail);

CutPlan planOfCuts(const dravkit::TrackBeatResult& r, const CutSettings& s, const std::vector<Cut>& cuts,
                   PlanDetail detail) {
    CutPlan plan = emptyPlan(s);
    if (!r.beats.empty()) buildClips(r, s, cuts, s.pattern, plan, detail);
    return plan;
}

bool usesRange(const CutSettings& s) { return s.pattern == CutPattern::range && s.range.mode != RangeMode::none; }

// Whether a region of this pattern starts at a bar line rather than at its
// own start.
bool startsOnBars(const dravkit::TrackBeatResult& r, const CutSettings& s) {
    switch (s.pattern) {
    case CutPattern::bars:
    case CutPattern::downbeats: return true;
    case CutPattern::beats: return s.n >= barBeats(r);
    case CutPattern::range: {
        if (s.range.mode == RangeMode::none) return false;
        const std::vector<double> allowed = allowedAtSongTempo(r, s.range);
        return !allowed.empty() && allowed.back() >= barBeats(r) - 1e-9;
    }
    }
    return false;
}

struct Span {
    double start = 0;
    double end = 0;
    int region = -1;  // -1: no region covers it
};

// Takes out the automatic cuts in [from - 0.001, to - 1e-9), noting each.
void removeCutsIn(std::vector<Cut>& cuts, double from, double to, std::vector<double>& removed) {
    std::erase_if(cuts, [&](const Cut& c) {
        const bool inside = !c.fixed && c.sec >= from - 0.001 && c.sec < to - 1e-9;
        if (inside) removed.push_back(c.sec);
        return inside;
    });
}

}  // namespace

void checkCutSettings(const dravkit::TrackBeatResult& beats, const CutSettings& s) {
    if (s.n <= 0) throw std::invalid_argument("cut pattern: n must be >= 1");
    frameRateOf(s.fps);
    if (!std::isfinite(s.offsetSec)) throw std::invalid_argument("cut offset must be finite");
    const std::string count = std::to_string(beats.beats.size());
    if (!s.includeBeats.empty() && s.includeBeats.size() != beats.beats.size())
        throw std::invalid_argument("cut include list: " + std::to_string(s.includeBeats.size()) + " flags for " +
                                    count + " beats");
    if (!s.beatOffsetsSec.empty()) {
        if (s.beatOffsetsSec.size() != beats.beats.size())
            throw std::invalid_argument("cut beat offsets: " + std::to_string(s.beatOffsetsSec.size()) +
                                        " values for " + count + " beats");
        for (double v : s.beatOffsetsSec)
            if (!std::isfinite(v)) throw std::invalid_argument("cut beat offsets must be finite");
    }
    if (s.pattern == CutPattern::range) s.range.check();
}

void copyPatternFields(CutSettings& to, const CutSettings& from) {
    to.pattern = from.pattern;
    to.n = from.n;
    to.range = from.range;
}

CutSettings regionSettings(const CutSettings& settings, const Region& region) {
    CutSettings s = settings;
    copyPatternFields(s, region.settings);
    return s;
}

double regionEnd(const Regions& regions, const dravkit::TrackBeatResult& beats, std::size_t index) {
    return Regions::endOf(regions, int(index), songEnd(beats));
}

double patternOrigin(const dravkit::TrackBeatResult& beats, const CutSettings& s) {
    if (std::isfinite(s.originBeat)) return s.originBeat;
    const int bpb = barBeats(beats);
    const double phase = std::isfinite(s.phaseBeat) ? std::round(s.phaseBeat)
                                                    : double((beats.downbeatPhase % bpb + bpb) % bpb);
    return phase + s.startOffsetBeats;
}

bool isPatternBeat(const dravkit::TrackBeatResult& beats, const CutSettings& s, std::int64_t i) {
    if (s.pattern == CutPattern::range) return false;
    const double step = double(patternCycleBeats(beats, s));
    double rest = std::fmod(double(i) - std::round(patternOrigin(beats, s)), step);
    if (rest < 0) rest += step;
    return rest == 0;
}

RegionSnap snapRegionStart(const dravkit::TrackBeatResult& beats, const CutSettings& s, double sec) {
    RegionSnap snap;
    if (beats.beats.empty()) return snap;
    const int bpb = barBeats(beats);
    const double xb = beatAt(beats, sec);
    double phase;
    if (std::isfinite(s.phaseBeat)) {
        phase = std::round(s.phaseBeat);
    } else {  // the first downbeat at or after the start
        const double d = double((beats.downbeatPhase % bpb + bpb) % bpb), g = sec <= 0 ? 0 : xb;
        phase = std::ceil((g - d) / bpb - 1e-9) * bpb + d;
    }
    const double cycle = double(patternCycleBeats(beats, s));
    double c = nearBySteps(phase + s.startOffsetBeats, xb, cycle);
    while (c - cycle >= xb - 1e-9) c -= cycle;
    while (c < xb - 1e-9) c += cycle;
    snap.position = c;
    snap.time = timeOfBeat(beats, c);
    snap.phase = phase;
    snap.phaseTime = timeOfBeat(beats, phase);
    return snap;
}

Cut makeFixedCut(const dravkit::TrackBeatResult& beats, const CutSettings& s, double sec, bool fixed, bool anchor) {
    return cutAt(beats, s.fps, sec, beatAt(beats, sec), fixed, anchor, PlanDetail::full);
}

std::vector<Cut> patternCuts(const dravkit::TrackBeatResult& beats, const CutSettings& s) {
    return patternCutsOf(beats, s, PlanDetail::full);
}

namespace {

std::vector<Cut> patternCutsOf(const dravkit::TrackBeatResult& beats, const CutSettings& s, PlanDetail detail) {
    checkCutSettings(beats, s);
    std::vector<Cut> cuts;
    if (beats.beats.empty()) return cuts;
    const double end = songEnd(beats), spb = secondsPerBeat(beats), first = beats.beats.front();
    const std::size_t count = beats.beats.size();
    const auto add = [&](double time, double position) {
        if (std::fabs(time) <= 1e-9) time = 0;
        if (!(time >= 0 && time <= end)) return;
        cuts.push_back(cutAt(beats, s.fps, time, position, false, false, detail));
    };
    const auto included = [&](std::size_t i) { return s.includeBeats.empty() || s.includeBeats[i]; };
    const auto beatOffset = [&](std::size_t i) { return s.beatOffsetsSec.empty() ? 0.0 : s.beatOffsetsSec[i]; };
    const double origin = patternOrigin(beats, s);

    if (s.pattern == CutPattern::range) {
        for (double d : rangeBeatPositions(beats, s.range, origin)) {
            const double e = std::floor(d + 1e-9);
            double position = d, extra = 0;
            if (d - e <= 1e-9 && e >= 0 && e < double(count)) {  // on a detected beat
                const auto i = std::size_t(e);
                if (!included(i)) continue;
                position = e;
                extra = beatOffset(i);
            }
            add(timeOfBeat(beats, d) + s.offsetSec + extra, position);
        }
        return cuts;
    }

    if (std::fabs(origin - std::round(origin)) <= 1e-9) {
        // The beats before the first one go on at the seconds per beat.
        if (first > 0)
            for (auto i = -std::int64_t(std::floor(first / spb + 1e-9)); i <= -1; ++i)
                if (isPatternBeat(beats, s, i)) add(double(i) * spb + first + s.offsetSec, double(i));
        for (std::size_t i = 0; i < count; ++i)
            if (isPatternBeat(beats, s, std::int64_t(i)) && included(i))
                add(beats.beats[i] + s.offsetSec + beatOffset(i), double(i));
        return cuts;
    }

    // A fractional origin (the stretch after an anchor): whole steps from it.
    const double step = double(patternCycleBeats(beats, s));
    const double low = first > 0 ? -first / spb : 0.0, last = songEndBeat(beats);
    double o = nearBySteps(origin, low, step);
    while (o - step >= low - 1e-9) o -= step;
    for (; o < last + 1e-9; o += step) add(timeOfBeat(beats, o) + s.offsetSec, o);
    return cuts;
}

}  // namespace

CutPlan planCuts(const dravkit::TrackBeatResult& beats, const CutSettings& s) {
    return planCuts(beats, s, PlanDetail::full);
}

CutPlan planCuts(const dravkit::TrackBeatResult& beats, const CutSettings& s, PlanDetail detail) {
    checkCutSettings(beats, s);
    if (s.forcedCuts.empty() && s.suppressedCuts.empty())
        return planOfCuts(beats, s, patternCutsOf(beats, s, detail), detail);
    Regions whole;
    whole.push_back(Region{0, s, kNaN});
    // The one region is ours: on a song of no length it ends where it
    // starts, which is no fault of the caller's.
    return planSpans(beats, whole, s, nullptr, false, detail);
}

void buildPlanClips(const dravkit::TrackBeatResult& beats, const CutSettings& s, const std::vector<Cut>& cuts,
                    CutPattern lastPattern, CutPlan& plan) {
    buildClips(beats, s, cuts, lastPattern, plan, PlanDetail::full);
}

namespace {

void buildClips(const dravkit::TrackBeatResult& beats, const CutSettings& s, const std::vector<Cut>& cuts,
                CutPattern lastPattern, CutPlan& plan, PlanDetail detail) {
    const double end = songEnd(beats);
    if (!(end > 0) || beats.beats.empty()) return;
    const double spb = secondsPerBeat(beats);
    const int bpb = barBeats(beats);

    double firstOffset = 0;
    for (const Cut& c : cuts) {
        if (c.beat < 0) continue;
        if (c.beat == 0 && c.beatPos == 0 && !s.beatOffsetsSec.empty()) firstOffset = s.beatOffsetsSec[0];
        break;
    }
    const double grid = std::clamp(s.offsetSec + beats.beats.front() + firstOffset, 0.0, end);

    struct Boundary {
        double time, position;
        bool fixed, anchor;
    };
    std::vector<Boundary> bounds{{0, grid > 0 ? -grid / spb : 0.0, false, false}};
    for (const Cut& c : cuts)
        if (c.sec > bounds.back().time && c.sec < end) bounds.push_back({c.sec, c.beatPos, c.fixed, c.anchor});
    // No sliver of less than half a beat before the first cut or after the last.
    const double half = beats.bpm > 0 ? 30 / beats.bpm : 0.0;
    if (grid > 0 && bounds.size() >= 2 && bounds[1].time < half && !bounds[1].fixed) bounds.erase(bounds.begin() + 1);
    if (bounds.size() >= 2 && end - bounds.back().time < half && !bounds.back().fixed) bounds.pop_back();
    double endPosition = lastPattern == CutPattern::range ? songEndBeat(beats) : double(beats.beats.size());
    // A cut past the beat after the last (an anchor's pattern or a forced cut
    // in a long ending) would give the last clip a negative beat count: it
    // then counts to the song's end.
    if (endPosition < bounds.back().position) endPosition = std::max(songEndBeat(beats), bounds.back().position);
    bounds.push_back({end, endPosition, false, false});

    plan.clips.clear();
    plan.clips.reserve(bounds.size() - 1);
    plan.leadInCount = 0;
    double total = 0;
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        const Boundary& a = bounds[k];
        const Boundary& b = bounds[k + 1];
        PlanClip clip;
        clip.index = int(k + 1);
        clip.startSec = a.time;
        clip.endSec = b.time;
        clip.lengthSec = b.time - a.time;
        clip.startBeatPos = a.position;
        clip.startBeat = wholeBeat(a.position);
        clip.beats = toInt(std::ceil(b.position - 1e-9) - std::ceil(a.position - 1e-9));
        clip.bar = barOf(beats, clip.startBeat);
        clip.bars = clip.beats / bpb;
        if (detail == PlanDetail::full) {
            clip.startFrame = secondsToFrames(a.time, s.fps);
            clip.lengthFrames = secondsToFrames(b.time, s.fps) - clip.startFrame;
            clip.startTimecode = timecodeText(clip.startFrame, s.fps);
            clip.lengthTimecode = timecodeText(clip.lengthFrames, s.fps);
            clip.loudnessDb = loudnessDb(beats, a.time, b.time);
        }
        clip.leadIn = a.time < grid - 1e-9;
        clip.fixedStart = a.fixed;
        clip.anchorStart = a.anchor;
        if (clip.leadIn) ++plan.leadInCount;
        total += clip.lengthSec;
        plan.minLengthSec = k == 0 ? clip.lengthSec : std::min(plan.minLengthSec, clip.lengthSec);
        plan.maxLengthSec = k == 0 ? clip.lengthSec : std::max(plan.maxLengthSec, clip.lengthSec);
        plan.clips.push_back(std::move(clip));
    }
    plan.gridStartSec = grid;
    plan.clipCount = int(plan.clips.size());
    plan.meanLengthSec = total / double(plan.clips.size());
}

}  // namespace

CutPlan planRegions(const dravkit::TrackBeatResult& beats, const Regions& regions, const CutSettings& s,
                    std::vector<Cut>* cutsOut) {
    const bool noUserCuts = s.forcedCuts.empty() && s.suppressedCuts.empty();
    if (regions.size() == 1 && regions[0].startSec <= 1e-9 && regionEnd(regions, beats, 0) >= songEnd(beats) - 1e-9 &&
        noUserCuts) {
        const CutSettings r = regionSettings(s, regions[0]);
        std::vector<Cut> cuts = patternCuts(beats, r);
        CutPlan plan = planOfCuts(beats, r, cuts, PlanDetail::full);
        if (cutsOut) *cutsOut = std::move(cuts);
        return plan;
    }
    return planSpans(beats, regions, s, cutsOut, true, PlanDetail::full);
}

namespace {

CutPlan planSpans(const dravkit::TrackBeatResult& beats, const Regions& regions, const CutSettings& s,
                  std::vector<Cut>* cutsOut, bool checkRegions, PlanDetail detail) {
    const double end = songEnd(beats);
    // Every check before anything is planned.
    for (std::size_t i = 1; checkRegions && i < regions.size(); ++i)
        if (!(regions[i].startSec > regions[i - 1].startSec))
            throw std::invalid_argument("regions: their starts must increase");
    for (std::size_t i = 0; checkRegions && i < regions.size(); ++i)
        if (!(regionEnd(regions, beats, i) > regions[i].startSec))
            throw std::invalid_argument("regions: each must end after its start");
    for (const Region& region : regions) checkCutSettings(beats, regionSettings(s, region));
    // Without regions the settings' own frame rate, offsets and lists still
    // make the plan.
    if (regions.empty()) checkCutSettings(beats, s);
    for (const ForcedCut& f : s.forcedCuts)
        if (!std::isfinite(f.sec)) throw std::invalid_argument("forced cuts must be finite");

    const CutSettings base = regions.empty() ? s : regionSettings(s, regions[0]);
    CutPlan plan = emptyPlan(base);
    if (beats.beats.empty()) {
        if (cutsOut) cutsOut->clear();
        return plan;
    }
    const double spb = secondsPerBeat(beats);

    std::vector<double> anchors;
    for (const ForcedCut& f : s.forcedCuts)
        if (f.anchor && f.sec > 0 && f.sec < end) anchors.push_back(f.sec);
    std::sort(anchors.begin(), anchors.end());

    std::vector<Span> spans;
    double reached = 0;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const double t = std::max(regions[i].startSec, 0.0);
        if (t > reached + 1e-9) spans.push_back({reached, t, -1});
        spans.push_back({spans.empty() && t <= 1e-9 ? 0.0 : t, regionEnd(regions, beats, i), int(i)});
        reached = regionEnd(regions, beats, i);
    }
    if (reached < end - 1e-9 || spans.empty()) spans.push_back({reached, end, -1});
    for (const Span& span : spans)
        if (span.region < 0) plan.uncovered.emplace_back(span.start, span.end);

    std::vector<Cut> cuts;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        const Span& span = spans[k];
        const double a = span.start;
        // Nothing at the song's end may be lost to the last span's limit.
        const double limit = k + 1 == spans.size() ? end + 1.0 : span.end;
        if (span.region < 0) {
            if (a > 1e-9 && a < end) cuts.push_back(makeFixedCut(beats, s, a, true, false));
            for (double q : anchors)
                if (q > a + 1e-9 && q < limit - 1e-9) cuts.push_back(makeFixedCut(beats, s, q, true, true));
            continue;
        }
        CutSettings r = regionSettings(s, regions[std::size_t(span.region)]);
        double firstStart = a;
        if (a > 1e-9 && startsOnBars(beats, r)) {
            r.phaseBeat = kNaN;
            const RegionSnap snap = snapRegionStart(beats, r, a);
            r.phaseBeat = snap.phase;
            if (snap.time < limit - 1e-9) firstStart = std::max(snap.time, a);
        }
        struct Start {
            double sec;
            bool anchor;
        };
        std::vector<Start> starts{{firstStart, false}};
        for (double q : anchors) {
            if (!(q > a + 1e-9 && q < limit - 1e-9)) continue;
            if (q < firstStart - 1e-9 && starts.size() == 1 && !starts[0].anchor)
                starts[0] = {q, true};
            else if (q > starts.back().sec + 1e-9)
                starts.push_back({q, true});
        }
        for (std::size_t j = 0; j < starts.size(); ++j) {
            const double q = starts[j].sec, stop = j + 1 < starts.size() ? starts[j + 1].sec : limit;
            CutSettings stretch = r;
            if (starts[j].anchor) stretch.originBeat = beatAt(beats, q);
            if ((q > 1e-9 || j > 0) && q < end) cuts.push_back(makeFixedCut(beats, s, q, true, starts[j].anchor));
            // Frames and timecodes only for the cuts this stretch keeps.
            for (Cut& c : patternCutsOf(beats, stretch, PlanDetail::times)) {
                if (!(c.sec > q + 1e-9 && c.sec < stop - 1e-9)) continue;
                if (detail == PlanDetail::full) fillFrame(c, s.fps);
                cuts.push_back(std::move(c));
            }
        }
    }

    for (const ForcedCut& f : s.forcedCuts) {
        if (!std::isfinite(f.replaces)) continue;
        if (f.sec > f.replaces)
            removeCutsIn(cuts, f.replaces, f.sec, plan.replacedRemoved);
        else if (!f.anchor)
            removeCutsIn(cuts, f.sec + 1e-6, f.replaces + 0.002, plan.replacedRemoved);
    }

    const double near = spb / 2 + 1e-9;
    for (double t : s.suppressedCuts) {
        auto best = cuts.end();
        double bestMiss = near;
        for (auto it = cuts.begin(); it != cuts.end(); ++it)
            if (!it->fixed && std::fabs(it->sec - t) < bestMiss) best = it, bestMiss = std::fabs(it->sec - t);
        if (best == cuts.end()) {
            plan.suppressedUnmatched.push_back(t);
        } else {
            plan.suppressedRemoved.push_back(best->sec);
            cuts.erase(best);
        }
    }
    std::sort(plan.suppressedRemoved.begin(), plan.suppressedRemoved.end());
    std::sort(plan.replacedRemoved.begin(), plan.replacedRemoved.end());

    for (const ForcedCut& f : s.forcedCuts) {
        if (f.anchor || !(f.sec > 0 && f.sec < end)) continue;
        bool found = false;
        for (Cut& c : cuts)
            if (std::fabs(c.sec - f.sec) < 0.001) c.fixed = found = true;
        if (!found) cuts.push_back(makeFixedCut(beats, s, f.sec, true, false));
    }
    // At equal times the cut made first gives the clip boundary its flags.
    std::stable_sort(cuts.begin(), cuts.end(), [](const Cut& x, const Cut& y) { return x.sec < y.sec; });

    const CutPattern lastPattern =
        spans.back().region >= 0 ? regions[std::size_t(spans.back().region)].settings.pattern : CutPattern::beats;
    buildClips(beats, base, cuts, lastPattern, plan, detail);

    // Clips beside a fixed cut that are shorter than their pattern's smallest step.
    for (std::size_t k = 0; k < plan.clips.size(); ++k) {
        PlanClip& clip = plan.clips[k];
        if (!clip.fixedStart && !(k + 1 < plan.clips.size() && plan.clips[k + 1].fixedStart)) continue;
        double unit = spb;
        for (const Span& span : spans) {
            if (!(clip.startSec >= span.start - 1e-9 && clip.startSec < span.end - 1e-9)) continue;
            if (span.region >= 0) {
                const CutSettings& own = regions[std::size_t(span.region)].settings;
                if (usesRange(own)) {
                    const std::vector<double> allowed = allowedAtSongTempo(beats, own.range);
                    if (!allowed.empty()) unit = spb * allowed.front();
                }
            }
            break;
        }
        clip.tooShort = unit - 0.001 > clip.lengthSec;
    }
    if (cutsOut) *cutsOut = std::move(cuts);
    return plan;
}

}  // namespace

}  // namespace cadrell
