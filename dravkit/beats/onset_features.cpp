#include "dravkit/beats/onset_features.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__SSE__)
#include <immintrin.h>
#endif

#include "dravkit/beats/beat_clones.h"
#include "dravkit/dsp/spectral.h"
#include "dravkit/dsp/transients.h"

namespace dravkit {

namespace {

// The loops below vectorise only without branches, and a float comparison
// or a choice between floats can make one: the choices are made in integer
// arithmetic on bit patterns.

// ln(u) for finite u >= 1: the mantissa brought to [sqrt(1/2), sqrt(2)), a
// polynomial in it (Cephes' single-precision coefficients, about 1 ulp),
// and the exponent times ln 2 in two parts.
inline float logAtLeastOne(float u) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(u);
    const std::uint32_t mantissa = (bits & 0x7fffffu) | 0x3f800000u;  // [1, 2)
    const std::uint32_t high = (0x3fb504f3u - mantissa) >> 31;         // 1 above sqrt(2): halved
    const float x = std::bit_cast<float>(mantissa - (high << 23)) - 1.0f, z = x * x;
    const float fe = float(int(bits >> 23) - 127 + int(high));
    float y = 7.0376836292e-2f;
    y = y * x - 1.1514610310e-1f;
    y = y * x + 1.1676998740e-1f;
    y = y * x - 1.2420140846e-1f;
    y = y * x + 1.4249322787e-1f;
    y = y * x - 1.6668057665e-1f;
    y = y * x + 2.0000714765e-1f;
    y = y * x - 2.4999993993e-1f;
    y = y * x + 3.3333331174e-1f;
    y = y * x * z - 2.12194440e-4f * fe - 0.5f * z;
    return x + y + 0.693359375f * fe;
}

// ln(1 + y) for finite y >= 0: ln(u) for u = 1 + y, less what rounding
// added to u (to first order, that over u), which also gives y for a y
// lost in rounding.
inline float log1pOf(float y) {
    const float u = 1.0f + y;
    return logAtLeastOne(u) - ((u - 1.0f) - y) / u;
}

// max(x, 0), -0 and all.
inline float positive(float x) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    return std::bit_cast<float>(bits & ~std::uint32_t(std::int32_t(bits) >> 31));
}

// The largest |x| of the samples, NaNs passed over. Non-negative floats
// order as their bit patterns do; only a NaN (beyond infinity's pattern)
// sends it the slow way.
BEAT_CLONES float largestMagnitude(const float* x, std::size_t count) {
    std::uint32_t top = 0;
    for (std::size_t i = 0; i < count; ++i) top = std::max(top, std::bit_cast<std::uint32_t>(x[i]) & 0x7fffffffu);
    if (top <= 0x7f800000u) return std::bit_cast<float>(top);
    float peak = 0;
    for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

// One hop's spectrum: magnitudes, their compressed logs, and the summed
// rises of the logs over the previous hop's and the one before's.
BEAT_CLONES void logSpectrum(const float* re, const float* im, int bins, float gain, const float* one,
                             const float* two, float* mag, float* logs, double& rise1, double& rise2) {
    int k = 0;
#if defined(__SSE__)
    // std::sqrt keeps errno's check, and with it a branch.
    for (; k + 4 <= bins; k += 4) {
        const __m128 r = _mm_loadu_ps(re + k), i = _mm_loadu_ps(im + k);
        _mm_storeu_ps(mag + k, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(r, r), _mm_mul_ps(i, i))));
    }
#endif
    for (; k < bins; ++k) mag[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
    for (k = 0; k < bins; ++k) logs[k] = log1pOf(gain * mag[k]);
    constexpr int kLanes = 8;
    double sum1[kLanes] = {}, sum2[kLanes] = {};
    for (k = 0; k + kLanes <= bins; k += kLanes) {
        for (int r = 0; r < kLanes; ++r) {
            sum1[r] += double(positive(logs[k + r] - one[k + r]));
            sum2[r] += double(positive(logs[k + r] - two[k + r]));
        }
    }
    for (; k < bins; ++k) {
        sum1[0] += double(positive(logs[k] - one[k]));
        sum2[0] += double(positive(logs[k] - two[k]));
    }
    rise1 = rise2 = 0;
    for (int r = 0; r < kLanes; ++r) {
        rise1 += sum1[r];
        rise2 += sum2[r];
    }
}

}  // namespace

