#include "dravkit/beats/tempo.h"

#include <algorithm>
#include <cmath>

#include "dravkit/beats/beat_clones.h"

namespace dravkit {

namespace {

// acf[l] = sum over i of x[i] x[i + l], for l below n. Lags go in blocks
// that share each x[i]: every lag still sums its products in order of i,
// so the values are those of one lag at a time.
BEAT_CLONES void autocorrelate(const double* x, std::size_t count, std::size_t n, double* acf) {
    constexpr std::size_t kBlock = 16;
    std::size_t l = 0;
    for (; l + kBlock <= n && l + kBlock - 1 < count; l += kBlock) {
        double sums[kBlock] = {};
        const std::size_t common = count - (l + kBlock - 1);  // every lag of the block reaches here
        for (std::size_t i = 0; i < common; ++i) {
            const double xi = x[i];
            const double* y = x + i + l;
            for (std::size_t k = 0; k < kBlock; ++k) sums[k] += xi * y[k];
        }
        for (std::size_t k = 0; k < kBlock; ++k) {
            double s = sums[k];
            for (std::size_t i = common; i + l + k < count; ++i) s += x[i] * x[i + l + k];
            acf[l + k] = s;
        }
    }
    for (; l < n; ++l) {
        double s = 0;
        for (std::size_t i = 0; i + l < count; ++i) s += x[i] * x[i + l];
        acf[l] = s;
    }
}

}  // namespace

TempoAnalysis analyseTempo(const float* x, std::size_t count, double fr, double lo, double hi, double prior,
                           double width, int64_t minLength) {
    TempoAnalysis a;
    a.frameRate = fr;
    if (count < 8 || !(fr > 0)) return a;
    const int64_t minLag = std::max<int64_t>(2, int64_t(std::floor(60 * fr / hi)));
    const int64_t maxLag = std::min<int64_t>(int64_t(std::ceil(60 * fr / lo)), int64_t(count) - 2);
    if (!(maxLag > minLag)) return a;
    a.minLag = minLag;
    a.maxLag = maxLag;
    const int64_t length = std::max<int64_t>(maxLag + 1, minLength);

    double mean = 0;
    for (std::size_t i = 0; i < count; ++i) mean += x[i];
    mean /= double(count);
    std::vector<double> centred(count);
    for (std::size_t i = 0; i < count; ++i) centred[i] = x[i] - mean;
    const std::size_t n = std::min<std::size_t>(std::size_t(2 * length + 3), count);
    a.acf.assign(n, 0.0);
    autocorrelate(centred.data(), count, n, a.acf.data());
    if (!(a.acf[0] > 0)) {
        a.acf.clear();
        return a;
    }
    const double zero = a.acf[0];
    for (double& v : a.acf) v /= zero;

    const double g = 60 * fr / prior;
    std::vector<double> w(n, 0.0);
    for (std::size_t l = 1; l < n; ++l) {
        const double octaves = std::log2(double(l) / g) / width;
        w[l] = a.acf[l] * std::exp(-0.5 * octaves * octaves);
    }
    auto at = [&](int64_t i) { return i >= 0 && i < int64_t(n) ? w[std::size_t(i)] : 0.0; };
    a.enhancedAcf.assign(static_cast<std::size_t>(length + 2), 0.0);
    for (int64_t j = 1; j < length + 2; ++j)
        a.enhancedAcf[std::size_t(j)] = at(j) + 0.5 * at(2 * j) + 0.25 * at(2 * j - 1) + 0.25 * at(2 * j + 1);

    const std::vector<double>& e = a.enhancedAcf;
    for (int64_t l = minLag; l <= maxLag; ++l) {
        const double v = e[std::size_t(l)], before = e[std::size_t(l - 1)], after = e[std::size_t(l + 1)];
        if (!(v > 0 && v > before && v >= after)) continue;
        const double c = before - 2 * v + after;
        const double d = c < 0 ? std::clamp(0.5 * (before - after) / c, -0.5, 0.5) : 0.0;
        a.peaks.push_back({double(l) + d, v - 0.25 * (before - after) * d});
    }
    if (a.peaks.empty()) {
        int64_t best = minLag;
        for (int64_t l = minLag; l <= maxLag; ++l)
            if (e[std::size_t(l)] > e[std::size_t(best)]) best = l;
        if (e[std::size_t(best)] > 0) a.peaks.push_back({double(best), e[std::size_t(best)]});
    }
    std::stable_sort(a.peaks.begin(), a.peaks.end(), [](const LagPeak& p, const LagPeak& q) { return p.score > q.score; });
    return a;
}

namespace {

// How far a tempo lies outside 90..180 BPM, in octaves.
double bandDistance(double bpm) {
    if (bpm < 90) return std::log2(90 / bpm);
    if (bpm > 180) return std::log2(bpm / 180);
    return 0;
}

}  // namespace

LagPeak pickTempo(const TempoAnalysis& a) {
    const LagPeak top = a.peaks.front();
    LagPeak chosen = top;
    for (double factor : {0.5, 2.0}) {
        const LagPeak* other = nullptr;
        for (const LagPeak& p : a.peaks)
            if (std::fabs(p.lag / (top.lag * factor) - 1) <= 0.06 && (!other || p.score > other->score)) other = &p;
        if (!other || other->score < 0.8 * top.score) continue;
        const double b = 60 * a.frameRate / other->lag, c = 60 * a.frameRate / chosen.lag;
        const double db = bandDistance(b), dc = bandDistance(c);
        if (db < dc || (db == dc && std::fabs(std::log2(b / 120)) < std::fabs(std::log2(c / 120)))) chosen = *other;
    }
    return chosen;
}

std::vector<TempoCandidate> listTempoCandidates(const TempoAnalysis& a, const LagPeak& chosen, int count) {
    std::vector<TempoCandidate> list;
    std::vector<double> lags;
    const double fr = a.frameRate;
    auto near = [&](double lag) {
        for (double r : lags)
            if (std::fabs(r / lag - 1) < 0.02) return true;
        return false;
    };
    const std::size_t first = std::min<std::size_t>(std::size_t(std::max(count, 0)), a.peaks.size());
    for (std::size_t i = 0; i < first; ++i) {
        list.push_back({60 * fr / a.peaks[i].lag, a.peaks[i].score});
        lags.push_back(a.peaks[i].lag);
    }
    if (!near(chosen.lag)) {
        list.push_back({60 * fr / chosen.lag, chosen.score});
        lags.push_back(chosen.lag);
    }
    for (double ratio : {2.0, 0.5, 1.5, 2.0 / 3.0}) {
        const double c = chosen.lag / ratio;
        if (near(c)) continue;
        double s = 0;
        const double f = std::floor(c);
        if (c >= 1 && f + 1 < double(a.enhancedAcf.size())) {
            const std::size_t i = std::size_t(f);
            s = a.enhancedAcf[i] + (c - f) * (a.enhancedAcf[i + 1] - a.enhancedAcf[i]);
        }
        list.push_back({60 * fr / c, s});
        lags.push_back(c);
    }
    std::stable_sort(list.begin(), list.end(), [](const TempoCandidate& p, const TempoCandidate& q) { return p.score > q.score; });
    return list;
}

}  // namespace dravkit
