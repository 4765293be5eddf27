#pragma once
// Finding the pattern that gives about a wanted number of clips, the length
// of a pattern's cycle, and cut patterns told in short words.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "cadrell/cut_planner.h"

namespace cadrell {

// The plans of the standard patterns (every beat, every 2 beats, every 1,
// 2, 4 and 8 bars, the duration range) at the rate and range, in that order.
std::vector<CutPlan> candidatePlans(const dravkit::TrackBeatResult& beats, double fps, const DurationRange& range);

// The candidate whose clip count lies nearest the target (the earlier on a
// tie); when it misses by more than a quarter of the target, bar patterns of
// 3 to 32 bars are tried too. With a window [from, to), only the clips that
// start inside it count. A target below 1 throws std::invalid_argument.
CutPlan planForClipCount(const dravkit::TrackBeatResult& beats, int target, double fps, const DurationRange& range,
                         double from = 0, double to = std::numeric_limits<double>::infinity());

// The beats of one cycle of the settings' pattern: where its bars restart.
std::int64_t patternCycleBeats(const dravkit::TrackBeatResult& beats, const CutSettings& settings);

// "range 0.25-1.0 s" for the range pattern, else describePattern.
std::string describeCut(const CutSettings& settings);
// "every beat", "every 4 bars", "downbeats", "duration range"; "?" for an
// unknown pattern.
std::string describePattern(CutPattern pattern, int n);
// "1/4", "1/2", else "%g" (1, 2, 48).
std::string subdivisionLabel(double beats);

}  // namespace cadrell