std::vector<std::vector<MelTap>> melFilterBank(int bands, double rate, int n, int bins) {
    auto mel = [](double f) { return 2595 * std::log10(1 + f / 700); };
    auto hz = [](double m) { return 700 * (std::pow(10.0, m / 2595) - 1); };
    const double low = mel(30), top = mel(std::min(rate / 2, 11000.0));
    std::vector<double> points(static_cast<std::size_t>(bands + 2));
    for (int i = 0; i < bands + 2; ++i) points[std::size_t(i)] = hz(low + i * (top - low) / (bands + 1));
    std::vector<std::vector<MelTap>> bank(std::size_t(std::max(bands, 0)));
    const double binHz = rate / n;
    for (int j = 0; j < bands; ++j) {
        const double a = points[std::size_t(j)], c = points[std::size_t(j + 1)], b = points[std::size_t(j + 2)];
        auto& band = bank[std::size_t(j)];
        for (int k = 0; k < bins; ++k) {
            const double f = k * binHz;
            double w = 0;
            if (a < f && f < c)
                w = (f - a) / (c - a);
            else if (c <= f && f < b)
                w = (b - f) / (b - c);
            if (w > 0) band.push_back({uint64_t(k), float(w)});
        }
        if (band.empty())
            band.push_back({uint64_t(std::min<long>(std::lround(c / binHz), bins - 1)), 1.0f});
    }
    return bank;
}

OnsetFeatures computeOnsetFeatures(double rate, const std::vector<float>& x) {
    OnsetFeatures f;
    const int64_t count = int64_t(x.size());
    f.sampleRate = rate;
    f.hop = onsetHop(rate);
    f.fftSize = onsetFrameSize(rate);
    f.frameRate = rate / f.hop;
    const int64_t hop = f.hop, n = f.fftSize;
    f.frames = uint64_t(count / hop + 1);
    const std::size_t frames = std::size_t(f.frames);

    const int64_t blocks = (count + hop - 1) / hop;
    f.energy.assign(static_cast<std::size_t>(blocks), 0.0f);
    for (int64_t b = 0; b < blocks; ++b) {
        const int64_t from = b * hop, to = std::min((b + 1) * hop, count);
        double sum = 0;
        for (int64_t i = from; i < to; ++i) sum += double(x[std::size_t(i)]) * x[std::size_t(i)];
        f.energy[std::size_t(b)] = float(sum / double(to - from));
    }

    f.onset.assign(frames, 0.0f);
    f.bandFlux.assign(frames, 0.0f);
    f.lowBandRise.assign(frames, 0.0f);
    f.lag2Flux.assign(frames, 0.0f);
    const float peak = largestMagnitude(x.data(), x.size());
    if (!(peak > 0) || count == 0) return f;

    Stft stft(int(n), int(hop), WindowKind::Hann);
    double windowSum = 0;
    for (float w : stft.window()) windowSum += w;
    const float gain = float(1000 / (peak * 0.5 * windowSum));
    const int bins = int(n / 2 + 1);
    const auto bank = melFilterBank(40, rate, int(n), bins);
    int lowEnd = 1;
    while (lowEnd < bins && double(lowEnd) * rate / double(n) < 150) ++lowEnd;

    const std::size_t binCount = std::size_t(bins);
    std::vector<float> re(binCount), im(binCount), mag(binCount);
    // The last three hops' log spectra; before the first, zeros.
    std::array<std::vector<float>, 3> logs;
    for (auto& l : logs) l.assign(binCount, 0.0f);
    std::vector<float> bandsNow(bank.size(), 0.0f), bandsBefore(bank.size(), 0.0f);
    std::vector<double> flux1(frames), fluxBands(frames);
    std::vector<float> low(frames);
    for (std::size_t t = 0; t < frames; ++t) {
        stft.analyze(x.data(), count, int64_t(t) * hop - n / 2, re.data(), im.data());
        std::vector<float>& now = logs[t % 3];
        const std::vector<float>& one = logs[(t + 2) % 3];
        const std::vector<float>& two = logs[(t + 1) % 3];
        double f1 = 0, f2 = 0;
        logSpectrum(re.data(), im.data(), bins, gain, one.data(), two.data(), mag.data(), now.data(), f1, f2);
        flux1[t] = f1;
        f.lag2Flux[t] = float(f2);

        double fb = 0;
        for (std::size_t b = 0; b < bank.size(); ++b) {
            float sum = 0;
            for (const MelTap& tap : bank[b]) sum += tap.weight * mag[std::size_t(tap.bin)];
            bandsNow[b] = log1pOf(gain * sum);
            fb += std::max(0.0f, bandsNow[b] - bandsBefore[b]);
        }
        std::swap(bandsNow, bandsBefore);
        fluxBands[t] = fb;

        float lowSum = 0;
        for (int k = 1; k < lowEnd; ++k) lowSum += mag[std::size_t(k)];
        low[t] = log1pOf(gain * lowSum);
    }
    for (std::size_t t = 0; t < frames; ++t) f.lowBandRise[t] = std::max(0.0f, low[t] - (t >= 2 ? low[t - 2] : 0.0f));
    f.onset = detrendEnvelope(flux1, f.frameRate);
    f.bandFlux = detrendEnvelope(fluxBands, f.frameRate);
    return f;
}

}  // namespace dravkit
