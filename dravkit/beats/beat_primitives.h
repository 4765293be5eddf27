#pragma once
// The small numeric routines beat tracking is built from: dynamic-programming
// beat placement, scoring a tempo and phase on an onset curve, peak picking,
// order statistics, the tempo of a list of beats, a fingerprint of a float
// list and the stage timer. Stateless.

#include <chrono>
#include <cstdint>
#include <vector>

namespace dravkit {

// Beat frames, ascending, placed on the observation curve with intervals
// between rmin and rmax periods, each interval's departure from the period
// costing tightness × ln(interval / period)².
std::vector<int64_t> trackBeatsDp(const std::vector<double>& observations, double period, double tightness,
                                  double shortestRatio, double longestRatio);

// The mean of the curve, interpolated, at start + phase, + period, … below
// min(end, last frame); 0 when that is empty.
double gridMean(const std::vector<float>& curve, double start, double end, double period, double phase);

struct BeatGrid {
    double bpm = 0;
    double phase = 0;
    double ratio = 0;  // best phase mean over the mean of all phase means
};

// What a grid search shares between the tempos it tries.
struct GridSearch {
    const double& frameRate;
    const std::vector<float>& bandFlux;
    const double& start;
    const double& end;
    double& bestMean;  // starts at -1
    BeatGrid& best;
};

// Scores the tempo over every quarter-frame phase and keeps it when its best
// phase beats the best mean so far.
void evaluateGridTempo(double bpm, GridSearch& search);

// Indices holding a positive value that nothing within the radius exceeds
// (of equal values only the first counts).
std::vector<uint64_t> pickPeaks(const std::vector<float>& values, int64_t radius);
// The largest value around the rounded position, at least 0.
double maxAround(const std::vector<float>& values, double position, int64_t before, int64_t after);
// The element at floor((n - 1) q) in ascending order; 0 for none.
double percentile(std::vector<float> values, double q);
// The middle element, or the mean of the two middle ones; 0 for none.
double median(std::vector<double> values);
// 60 over the median interval of beats k apart (k = half the count); 0 for
// fewer than 2 beats.
double bpmFromBeats(const std::vector<double>& beatTimes);
// FNV-style hash of the values' bit patterns.
uint64_t fingerprint(const std::vector<float>& values);
double secondsSince(std::chrono::steady_clock::time_point start);

}  // namespace dravkit
