#include "dravkit/beats/onset_features.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "dravkit/dsp/spectral.h"
#include "dravkit/dsp/transients.h"

namespace dravkit {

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
    float peak = 0;
    for (float v : x) peak = std::max(peak, std::fabs(v));
    if (!(peak > 0) || count == 0) return f;

    Stft stft(int(n), int(hop), WindowKind::Hann);
    double windowSum = 0;
    for (float w : stft.window()) windowSum += w;
    const float gain = float(1000 / (peak * 0.5 * windowSum));
    const int bins = int(n / 2 + 1);
    const auto bank = melFilterBank(40, rate, int(n), bins);
    int lowEnd = 1;
    while (lowEnd < bins && double(lowEnd) * rate / double(n) < 150) ++lowEnd;

    std::vector<float> re(static_cast<std::size_t>(bins)), im(static_cast<std::size_t>(bins)), mag(static_cast<std::size_t>(bins));
    std::array<std::vector<float>, 3> logs;
    for (auto& l : logs) l.assign(static_cast<std::size_t>(bins), 0.0f);
    std::vector<float> bandsNow(bank.size(), 0.0f), bandsBefore(bank.size(), 0.0f);
    std::vector<double> flux1(frames), fluxBands(frames);
    std::vector<float> low(frames);
    for (std::size_t t = 0; t < frames; ++t) {
        stft.analyze(x.data(), count, int64_t(t) * hop - n / 2, re.data(), im.data());
        for (int k = 0; k < bins; ++k) mag[std::size_t(k)] = std::sqrt(re[std::size_t(k)] * re[std::size_t(k)] + im[std::size_t(k)] * im[std::size_t(k)]);
        std::vector<float>& now = logs[t % 3];
        const std::vector<float>* one = t >= 1 ? &logs[(t + 2) % 3] : nullptr;
        const std::vector<float>* two = t >= 2 ? &logs[(t + 1) % 3] : nullptr;
        double f1 = 0, f2 = 0;
        for (int k = 0; k < bins; ++k) {
            const float l = std::log1p(gain * mag[std::size_t(k)]);
            now[std::size_t(k)] = l;
            f1 += std::max(0.0f, l - (one ? (*one)[std::size_t(k)] : 0.0f));
            f2 += std::max(0.0f, l - (two ? (*two)[std::size_t(k)] : 0.0f));
        }
        flux1[t] = f1;
        f.lag2Flux[t] = float(f2);

        double fb = 0;
        for (std::size_t b = 0; b < bank.size(); ++b) {
            float sum = 0;
            for (const MelTap& tap : bank[b]) sum += tap.weight * mag[std::size_t(tap.bin)];
            bandsNow[b] = std::log1p(gain * sum);
            fb += std::max(0.0f, bandsNow[b] - bandsBefore[b]);
        }
        std::swap(bandsNow, bandsBefore);
        fluxBands[t] = fb;

        float lowSum = 0;
        for (int k = 1; k < lowEnd; ++k) lowSum += mag[std::size_t(k)];
        low[t] = std::log1p(gain * lowSum);
    }
    for (std::size_t t = 0; t < frames; ++t) f.lowBandRise[t] = std::max(0.0f, low[t] - (t >= 2 ? low[t - 2] : 0.0f));
    f.onset = detrendEnvelope(flux1, f.frameRate);
    f.bandFlux = detrendEnvelope(fluxBands, f.frameRate);
    return f;
}

}  // namespace dravkit
