#include "cadrell/duration_range.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "cadrell/beat_clock.h"
#include "dravkit/beats/beat_energy.h"

namespace cadrell {

std::uint64_t splitMix64(std::uint64_t& state) {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

namespace {

constexpr std::array<double, 9> kSubdivisions{0.25, 0.5, 1, 2, 4, 8, 16, 32, 48};

bool sameSubdivision(double a, double b) { return std::fabs(a - b) < 1e-9; }

bool holds(const std::vector<double>& list, double b) {
    return std::any_of(list.begin(), list.end(), [b](double x) { return sameSubdivision(x, b); });
}

int pick(const std::vector<int>& candidates, int largest, PartitionChoice& choice) {
    switch (choice.mode) {
    case RangeMode::fixed: {
        int best = candidates.front();
        for (int c : candidates)
            if (std::abs(c - choice.fixedTarget) < std::abs(best - choice.fixedTarget)) best = c;
        return best;
    }
    case RangeMode::random:
        return candidates[std::size_t(splitMix64(choice.state) % candidates.size())];
    case RangeMode::energy: {
        int best = candidates.front();
        double bestMiss = std::fabs(best + choice.drift - choice.energyTarget);
        for (int c : candidates) {
            const double miss = std::fabs(c + choice.drift - choice.energyTarget);
            if (miss < bestMiss - 1e-12) best = c, bestMiss = miss;
        }
        choice.drift = std::clamp(best + choice.drift - choice.energyTarget, -double(largest), double(largest));
        return best;
    }
    default:
        return candidates.front();
    }
}

}  // namespace

void DurationRange::check() const {
    if (!std::isfinite(minSec) || !std::isfinite(maxSec) || !(minSec > 0) || minSec > maxSec)
        throw std::invalid_argument("duration range: expected 0 < min <= max seconds");
    if (subdivisionsBeats.empty()) throw std::invalid_argument("duration range: no subdivision allowed");
    for (double b : subdivisionsBeats) {
        if (!std::any_of(kSubdivisions.begin(), kSubdivisions.end(), [b](double t) { return sameSubdivision(t, b); }))
            throw std::invalid_argument("duration range: subdivision " + formatSeconds(b) +
                                        " beat(s) is not one of 1/4, 1/2, 1, 2, 4, 8, 16, 32, 48");
    }
    if (int(mode) < 0 || int(mode) > 3) throw std::invalid_argument("duration range: unknown mode");
}

const char* rangeModeName(RangeMode mode) {
    switch (mode) {
    case RangeMode::fixed: return "fixed";
    case RangeMode::random: return "random";
    case RangeMode::energy: return "energy";
    case RangeMode::none: return "none";
    }
    return "?";
}

std::string formatSeconds(double x) {
    char buffer[32];
    const int n = std::snprintf(buffer, sizeof buffer, "%.3f", x);
    std::string text;
    if (n < int(sizeof buffer)) {
        text = buffer;
    } else {  // a huge number: more digits than the buffer holds
        text.resize(std::size_t(n) + 1);
        std::snprintf(text.data(), text.size(), "%.3f", x);
        text.resize(std::size_t(n));
    }
    while (text.size() > 1 && text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
    return text;
}

std::size_t nearestSubdivision(const std::vector<double>& list, double spb, const DurationRange& range, double sec) {
    std::size_t best = 0;
    if (list.empty()) return best;
    double bestMiss = std::fabs(spb * list[0] - sec);
    for (std::size_t i = 1; i < list.size(); ++i) {
        const double length = spb * list[i], miss = std::fabs(length - sec);
        const bool inside = length >= range.minSec && length <= range.maxSec;
        if (miss < bestMiss - 1e-12 || (std::fabs(miss - bestMiss) <= 1e-12 && inside)) best = i, bestMiss = miss;
    }
    return best;
}

std::vector<double> allowedSubdivisions(const DurationRange& range, double bpm) {
    range.check();
    std::vector<double> list;
    for (double b : kSubdivisions)
        if (holds(range.subdivisionsBeats, b)) list.push_back(b);
    if (!(bpm > 0)) return list;
    const double spb = 60 / bpm;
    const std::size_t lo = nearestSubdivision(list, spb, range, range.minSec);
    const std::size_t hi = std::max(lo, nearestSubdivision(list, spb, range, range.maxSec));
    return {list.begin() + std::ptrdiff_t(lo), list.begin() + std::ptrdiff_t(hi) + 1};
}

std::vector<double> allowedAtSongTempo(const dravkit::TrackBeatResult& beats, const DurationRange& range) {
    return allowedSubdivisions(range, 60 / secondsPerBeat(beats));
}

double phraseBars(double largest, int bpb) { return largest > 4.000000001 ? std::ceil(largest / bpb - 1e-9) : 1.0; }

double loudnessDb(const dravkit::TrackBeatResult& beats, double fromSec, double toSec) {
    const double energy = dravkit::meanEnergy(beats.energyEnvelope, fromSec, toSec);
    return energy > 0 ? std::max(10 * std::log10(energy), -120.0) : -120.0;
}

std::vector<int> partitionUnits(int count, const std::vector<int>& sizes, PartitionChoice& choice) {
    std::vector<int> pieces;
    if (count <= 0) return pieces;
    // d[i]: the fewest single units left over when i units are filled.
    std::vector<int> d(std::size_t(count) + 1, 0);
    int largest = 1;
    for (int s : sizes) largest = std::max(largest, s);
    for (int i = 1; i <= count; ++i) {
        int best = d[std::size_t(i - 1)] + 1;
        for (int s : sizes)
            if (s >= 1 && s <= i) best = std::min(best, d[std::size_t(i - s)]);
        d[std::size_t(i)] = best;
    }
    std::vector<int> candidates;
    for (int rem = count; rem > 0;) {
        candidates.clear();
        for (int s : sizes)
            if (s >= 1 && s <= rem && d[std::size_t(rem - s)] == d[std::size_t(rem)]) candidates.push_back(s);
        const int piece = candidates.empty() ? 1 : pick(candidates, largest, choice);
        pieces.push_back(piece);
        rem -= piece;
    }
    return pieces;
}

double quantile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return 0;
    const double p = double(sorted.size() - 1) * q;
    const auto i = std::size_t(std::floor(p));
    const std::size_t next = std::min(i + 1, sorted.size() - 1);
    return sorted[i] + (sorted[next] - sorted[i]) * (p - double(i));
}

std::vector<double> rangeBeatPositions(const dravkit::TrackBeatResult& beats, const DurationRange& range,
                                       double origin) {
    std::vector<double> out;
    if (beats.beats.empty()) return out;
    const double spb = secondsPerBeat(beats);
    const std::vector<double> allowed = allowedSubdivisions(range, 60 / spb);
    if (allowed.empty()) return out;

    const double unit = std::min(allowed.front(), 1.0);
    PartitionChoice choice;
    for (double b : allowed) choice.sizes.push_back(int(std::lround(b / unit)));
    const auto isSize = [&](int v) { return std::find(choice.sizes.begin(), choice.sizes.end(), v) != choice.sizes.end(); };
    const int bpb = barBeats(beats);
    const double phrase = phraseBars(allowed.back(), bpb) * bpb;
    const double first = beats.beats.front();
    const double h = first > 0 ? -first / spb : 0.0;
    const double end = songEndBeat(beats);

    if (range.mode == RangeMode::none) {
        out.push_back(h);
        if (h < -1e-9) out.push_back(0);
        return out;
    }

    std::vector<double> marks{h};
    double a = std::isfinite(origin) ? nearBySteps(origin, h, phrase) : h;
    while (h + 1e-9 < a - phrase) a -= phrase;
    for (; a < end - 1e-9; a += phrase)
        if (a > h + 1e-9) marks.push_back(a);
    marks.push_back(end);
    const std::size_t segments = marks.size() - 1;

    std::vector<double> level(segments, 0.5);
    if (range.mode == RangeMode::energy) {
        std::vector<double> loud(segments);
        for (std::size_t s = 0; s < segments; ++s)
            loud[s] = loudnessDb(beats, timeOfBeat(beats, marks[s]), timeOfBeat(beats, marks[s + 1]));
        std::vector<double> sorted = loud;
        std::sort(sorted.begin(), sorted.end());
        const double q10 = quantile(sorted, 0.1), q90 = quantile(sorted, 0.9);
        if (q90 - q10 >= 1.0)
            for (std::size_t s = 0; s < segments; ++s) level[s] = std::clamp((loud[s] - q10) / (q90 - q10), 0.0, 1.0);
    }

    const double middle = (range.minSec + range.maxSec) / 2;
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < allowed.size(); ++i)
        if (std::fabs(spb * allowed[i] - middle) < std::fabs(spb * allowed[nearest] - middle) - 1e-12) nearest = i;
    choice.mode = range.mode;
    choice.state = range.seed;
    choice.fixedTarget = choice.sizes[nearest];
    choice.drift = 0;
    const double largest = std::log2(double(choice.sizes.back())), smallest = std::log2(double(choice.sizes.front()));
    const bool singleAllowed = isSize(1);

    for (std::size_t s = 0; s < segments; ++s) {
        double p = marks[s];
        const double stop = marks[s + 1];
        const int units = int(std::max(0.0, std::floor((stop - p) / unit + 1e-9)));
        choice.energyTarget = std::exp2(largest - (largest - smallest) * level[s]);
        out.push_back(p);
        // Before the first beat the pieces are laid back from the first
        // phrase mark; what is left at the song's start joins the first.
        if (s == 0 && p < 0) p = stop - units * unit;
        std::vector<int> pieces = partitionUnits(units, choice.sizes, choice);
        if (!singleAllowed) {
            std::vector<int> joined;
            for (int v : pieces) {
                if (v == 1 && !joined.empty() && joined.back() >= 1 && !isSize(joined.back()))
                    joined.back() += 1;
                else
                    joined.push_back(v);
            }
            pieces.swap(joined);
        }
        const bool lastSegment = s + 1 == segments;
        for (int v : pieces) {
            p += v * unit;
            if (p < stop - 1e-9 && !(lastSegment && !isSize(v))) out.push_back(p);
        }
    }
    return out;
}

}  // namespace cadrell
