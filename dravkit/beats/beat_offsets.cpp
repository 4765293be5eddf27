// Moving a tracked grid: a plain offset, and the offset that lines the
// beats up with the onsets of the song's energy.

#include <algorithm>
#include <cmath>

#include "dravkit/beats/beat_tracker.h"

namespace dravkit {

namespace {

bool inRange(double t, double from, double to) { return from >= to || (from <= t && t <= to); }

bool measurable(const TrackBeatResult& r) {
    return r.energyEnvelope.values.size() >= 3 && r.energyEnvelope.rate > 0 && r.bpm > 0;
}

}  // namespace

double EnergyEnvelope::meanBetween(double a, double b) const {
    const double n = double(values.size());
    if (!(a < b) || values.empty() || !(rate > 0)) return 0;
    const double from = std::max(0.0, rate * a), to = std::min(rate * b, n);
    if (!(from < to)) return 0;
    double sum = 0;
    for (std::size_t k = std::size_t(std::floor(from)); k < values.size() && double(k) < to; ++k) {
        const double overlap = std::min(double(k) + 1, to) - std::max(double(k), from);
        if (overlap > 0) sum += values[k] * overlap;
    }
    return sum / (to - from);
}

std::vector<float> onsetNovelty(const TrackBeatResult& result) {
    const std::vector<float>& e = result.energyEnvelope.values;
    const std::size_t n = e.size();
    std::vector<double> d(n, 0.0);
    if (n >= 3) {
        std::vector<double> level(n);
        for (std::size_t i = 0; i < n; ++i) level[i] = 10 * std::log10(double(e[i]) + 1e-12);
        double top = 0;
        for (std::size_t i = 2; i < n; ++i) {
            d[i] = std::max(0.0, level[i] - level[i - 2]);
            top = std::max(top, d[i]);
        }
        if (top > 0)
            for (double& v : d) v /= top;
    }
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = float(0.25 * d[i == 0 ? 0 : i - 1] + 0.5 * d[i] + 0.25 * d[i + 1 < n ? i + 1 : n - 1]);
    return out;
}

double medianOnsetErrorMs(const TrackBeatResult& result, double offset, double from, double to, int& matched) {
    matched = 0;
    if (!measurable(result)) return 0;
    const std::vector<float> nov = onsetNovelty(result);
    const int64_t n = int64_t(nov.size());
    const double r = result.energyEnvelope.rate, w = 15 / result.bpm;
    std::vector<double> distances;
    for (double beat : result.beats) {
        if (!inRange(beat, from, to)) continue;
        const double m = beat + offset;
        const int64_t lo = int64_t(std::ceil((m - w) * r)), hi = int64_t(std::floor((m + w) * r));
        if (lo < 0 || hi >= n || lo >= n) continue;
        int64_t peak = lo;
        for (int64_t k = lo; k <= hi; ++k)
            if (nov[std::size_t(k)] > nov[std::size_t(peak)]) peak = k;
        if (nov[std::size_t(peak)] > 0) distances.push_back(std::fabs(double(peak) / r - m));
    }
    matched = int(distances.size());
    if (distances.empty()) return 0;
    const auto middle = distances.begin() + std::ptrdiff_t(distances.size() / 2);
    std::nth_element(distances.begin(), middle, distances.end());
    return 1000 * *middle;
}

AlignResult alignToOnsets(const TrackBeatResult& result, double from, double to) {
    AlignResult none;
    if (!measurable(result) || result.beats.empty()) return none;
    const std::vector<float> nov = onsetNovelty(result);
    std::vector<double> beats;
    for (double b : result.beats)
        if (inRange(b, from, to)) beats.push_back(b);
    if (beats.empty()) return none;
    const double rate = result.energyEnvelope.rate;
    const double last = double(nov.size()) - 1;
    const int64_t span = int64_t(std::floor(30 / result.bpm / 0.001));
    double bestT = 0, best = -1, atZero = 0;
    for (int64_t i = -span; i <= span; ++i) {
        const double t = double(i) * 0.001;
        double sum = 0;
        for (double b : beats) {
            const double u = (b + t) * rate;
            if (u < 0 || u >= last) continue;
            const double f = std::floor(u);
            const std::size_t k = std::size_t(f);
            sum += nov[k] + (u - f) * (nov[k + 1] - nov[k]);
        }
        if (i == 0) atZero = sum;
        if (sum > best + 1e-9 || (std::fabs(sum - best) <= 1e-9 && std::fabs(t) < std::fabs(bestT))) {
            best = sum;
            bestT = t;
        }
    }
    AlignResult a;
    a.offsetSec = bestT;
    a.gainRatio = atZero > 0 ? best / atZero : 1.0;
    a.errorBeforeMs = medianOnsetErrorMs(result, 0, from, to, a.matchedBeats);
    int unused = 0;
    a.errorAfterMs = medianOnsetErrorMs(result, a.offsetSec, from, to, unused);
    return a;
}

TrackBeatResult shiftBeats(const TrackBeatResult& source, double x) {
    TrackBeatResult copy = source;
    copy.appliedOffsetSec = source.appliedOffsetSec + x;
    if (x == 0 || source.beats.empty()) return copy;
    const int b = std::max(1, source.beatsPerBar);
    copy.beats.clear();
    copy.beatInBar.clear();
    copy.downbeats.clear();
    int dropped = 0;
    for (std::size_t i = 0; i < source.beats.size(); ++i) {
        const double t = source.beats[i] + x;
        if (t < 0) {
            ++dropped;
            continue;
        }
        if (t > source.durationSec) break;
        const int p = i < source.beatInBar.size() ? source.beatInBar[i]
                                                  : (b + (int(i % std::size_t(b)) - source.downbeatPhase) % b) % b;
        copy.beats.push_back(t);
        copy.beatInBar.push_back(p);
        if (p == 0) copy.downbeats.push_back(t);
    }
    copy.downbeatPhase = (b + (source.downbeatPhase - dropped) % b) % b;
    return copy;
}

}  // namespace dravkit
