#include "dravkit/dsp/stretch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>

#include "dravkit/dsp/rounding.h"
#include "dravkit/dsp/spectral.h"
#include "dravkit/dsp/transients.h"
#include "dravkit/log.h"
#include "dravkit/memory_room.h"

namespace dravkit {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

double princarg(double x) { return x - kTwoPi * std::floor(0.5 + x / kTwoPi); }

[[noreturn]] void refuse(const std::string& text) { throw std::invalid_argument(text); }

AudioBuffer emptyLike(const AudioBuffer& input) { return AudioBuffer(input.sampleRate, input.channels, 0); }

SincTable stretchSincTable() { return SincTable(32, 9.0, 512); }

}  // namespace

void checkStretchRoom(int64_t bytes) {
    if (memoryFits(bytes)) return;
    throw std::runtime_error(formatString("stretch: not enough memory for the result (%.0f MB needed, %.0f MB available)",
                                          double(bytes) / 1048576.0, double(memoryRoomBytes()) / 1048576.0));
}

int64_t stretchedFrames(int64_t frames, double ratio) {
    if (!std::isfinite(ratio) || !(ratio > 0)) return 0;
    return std::max<int64_t>(0, roundEven(double(frames) * ratio));
}

void checkStretch(const AudioBuffer& input, const StretchParams& p) {
    if (!input.isConsistent() || input.channels < 1) refuse("stretch: input buffer is empty or inconsistent");
    if (!std::isfinite(p.ratio) || p.ratio < 0.05 || p.ratio > 20) refuse("stretch: ratio must be within [0.05, 20]");
    if (!std::isfinite(p.pitchSemitones) || std::fabs(p.pitchSemitones) > 48)
        refuse("stretch: pitchSemitones must be within +-48");
    if (p.pitchSemitones != 0 && p.mode != StretchMode::Complex)
        refuse("stretch: an independent pitch shift is only available in Complex mode");
    if (p.mode == StretchMode::Complex) {
        if (p.fftSize < 64 || !Fft::isSupportedSize(p.fftSize))
            refuse("stretch: fftSize " + std::to_string(p.fftSize) + " is not supported (use a power of two >= 64)");
        if (p.hopOut < 1 || p.hopOut > p.fftSize / 2) refuse("stretch: hopOut must be within [1, fftSize/2]");
    }
    if (p.mode == StretchMode::Slice) {
        if (!std::isfinite(p.sliceEnvelopeMs) || p.sliceEnvelopeMs < 0) refuse("stretch: sliceEnvelopeMs must be >= 0");
        for (double t : p.onsetsSec)
            if (!std::isfinite(t)) refuse("stretch: onsetsSec contains a non-finite value");
    }
}

AudioBuffer stretchAudio(const AudioBuffer& input, const StretchParams& params) {
    checkStretch(input, params);
    if (input.samples[0].empty()) return emptyLike(input);
    switch (params.mode) {
        case StretchMode::Complex: return stretchComplex(input, params);
        case StretchMode::Slice: return stretchSlices(input, params);
        case StretchMode::Resample: return stretchResample(input, params);
    }
    refuse("stretch: unknown mode");
}

AudioBuffer stretchResample(const AudioBuffer& input, const StretchParams& params) {
    const int64_t frames = stretchedFrames(input.frames(), params.ratio);
    checkStretchRoom(frames * input.channels * int64_t(sizeof(float)));
    return resampleToLength(input, frames, stretchSincTable());
}

// ---- time map --------------------------------------------------------------

TimeMap TimeMap::linear(double a, double b) {
    TimeMap map;
    map.input.push_back(0);
    map.output.push_back(0);
    if (a > 0 && b > 0) {
        map.input.push_back(a);
        map.output.push_back(b);
    }
    return map;
}

TimeMap TimeMap::withTransients(double a, double b, const std::vector<int64_t>& onsets, double maxBefore,
                                double maxAfter) {
    if (a <= 0 || b <= 0) return linear(a, b);
    const double f = b / a;
    const double e = f >= 1 ? 0.5 : std::min(f / (2 - f), 0.5);
    std::vector<double> kept;
    for (int64_t h : onsets)
        if (h > 0 && double(h) < a && (kept.empty() || double(h) > kept.back())) kept.push_back(double(h));
    if (kept.empty()) return linear(a, b);

    TimeMap map;
    map.input.push_back(0);
    map.output.push_back(0);
    auto append = [&](double x, double y) {
        if (x > map.input.back() && y > map.output.back()) {
            map.input.push_back(x);
            map.output.push_back(y);
        }
    };
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const double h = kept[i];
        const double before =
            i == 0 ? std::min(h * e, maxBefore) : std::min((h - kept[i - 1]) * e * 0.5, maxBefore);
        append(h - before, f * h - before);
        const double after =
            i + 1 == kept.size() ? std::min((a - h) * e, maxAfter) : std::min((kept[i + 1] - h) * e * 0.5, maxAfter);
        append(h + after, f * h + after);
    }
    append(a, b);
    return map;
}

