#include "dravkit/dsp/transients.h"

#include <algorithm>
#include <cmath>

#include "dravkit/dsp/rounding.h"
#include "dravkit/dsp/spectral.h"

namespace dravkit {

namespace {

// Above this the magnitude rows are computed twice instead of being kept.
constexpr int64_t kKeptRowsBytes = int64_t(64) << 20;

}  // namespace

std::vector<float> detrendEnvelope(const std::vector<double>& v, double frameRate) {
    const int64_t m = int64_t(v.size());
    std::vector<float> out(v.size(), 0.0f);
    if (m == 0) return out;
    const int64_t w = std::max<int64_t>(1, roundAway(0.2 * frameRate));
    std::vector<double> prefix(v.size() + 1, 0.0);
    for (int64_t i = 0; i < m; ++i) prefix[std::size_t(i + 1)] = prefix[std::size_t(i)] + v[std::size_t(i)];
    std::vector<double> d(v.size());
    double top = 0;
    for (int64_t i = 0; i < m; ++i) {
        const int64_t lo = std::max<int64_t>(0, i - w), hi = std::min(m - 1, i + w);
        const double mean = (prefix[std::size_t(hi + 1)] - prefix[std::size_t(lo)]) / double(hi - lo + 1);
        d[std::size_t(i)] = std::max(0.0, v[std::size_t(i)] - mean);
        top = std::max(top, d[std::size_t(i)]);
    }
    if (top > 0)
        for (int64_t i = 0; i < m; ++i) out[std::size_t(i)] = float(d[std::size_t(i)] / top);
    return out;
}

int onsetHop(double rate) { return int(std::max<int64_t>(1, roundAway(rate * 256 / 44100))); }

int onsetFrameSize(double rate) {
    const int64_t power = roundAway(std::log2(std::max(rate * 1024 / 44100, 1.0)));
    return int(std::max<int64_t>(64, int64_t(1) << std::clamp<int64_t>(power, 0, 24)));
}

OnsetCurve onsetStrength(const AudioBuffer& buffer) {
    OnsetCurve curve;
    const double rate = buffer.sampleRate;
    if (buffer.samples.empty() || buffer.frames() == 0 || !(rate > 0)) return curve;
    const int hop = onsetHop(rate);
    const int n = onsetFrameSize(rate);
    curve.frameRate = rate / hop;

    const std::vector<float> mono = buffer.mono();
    const int64_t length = int64_t(mono.size());
    Stft stft(n, hop, WindowKind::Hann);
    const int64_t bins = n / 2 + 1;
    const int64_t last = length / hop;  // frames 0 … last
    const int64_t frames = last + 1;
    std::vector<float> re(static_cast<std::size_t>(bins)), im(static_cast<std::size_t>(bins));

    const bool keep = frames * bins * int64_t(sizeof(float)) <= kKeptRowsBytes;
    std::vector<float> rows(keep ? std::size_t(frames * bins) : 0);
    std::vector<float> row(static_cast<std::size_t>(bins));
    auto magnitudes = [&](int64_t j, float* out) {
        stft.analyze(mono.data(), length, j * hop - n / 2, re.data(), im.data());
        for (int64_t k = 0; k < bins; ++k) out[k] = std::hypot(re[std::size_t(k)], im[std::size_t(k)]);
    };

    float peak = 0;
    for (int64_t j = 0; j < frames; ++j) {
        float* out = keep ? &rows[std::size_t(j * bins)] : row.data();
        magnitudes(j, out);
        for (int64_t k = 0; k < bins; ++k) peak = std::max(peak, out[k]);
    }
    if (!(peak > 0)) {
        curve.values.assign(std::size_t(frames), 0.0f);
        return curve;
    }

    // Log-compressed magnitudes and their positive differences frame to frame.
    std::vector<double> flux(std::size_t(frames), 0.0);
    std::vector<float> previous(static_cast<std::size_t>(bins)), current(static_cast<std::size_t>(bins));
    const double toLog = 1000.0 / peak;
    for (int64_t j = 0; j < frames; ++j) {
        const float* mags = keep ? &rows[std::size_t(j * bins)] : row.data();
        if (!keep) magnitudes(j, row.data());
        double sum = 0;
        for (int64_t k = 0; k < bins; ++k) {
            current[std::size_t(k)] = float(std::log1p(toLog * mags[k]));
            sum += j == 0 ? current[std::size_t(k)]
                          : std::max(0.0f, current[std::size_t(k)] - previous[std::size_t(k)]);
        }
        flux[std::size_t(j)] = sum;
        std::swap(previous, current);
    }

    curve.values = detrendEnvelope(flux, curve.frameRate);
    return curve;
}

std::vector<double> pickOnsets(const OnsetCurve& curve) {
    std::vector<double> times;
    const double rate = curve.frameRate;
    const int64_t n = int64_t(curve.values.size());
    if (n == 0 || !(rate > 0)) return times;
    const int64_t medianSpan = std::max<int64_t>(1, roundAway(rate * 0.1));
    const int64_t peakSpan = std::max<int64_t>(1, roundAway(rate * 0.02));
    const int64_t minGap = std::max<int64_t>(1, roundAway(rate * 0.03));
    const std::vector<float>& v = curve.values;

    std::vector<int64_t> picked;
    std::vector<float> window;
    for (int64_t j = 0; j < n; ++j) {
        const float value = v[std::size_t(j)];
        if (!(value > 0)) continue;
        bool isPeak = true;
        for (int64_t i = std::max<int64_t>(0, j - peakSpan); i <= std::min(n - 1, j + peakSpan) && isPeak; ++i)
            if (v[std::size_t(i)] > value || (i < j && v[std::size_t(i)] == value)) isPeak = false;
        if (!isPeak) continue;
        const int64_t lo = std::max<int64_t>(0, j - medianSpan), hi = std::min(n - 1, j + medianSpan);
        window.assign(v.begin() + lo, v.begin() + hi + 1);
        auto middle = window.begin() + std::ptrdiff_t(window.size() / 2);
        std::nth_element(window.begin(), middle, window.end());
        if (!(value >= *middle + 0.05f)) continue;
        if (picked.empty() || j - picked.back() >= minGap)
            picked.push_back(j);
        else if (v[std::size_t(picked.back())] < value)
            picked.back() = j;
    }
    times.reserve(picked.size());
    for (int64_t j : picked) times.push_back(double(j) / rate);
    return times;
}

std::vector<int64_t> refineOnsets(const std::vector<float>& mono, double rate, const std::vector<double>& timesSec) {
    std::vector<int64_t> positions;
    const int64_t count = int64_t(mono.size());
    if (count == 0 || !(rate > 0)) return positions;
    std::vector<double> times;
    for (double t : timesSec)
        if (std::isfinite(t)) times.push_back(t);
    std::sort(times.begin(), times.end());

    const int64_t hop = std::max<int64_t>(1, roundAway(rate * 16 / 44100));
    const int64_t width = std::max<int64_t>(4, roundAway(rate * 0.0015));
    const int64_t points = count / hop + 1;
    const int64_t lag = std::max<int64_t>(1, width / hop);
    auto clampSample = [&](int64_t p) { return std::clamp<int64_t>(p, 0, count - 1); };

    if (points <= lag + 1) {
        for (double t : times) {
            const int64_t p = clampSample(roundEven(rate * t));
            if (positions.empty() || positions.back() != p) positions.push_back(p);
        }
        return positions;
    }

    // The RMS envelope from a running sum of squares.
    std::vector<double> squares(std::size_t(count) + 1, 0.0);
    for (int64_t i = 0; i < count; ++i)
        squares[std::size_t(i + 1)] = squares[std::size_t(i)] + double(mono[std::size_t(i)]) * mono[std::size_t(i)];
    std::vector<double> env(std::size_t(points), 0.0);
    for (int64_t g = 0; g < points; ++g) {
        const int64_t a = std::max<int64_t>(0, g * hop - width / 2);
        const int64_t b = std::min(count, g * hop + width / 2);
        if (b > a) env[std::size_t(g)] = std::sqrt(std::max(0.0, squares[std::size_t(b)] - squares[std::size_t(a)]) / double(b - a));
    }

    const int64_t radius = roundAway(rate * 0.025 / double(hop));
    const int64_t back = roundAway(rate * 0.01 / double(hop));
    const int64_t ahead = roundAway(rate * 0.005 / double(hop));
    auto pointOf = [&](double t) { return roundAway(rate * t / double(hop)); };
    for (std::size_t i = 0; i < times.size(); ++i) {
        const int64_t c = pointOf(times[i]);
        int64_t lo = c - radius, hi = c + radius;
        if (i > 0) lo = std::max(lo, (c + pointOf(times[i - 1])) / 2 + 1);
        if (i + 1 < times.size()) hi = std::min(hi, (c + pointOf(times[i + 1])) / 2 - 1);
        lo = std::clamp(lo, lag, points - 1);
        hi = std::clamp(hi, lag, points - 1);
        int64_t position = clampSample(roundAway(rate * times[i]));
        int64_t best = -1;
        double bestRise = 0;
        for (int64_t e = lo; e <= hi; ++e) {
            const double rise = env[std::size_t(e)] - env[std::size_t(e - lag)];
            if (rise > bestRise) {
                bestRise = rise;
                best = e;
            }
        }
        if (best >= 0) {
            const int64_t from = std::max<int64_t>(0, best - back);
            double low = env[std::size_t(best)], high = env[std::size_t(best)];
            for (int64_t g = from; g <= best; ++g) low = std::min(low, env[std::size_t(g)]);
            for (int64_t g = best; g <= std::min(best + ahead, points - 1); ++g) high = std::max(high, env[std::size_t(g)]);
            const double level = low + 0.1 * (high - low);
            int64_t s = best;
            while (s > from && env[std::size_t(s - 1)] > level) --s;
            position = clampSample(s * hop - width / 2);
        }
        positions.push_back(position);
    }
    std::sort(positions.begin(), positions.end());
    const int64_t gap = roundAway(rate * 0.015);
    std::vector<int64_t> kept;
    for (int64_t p : positions)
        if (kept.empty() || p - kept.back() >= gap) kept.push_back(p);
    return kept;
}

std::vector<int64_t> detectTransients(const AudioBuffer& buffer, const std::vector<float>& mono) {
    return refineOnsets(mono, buffer.sampleRate, pickOnsets(onsetStrength(buffer)));
}

}  // namespace dravkit
