#include "dravkit/beats/beat_primitives.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dravkit {

namespace {

double interpolate(const std::vector<float>& v, double p) {
    const double f = std::floor(p);
    const std::size_t i = std::size_t(f);
    const double a = p - f;
    const double next = i + 1 < v.size() ? v[i + 1] : 0.0;
    return (1 - a) * v[i] + a * next;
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
        for (int64_t l = lo; l <= hi; ++l) {
            const double candidate = (j - l >= 0 ? score[std::size_t(j - l)] : 0.0) + penalty[std::size_t(l)];
            if (l == lo || candidate > best) {
                best = candidate;
                from = j - l;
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

double gridMean(const std::vector<float>& v, double start, double end, double period, double phase) {
    if (v.empty() || !(period > 0)) return 0;
    const double e = std::min(double(v.size()) - 1, end);
    double p = start + phase;
    if (!(p < e)) return 0;
    double sum = 0;
    int64_t count = 0;
    for (int64_t i = 0; p < e; p = start + phase + double(++i) * period) {
        sum += interpolate(v, p);
        ++count;
    }
    return sum / double(count);
}

void evaluateGridTempo(double bpm, GridSearch& s) {
    const double period = 60 * s.frameRate / bpm;
    if (!(period > 0) || !std::isfinite(period)) return;
    double bestPhaseMean = 0, bestPhase = 0, sum = 0;
    int64_t count = 0;
    for (; double(count) * 0.25 < period; ++count) {
        const double phase = double(count) * 0.25;
        const double mean = gridMean(s.bandFlux, s.start, s.end, period, phase);
        if (count == 0 || mean > bestPhaseMean) {
            bestPhaseMean = mean;
            bestPhase = phase;
        }
        sum += mean;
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