double TimeMap::inputAt(double y) const {
    if (output.empty()) return y;
    if (y <= output.front()) return y - output.front() + input.front();
    if (y >= output.back()) return y - output.back() + input.back();
    const std::size_t k = std::size_t(std::upper_bound(output.begin(), output.end(), y) - output.begin());
    const double span = output[k] - output[k - 1];
    if (span <= 0) return input[k - 1];
    return input[k - 1] + (y - output[k - 1]) / span * (input[k] - input[k - 1]);
}

// ---- phase vocoder ---------------------------------------------------------

bool findSpectralPeaks(const std::vector<double>& mag, std::vector<int>& owner, std::vector<int>& peaks) {
    const int n = int(mag.size());
    peaks.clear();
    double top = 0;
    for (double m : mag) top = std::max(top, m);
    if (top <= 0) return false;
    const double floor = top * 1e-5;
    for (int k = 2; k < n - 2; ++k) {
        const double m = mag[std::size_t(k)];
        if (m > floor && m > mag[std::size_t(k - 1)] && m > mag[std::size_t(k - 2)] && m >= mag[std::size_t(k + 1)] &&
            m >= mag[std::size_t(k + 2)])
            peaks.push_back(k);
    }
    if (peaks.empty()) return false;
    owner.assign(std::size_t(n), peaks.front());
    for (std::size_t i = 0; i + 1 < peaks.size(); ++i) {
        const int p = peaks[i], q = peaks[i + 1];
        int trough = p;
        for (int k = p + 1; k < q; ++k)
            if (trough == p || mag[std::size_t(k)] < mag[std::size_t(trough)]) trough = k;
        for (int k = p + 1; k <= trough; ++k) owner[std::size_t(k)] = p;
        for (int k = trough + 1; k <= q; ++k) owner[std::size_t(k)] = q;
    }
    for (int k = peaks.back(); k < n; ++k) owner[std::size_t(k)] = peaks.back();
    return true;
}

