#include "cadrell/clip_count.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "cadrell/beat_clock.h"
#include "dravkit/beats/beat_records.h"

namespace cadrell {

namespace {

struct Candidate {
    CutPattern pattern;
    int n;
};

constexpr std::array<Candidate, 7> kCandidates{{
    {CutPattern::beats, 1},
    {CutPattern::beats, 2},
    {CutPattern::bars, 1},
    {CutPattern::bars, 2},
    {CutPattern::bars, 4},
    {CutPattern::bars, 8},
    {CutPattern::range, 1},
}};

constexpr std::array<int, 6> kRefinementBars{3, 6, 12, 16, 24, 32};

CutSettings standardSettings(CutPattern pattern, int n, double fps, const DurationRange& range) {
    CutSettings s;
    s.pattern = pattern;
    s.n = n;
    s.fps = fps;
    s.range = range;
    return s;
}

}  // namespace

std::vector<CutPlan> candidatePlans(const dravkit::TrackBeatResult& beats, double fps, const DurationRange& range) {
    std::vector<CutPlan> plans;
    plans.reserve(kCandidates.size());
    for (const Candidate& c : kCandidates) plans.push_back(planCuts(beats, standardSettings(c.pattern, c.n, fps, range)));
    return plans;
}

CutPlan planForClipCount(const dravkit::TrackBeatResult& beats, int target, double fps, const DurationRange& range,
                         double from, double to) {
    if (target < 1) throw std::invalid_argument("target clip count must be >= 1");
    const bool wholeSong = from <= 0 && !std::isfinite(to);
    const auto miss = [&](const CutPlan& plan) {
        long long count = plan.clipCount;
        if (!wholeSong) {
            count = 0;
            for (const PlanClip& clip : plan.clips)
                if (clip.startSec >= from - 1e-9 && clip.startSec < to - 1e-9) ++count;
        }
        return std::llabs(count - target);
    };

    // Counting needs the clips' times alone; only the plan chosen is made
    // whole. Every candidate is still planned first, so that a bad rate or
    // range is refused as candidatePlans refuses it.
    std::vector<CutPlan> counted;
    for (const Candidate& c : kCandidates)
        counted.push_back(planCuts(beats, standardSettings(c.pattern, c.n, fps, range), PlanDetail::times));
    Candidate best = kCandidates[0];
    long long bestMiss = miss(counted[0]);
    for (std::size_t i = 1; i < counted.size(); ++i)
        if (const long long m = miss(counted[i]); m < bestMiss) best = kCandidates[i], bestMiss = m;
    if (double(bestMiss) > 0.25 * target) {
        // The refinements keep the caller's range too: the item takes the
        // range of the plan found, and a default one would undo the user's.
        for (int n : kRefinementBars) {
            const CutPlan plan = planCuts(beats, standardSettings(CutPattern::bars, n, fps, range), PlanDetail::times);
            if (const long long m = miss(plan); m < bestMiss) best = {CutPattern::bars, n}, bestMiss = m;
        }
    }
    return planCuts(beats, standardSettings(best.pattern, best.n, fps, range));
}

std::int64_t patternCycleBeats(const dravkit::TrackBeatResult& beats, const CutSettings& s) {
    const std::int64_t bpb = barBeats(beats), n = std::max(s.n, 1);
    switch (s.pattern) {
    case CutPattern::beats: return n;
    case CutPattern::bars: return bpb * n;
    case CutPattern::range: {
        const std::vector<double> allowed = allowedAtSongTempo(beats, s.range);
        return bpb * std::int64_t(phraseBars(allowed.empty() ? 0.0 : allowed.back(), int(bpb)));
    }
    default: return bpb;
    }
}

std::string describeCut(const CutSettings& s) {
    if (s.pattern == CutPattern::range)
        return "range " + formatSeconds(s.range.minSec) + "-" + formatSeconds(s.range.maxSec) + " s";
    return describePattern(s.pattern, s.n);
}

std::string describePattern(CutPattern pattern, int n) {
    switch (pattern) {
    case CutPattern::beats: return n == 1 ? "every beat" : "every " + std::to_string(n) + " beats";
    case CutPattern::bars: return n == 1 ? "every bar" : "every " + std::to_string(n) + " bars";
    case CutPattern::downbeats: return "downbeats";
    case CutPattern::range: return "duration range";
    }
    return "?";
}

std::string subdivisionLabel(double b) {
    if (std::fabs(b - 0.25) <= 1e-9) return "1/4";
    if (std::fabs(b - 0.5) <= 1e-9) return "1/2";
    char text[32];
    std::snprintf(text, sizeof text, "%g", b);
    return text;
}

}  // namespace cadrell
