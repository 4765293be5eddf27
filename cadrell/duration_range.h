#pragma once
// The duration-range cut pattern: clips whose lengths lie in a range of
// seconds, made only of musical subdivisions of the beat (1/4 to 48 beats).
// The song is split into phrases of whole bars and each phrase is filled
// with allowed lengths leaving the least over; among equally good fillings
// the range's mode chooses (nearest the middle of the range, seeded random,
// or shorter where the song is loud).

#include <cstdint>
#include <string>
#include <vector>

namespace dravkit {
struct TrackBeatResult;
}

namespace cadrell {

// Project words: "fixed", "random", "energy", "none".
enum class RangeMode : std::int32_t { fixed = 0, random = 1, energy = 2, none = 3 };

struct DurationRange {
    double minSec = 0.25;
    double maxSec = 1.0;
    std::vector<double> subdivisionsBeats{0.5, 1, 2};  // each one of 1/4, 1/2, 1, 2, 4, 8, 16, 32, 48
    RangeMode mode = RangeMode::energy;
    std::uint64_t seed = 1;  // the random mode's start state

    // Throws std::invalid_argument with the first fault found.
    void check() const;
};

// What one filling of a segment reads and carries to the next segment.
struct PartitionChoice {
    RangeMode mode = RangeMode::energy;
    std::uint64_t state = 1;    // SplitMix64, advanced by every random choice
    int fixedTarget = 1;        // units
    double drift = 0;           // energy: how far the pieces so far ran over their target
    double energyTarget = 1;    // units, for the current segment
    std::vector<int> sizes;     // the allowed lengths in units, ascending
};

// One SplitMix64 draw: the state advances, the finalised value returns.
// Every random choice of the engine draws from it, so that equal seeds give
// equal plans and assignments.
std::uint64_t splitMix64(std::uint64_t& state);

// "fixed", "random", "energy", "none"; "?" for any other value.
const char* rangeModeName(RangeMode mode);

// x with "%.3f", trailing zeros dropped down to one decimal: 2.0, 0.25, 0.3.
std::string formatSeconds(double x);

// The index of the subdivision whose length at the tempo lies nearest sec;
// on a tie (within 1e-12) a later one inside the range wins.
std::size_t nearestSubdivision(const std::vector<double>& list, double secondsPerBeat, const DurationRange& range,
                               double sec);

// The subdivisions (in beats, ascending) the range allows at the tempo: the
// ones nearest its two bounds and those between; all of them without a
// tempo (bpm not above 0). Throws as DurationRange::check.
std::vector<double> allowedSubdivisions(const DurationRange& range, double bpm);

// The lengths in units of the pieces that fill `count` units with the least
// left over in single units, chosen by the mode.
std::vector<int> partitionUnits(int count, const std::vector<int>& sizes, PartitionChoice& choice);

// Linear interpolation at q between the values of a sorted, non-empty list.
double quantile(const std::vector<double>& sorted, double q);

// The beat positions of the range pattern's cuts, ascending; `origin` is
// where the pattern counts from. Throws as DurationRange::check.
std::vector<double> rangeBeatPositions(const dravkit::TrackBeatResult& beats, const DurationRange& range,
                                       double origin);

// allowedSubdivisions at the tempo of the song's beats.
std::vector<double> allowedAtSongTempo(const dravkit::TrackBeatResult& beats, const DurationRange& range);

// 10·log10 of the song's mean energy over [fromSec, toSec], at least -120;
// -120 when there is no energy.
double loudnessDb(const dravkit::TrackBeatResult& beats, double fromSec, double toSec);

// How many bars a phrase of the range pattern spans: one while the largest
// allowed subdivision is at most 4 beats, else enough bars to hold it.
double phraseBars(double largestSubdivision, int beatsPerBar);

}  // namespace cadrell