AudioBuffer stretchComplex(const AudioBuffer& input, const StretchParams& params) {
    const int64_t a = input.frames();
    const int64_t finalFrames = stretchedFrames(a, params.ratio);
    if (a == 0 || finalFrames == 0) return emptyLike(input);
    const bool shift = std::fabs(params.pitchSemitones) > 1e-9;
    const double q = shift ? std::pow(2.0, params.pitchSemitones / 12.0) : 1.0;
    const int64_t b = shift ? std::max<int64_t>(1, roundEven(double(a) * params.ratio * q)) : finalFrames;
    const int channels = input.channels;
    // Per channel: the two sums (double) and the finished samples; then the
    // resampled copy when the pitch moves; and the mono mix.
    checkStretchRoom(int64_t(channels) * b * 20 + (shift ? int64_t(channels) * finalFrames * 4 : 0) + a * 4);

    const int n = params.fftSize, hop = params.hopOut, bins = n / 2 + 1;
    const bool needMono = params.lockPhases || params.keepTransients;
    const std::vector<float> mono = needMono ? input.mono() : std::vector<float>();

    std::vector<int64_t> onsets;
    if (params.keepTransients) onsets = detectTransients(input, mono);
    const TimeMap map = onsets.empty() ? TimeMap::linear(double(a), double(b))
                                       : TimeMap::withTransients(double(a), double(b), onsets, n / 2, n / 2);

    // Frame m is synthesised at s_m and analysed at p_m, its centre taken
    // through the map.
    const int64_t frameCount = (n + b) / hop + 1;
    std::vector<int64_t> analysisAt(static_cast<std::size_t>(frameCount));
    for (int64_t m = 0; m < frameCount; ++m) {
        const int64_t s = m * hop - (n - hop);
        analysisAt[std::size_t(m)] = roundEven(map.inputAt(double(s + n / 2)) - n / 2);
    }
    // Phases restart on frame 0 and on the first frame whose window holds
    // each onset.
    std::vector<char> reset(std::size_t(frameCount), 0);
    reset[0] = 1;
    for (int64_t u : onsets) {
        const auto it = std::upper_bound(analysisAt.begin(), analysisAt.end(), u - n);
        if (it != analysisAt.end() && *it <= u) reset[std::size_t(it - analysisAt.begin())] = 1;
    }

    std::vector<double> advance(static_cast<std::size_t>(bins));
    for (int k = 0; k < bins; ++k) advance[std::size_t(k)] = kTwoPi * k * hop / n;

    struct Channel {
        std::vector<double> synthesis, analysis;
        int64_t previous = std::numeric_limits<int64_t>::min();
        OverlapAdd out;
        explicit Channel(int size, int count) : synthesis(static_cast<std::size_t>(count)), analysis(static_cast<std::size_t>(count)), out(size, WindowKind::Hann) {}
    };
    std::vector<Channel> state;
    state.reserve(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        state.emplace_back(n, bins);
        state.back().out.begin(0, b);
    }

    Stft stft(n, hop, WindowKind::Hann);
    std::vector<float> re(static_cast<std::size_t>(bins)), im(static_cast<std::size_t>(bins));
    std::vector<double> magnitude(static_cast<std::size_t>(bins)), phase(static_cast<std::size_t>(bins)), earlier(static_cast<std::size_t>(bins)),
        target(static_cast<std::size_t>(bins)), monoMagnitude(static_cast<std::size_t>(bins));
    std::vector<int> owner, peaks;
    std::vector<char> isPeak(std::size_t(bins), 0);

    for (int64_t m = 0; m < frameCount; ++m) {
        const int64_t p = analysisAt[std::size_t(m)];
        const int64_t s = m * hop - (n - hop);
        bool locked = false;
        if (params.lockPhases) {
            stft.analyze(mono.data(), a, p, re.data(), im.data());
            for (int k = 0; k < bins; ++k) monoMagnitude[std::size_t(k)] = std::hypot(double(re[std::size_t(k)]), double(im[std::size_t(k)]));
            locked = findSpectralPeaks(monoMagnitude, owner, peaks);
            std::fill(isPeak.begin(), isPeak.end(), 0);
            if (locked)
                for (int k : peaks) isPeak[std::size_t(k)] = 1;
        }
        for (int c = 0; c < channels; ++c) {
            Channel& ch = state[std::size_t(c)];
            const float* signal = input.samples[std::size_t(c)].data();
            stft.analyze(signal, a, p, re.data(), im.data());
            for (int k = 0; k < bins; ++k) {
                const double x = re[std::size_t(k)], y = im[std::size_t(k)];
                magnitude[std::size_t(k)] = std::hypot(x, y);
                phase[std::size_t(k)] = std::atan2(y, x);
            }
            if (reset[std::size_t(m)]) {
                target = phase;
            } else {
                const std::vector<double>* before = &ch.analysis;
                if (ch.previous != p - hop) {
                    stft.analyze(signal, a, p - hop, re.data(), im.data());
                    for (int k = 0; k < bins; ++k) earlier[std::size_t(k)] = std::atan2(double(im[std::size_t(k)]), double(re[std::size_t(k)]));
                    before = &earlier;
                }
                const std::vector<double>& g = *before;
                for (int k = 0; k < bins; ++k) {
                    if (locked && !isPeak[std::size_t(k)]) continue;
                    const std::size_t i = std::size_t(k);
                    target[i] = ch.synthesis[i] + advance[i] + princarg(phase[i] - g[i] - advance[i]);
                }
                if (locked)
                    for (int k = 0; k < bins; ++k) {
                        if (isPeak[std::size_t(k)]) continue;
                        const std::size_t i = std::size_t(k), o = std::size_t(owner[i]);
                        target[i] = phase[i] + target[o] - phase[o];
                    }
            }
            for (int k = 0; k < bins; ++k) {
                const std::size_t i = std::size_t(k);
                re[i] = float(magnitude[i] * std::cos(target[i]));
                im[i] = float(magnitude[i] * std::sin(target[i]));
                ch.synthesis[i] = princarg(target[i]);
            }
            ch.out.add(re.data(), im.data(), s);
            ch.analysis = phase;
            ch.previous = p;
        }
    }

    AudioBuffer out(input.sampleRate, channels, 0);
    for (int c = 0; c < channels; ++c) {
        out.samples[std::size_t(c)] = state[std::size_t(c)].out.finish();
        state[std::size_t(c)].out.begin(0, 0);  // its sums go before the next channel's result comes
    }
    if (!shift) return out;
    return resampleToLength(out, finalFrames, stretchSincTable());
}

}  // namespace dravkit
