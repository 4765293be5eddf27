#include "quor/audio/audio_fx_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace quor {

namespace afx = dravkit::audiofx;

void fftInPlace(float* re, float* im, int n) {
    if (n < 1 || (n & (n - 1)) != 0) throw std::invalid_argument("fftInPlace: the size must be a power of two");
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (int length = 2; length <= n; length <<= 1) {
        const int half = length / 2;
        const double angle = -2 * std::numbers::pi / length;
        for (int k = 0; k < half; ++k) {
            // Each twiddle from its own angle: a running product drifts over
            // 2048 steps.
            const float wr = float(std::cos(angle * k)), wi = float(std::sin(angle * k));
            for (int start = 0; start < n; start += length) {
                const int a = start + k, b = a + half;
                const float tr = re[b] * wr - im[b] * wi;
                const float ti = re[b] * wi + im[b] * wr;
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
        }
    }
}

namespace {

std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string frequencyText(double hertz) {
    return hertz >= 1000 ? formatted("%.2f kHz", hertz / 1000) : formatted("%.0f Hz", hertz);
}

std::string audioFxValueText(const afx::ParamSpec& param, double value) {
    if (param.unit == "Hz") return frequencyText(value);
    if (param.unit == "dB") {
        // Small negative values would read "-0.0 dB".
        if (std::fabs(value) < 0.05) return "0.0 dB";
        return formatted(value > 0.04 ? "+%.1f dB" : "%.1f dB", value);
    }
    if (param.unit == ":1") return formatted("%.1f:1", value);
    char text[96];
    const int decimals = std::clamp(param.decimals, 0, 9);
    if (param.unit.empty()) std::snprintf(text, sizeof text, "%.*f", decimals, value);
    else std::snprintf(text, sizeof text, "%.*f %s", decimals, value, param.unit.c_str());
    return text;
}

bool audioFxHasGraph(const std::string& effectId) {
    return effectId == "eq" || effectId == "compressor" || effectId == "limiter";
}

void audioFxPaletteSize(const std::string& effectId, float& width, float& height) {
    if (effectId == "eq") width = 440, height = 300;
    else if (effectId == "compressor") width = 400, height = 270;
    else width = 360, height = 250;
}

namespace {

double frameStep(double& last, double now) {
    const double dt = last < 0 ? 0 : std::clamp(now - last, 0.0, 0.25);
    last = now;
    return dt;
}

float levelDb(float peak) { return peak > 0.000001f ? 20 * std::log10(peak) : -120.f; }

void stepMeter(AudioFxMeter& m, float level, float floor, double dt, double now) {
    m.display = std::max({float(m.display - 30 * dt), level, floor});
    if (m.display >= m.hold) {
        m.hold = m.display;
        m.holdTime = now;
    } else if (now - m.holdTime > 1.2) {
        m.hold = std::max(float(m.hold - 20 * dt), m.display);
    }
}

}  // namespace

void updateAudioFxMeters(AudioFxGraphState& state, afx::Processor* processor, bool playing, double now) {
    const double dt = frameStep(state.meterTime, now);
    const afx::Meters taken = processor ? processor->takeMeters() : afx::Meters{};
    const bool fed = processor && taken.fed;
    const float in = fed ? levelDb(taken.inputPeak) : -90.f;
    const float out = fed ? levelDb(taken.outputPeak) : -90.f;
    const float reduction = fed ? taken.reduction : 0.f;
    stepMeter(state.input, in, -90, dt, now);
    stepMeter(state.output, out, -90, dt, now);
    stepMeter(state.reduction, reduction, 0, dt, now);
    state.playing = playing;
    if (!playing) return;
    state.playingSeen = now;
    if (!fed) return;
    state.history[std::size_t(state.historyIndex)] = {in, out, reduction};
    state.historyIndex = (state.historyIndex + 1) % AudioFxGraphState::kHistory;
    state.historyCount = std::min(state.historyCount + 1, AudioFxGraphState::kHistory);
}

void updateAudioFxSpectrum(AudioFxGraphState& state, const afx::Processor* processor, bool playing, int count,
                           double now) {
    const double dt = frameStep(state.spectrumTime, now);
    if (count < 1) count = 1;
    if (int(state.bins.size()) != count) state.bins.assign(std::size_t(count), -120.f);
    for (float& b : state.bins) b = std::max(-120.f, float(b - 40 * dt));
    constexpr int n = AudioFxGraphState::kFftSize;
    if (!playing || !processor) return;
    state.fftRe.resize(n);
    if (!processor->copyRecent(state.fftRe.data(), n)) return;
    if (state.window.size() != std::size_t(n)) {
        state.window.resize(n);
        for (int i = 0; i < n; ++i)
            state.window[std::size_t(i)] = float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (n - 1)));
    }
    state.fftIm.assign(n, 0.f);
    for (int i = 0; i < n; ++i) state.fftRe[std::size_t(i)] *= state.window[std::size_t(i)];
    fftInPlace(state.fftRe.data(), state.fftIm.data(), n);
    constexpr double binHz = 48000.0 / n;
    const double offset = 20 * std::log10(1024.0);
    for (int i = 0; i < count; ++i) {
        const double lowHz = 20 * std::pow(1000.0, double(i) / count);
        const double highHz = 20 * std::pow(1000.0, double(i + 1) / count);
        const int low = std::clamp(int(lowHz / binHz), 1, n / 2 - 1);
        const int high = std::clamp(int(highHz / binHz), low, n / 2 - 1);
        double power = 0;
        for (int b = low; b <= high; ++b)
            power = std::max(power, double(state.fftRe[std::size_t(b)]) * state.fftRe[std::size_t(b)] +
                                        double(state.fftIm[std::size_t(b)]) * state.fftIm[std::size_t(b)]);
        const float level = power > 0 ? float(10 * std::log10(power) - offset) : -120.f;
        state.bins[std::size_t(i)] = std::max(state.bins[std::size_t(i)], level);
    }
}

bool audioFxGraphBusy(const AudioFxGraphState& state) {
    return !state.dragId.empty() || state.playing || state.meterTime - state.playingSeen < 2.5;
}

}  // namespace quor
