#include "dravkit/beats/beat_primitives.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dravkit/beats/beat_clones.h"

namespace dravkit {

namespace {

// The first l in [lo, hi] with the largest score[j - l] + penalty[l], all
// of j - l >= 0, and that largest value. Four lanes keep their own first
// maximum and the best lane wins, the lowest l among equals: the answer of
// one pass in order of l.
BEAT_CLONES void bestPredecessor(const double* score, const double* penalty, int64_t j, int64_t lo, int64_t hi,
                                 double& best, int64_t& at) {
    constexpr int kLanes = 4;
    double laneBest[kLanes];
    int64_t laneAt[kLanes];
    const int64_t count = hi - lo + 1;
    const int64_t lanes = std::min<int64_t>(kLanes, count);
    for (int64_t r = 0; r < lanes; ++r) {
        laneBest[r] = score[j - lo - r] + penalty[lo + r];
        laneAt[r] = lo + r;
    }
    int64_t l = lo + lanes;
    for (; l + kLanes - 1 <= hi; l += kLanes) {
        for (int r = 0; r < kLanes; ++r) {
            const double candidate = score[j - l - r] + penalty[l + r];
            const bool better = candidate > laneBest[r];
            laneBest[r] = better ? candidate : laneBest[r];
            laneAt[r] = better ? l + r : laneAt[r];
        }
    }
    for (; l <= hi; ++l) {
        const int64_t r = (l - lo) % kLanes;
        const double candidate = score[j - l] + penalty[l];
        if (candidate > laneBest[r]) {
            laneBest[r] = candidate;
            laneAt[r] = l;
        }
    }
    best = laneBest[0];
    at = laneAt[0];
    for (int64_t r = 1; r < lanes; ++r) {
        if (laneBest[r] > best || (laneBest[r] == best && laneAt[r] < at)) {
            best = laneBest[r];
            at = laneAt[r];
        }
    }
}

}  // namespace

std::vector<int64_t> trackBeatsDp(const std::vector<double>& obs, double period, double tightness, double rmin,
                                  double rmax) {
    std::vector<int64_t> beats;
    const int64_t n = int64_t(obs.size());
    if (n < 4 || !(period >= 2)) return beats;
    const int64_t lo = std::max<int64_t>(1, int64_t(std::floor(period * rmin)));
    const int64_t hi = std::max<int64_t>(lo + 1, int64_t(std::ceil(period * rmax)));
    std::vector<double> penalty(static_cast<std::size_t>(hi + 1), 0.0);
    for (int64_t l = lo; l <= hi; ++l) {
        const double r = std::log(double(l) / period);
        penalty[std::size_t(l)] = -tightness * r * r;
    }
    const int64_t total = n + hi;
    std::vector<double> score(static_cast<std::size_t>(total), 0.0);
    std::vector<int64_t> back(static_cast<std::size_t>(total), -1);
    for (int64_t j = 0; j < total; ++j) {
        double best = 0;
        int64_t from = -1;
        if (j >= hi) {
            // Every lag reaches back into the curve.
            int64_t l = lo;
            bestPredecessor(score.data(), penalty.data(), j, lo, hi, best, l);
            from = j - l;
        } else {
            // Lags reaching before the start score their penalty alone.
            for (int64_t l = lo; l <= hi; ++l) {
                const double candidate = (j - l >= 0 ? score[std::size_t(j - l)] : 0.0) + penalty[std::size_t(l)];
                if (l == lo || candidate > best) {
                    best = candidate;
                    from = j - l;
                }
            }
        }
        score[std::size_t(j)] = (j < n ? obs[std::size_t(j)] : 0.0) + best;
        back[std::size_t(j)] = from;
    }
    int64_t end = n;
    for (int64_t j = n; j < total; ++j)
        if (score[std::size_t(j)] > score[std::size_t(end)]) end = j;
    for (int64_t k = end; k >= 0; k = back[std::size_t(k)])
        if (k < n) beats.push_back(k);
    std::reverse(beats.begin(), beats.end());
    return beats;
}

namespace {

// Up to kGroup grid means at once, each phase's points summed in its own
// order, as gridMean does one at a time. The last point lies below
// size - 1, so each has a next value.
constexpr int kGroup = 4;

inline double interpolate(const float* v, double p) {
    const double f = double(int64_t(p));  // floor: p >= 0
    const std::size_t at = std::size_t(f);
    const double a = p - f;
    return (1 - a) * v[at] + a * double(v[at + 1]);
}

BEAT_CLONES void gridMeans(const float* v, double start, double e, double period, const double* phases, int count,
                           double* means) {
    double sums[kGroup] = {};
    int64_t counts[kGroup] = {};
    auto position = [&](int r, int64_t i) { return i == 0 ? start + phases[r] : start + phases[r] + double(i) * period; };
    // Together while every phase's point is in range, then each on its own.
    if (count == kGroup) {
        int64_t i = 0;
        for (;; ++i) {
            double p[kGroup];
            bool inside = true;
            for (int r = 0; r < kGroup; ++r) {
                p[r] = position(r, i);
                inside = inside && p[r] < e;
            }
            if (!inside) break;
            for (int r = 0; r < kGroup; ++r) sums[r] += interpolate(v, p[r]);
        }
        for (int r = 0; r < kGroup; ++r) counts[r] = i;
    }
    for (int r = 0; r < count; ++r) {
        for (double p = position(r, counts[r]); p < e; p = position(r, ++counts[r])) sums[r] += interpolate(v, p);
        means[r] = counts[r] ? sums[r] / double(counts[r]) : 0;
    }
}

}  // namespace

double gridMean(const std::vector<float>& v, double start, double end, double period, double phase) {
    if (v.empty() || !(period > 0)) return 0;
    const double e = std::min(double(v.size()) - 1, end);
    double mean = 0;
    gridMeans(v.data(), start, e, period, &phase, 1, &mean);
    return mean;
}

void evaluateGridTempo(double bpm, GridSearch& s) {
    const double period = 60 * s.frameRate / bpm;
    if (!(period > 0) || !std::isfinite(period)) return;
    const double e = std::min(double(s.bandFlux.size()) - 1, s.end);
    double bestPhaseMean = 0, bestPhase = 0, sum = 0;
    int64_t count = 0;
    while (double(count) * 0.25 < period) {
        double phases[kGroup], means[kGroup];
        int group = 0;
        for (; group < kGroup && double(count + group) * 0.25 < period; ++group) phases[group] = double(count + group) * 0.25;
        gridMeans(s.bandFlux.data(), s.start, e, period, phases, group, means);
        for (int r = 0; r < group; ++r, ++count) {
            if (count == 0 || means[r] > bestPhaseMean) {
                bestPhaseMean = means[r];
                bestPhase = phases[r];
            }
            sum += means[r];
        }
    }
    const double average = sum / double(count);
    if (bestPhaseMean > s.bestMean) {
        s.bestMean = bestPhaseMean;
        s.best = {bpm, bestPhase, average > 0 ? bestPhaseMean / average : 0};
    }
}

std::vector<uint64_t> pickPeaks(const std::vector<float>& v, int64_t radius) {
    std::vector<uint64_t> peaks;
    const int64_t n = int64_t(v.size());
    for (int64_t i = 0; i < n; ++i) {
        const float x = v[std::size_t(i)];
        if (!(x > 0)) continue;
        bool peak = true;
        for (int64_t j = std::max<int64_t>(0, i - radius); j <= std::min(i + radius, n - 1) && peak; ++j)
            if (v[std::size_t(j)] > x || (j < i && v[std::size_t(j)] == x)) peak = false;
        if (peak) peaks.push_back(uint64_t(i));
    }
    return peaks;
}

double maxAround(const std::vector<float>& v, double x, int64_t before, int64_t after) {
    if (!std::isfinite(x)) return 0;
    const int64_t c = int64_t(std::llround(x));
    const int64_t lo = std::max<int64_t>(0, c - before), hi = std::min<int64_t>(c + after, int64_t(v.size()) - 1);
    double best = 0;
    for (int64_t i = lo; i <= hi; ++i) best = std::max(best, double(v[std::size_t(i)]));
    return best;
}

double percentile(std::vector<float> v, double q) {
    if (v.empty()) return 0;
    q = std::clamp(q, 0.0, 1.0);
    const auto at = v.begin() + std::ptrdiff_t(std::floor(double(v.size() - 1) * q));
    std::nth_element(v.begin(), at, v.end());
    return *at;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    const std::size_t m = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(m), v.end());
    const double upper = v[m];
    if (v.size() % 2 == 1) return upper;
    const double lower = *std::max_element(v.begin(), v.begin() + std::ptrdiff_t(m));
    return 0.5 * (lower + upper);
}

double bpmFromBeats(const std::vector<double>& t) {
    if (t.size() < 2) return 0;
    const std::size_t k = std::max<std::size_t>(1, t.size() / 2);
    std::vector<double> intervals;
    for (std::size_t j = 0; j + k < t.size(); ++j) intervals.push_back((t[j + k] - t[j]) / double(k));
    const double d = median(std::move(intervals));
    return d > 0 ? 60 / d : 0;
}

uint64_t fingerprint(const std::vector<float>& values) {
    uint64_t h = 1469598103934665603ull;
    for (float v : values) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        h = (h ^ uint64_t(bits)) * 1099511628211ull;
    }
    return h;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count()) / 1e9;
}

}  // namespace dravkit
