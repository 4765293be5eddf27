#pragma once
// Test sounds made in the test, and measurements of them.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "dravkit/audio_buffer.h"

namespace dsptest {

inline dravkit::AudioBuffer sine(double rate, double hz, double seconds, int channels = 1, float level = 0.5f) {
    dravkit::AudioBuffer b(rate, channels, int64_t(std::llround(rate * seconds)));
    for (auto& c : b.samples)
        for (std::size_t i = 0; i < c.size(); ++i)
            c[i] = level * float(std::sin(2 * std::numbers::pi * hz * double(i) / rate));
    return b;
}

// Single-sample clicks at the given positions over silence.
inline dravkit::AudioBuffer clicks(double rate, int64_t frames, const std::vector<int64_t>& at, int channels = 1) {
    dravkit::AudioBuffer b(rate, channels, frames);
    for (auto& c : b.samples)
        for (int64_t p : at) c[std::size_t(p)] = 0.9f;
    return b;
}

// Something music-like: two notes, noise and decaying knocks every quarter second.
inline dravkit::AudioBuffer busy(double rate, double seconds, int channels = 2) {
    dravkit::AudioBuffer b(rate, channels, int64_t(rate * seconds));
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1, 1);
    const int64_t beat = int64_t(rate / 4);
    for (int c = 0; c < channels; ++c) {
        auto& s = b.samples[std::size_t(c)];
        for (std::size_t i = 0; i < s.size(); ++i) {
            const double t = double(i) / rate;
            const double knock = std::exp(-double(int64_t(i) % beat) / (rate * 0.02)) *
                                 std::sin(2 * std::numbers::pi * 90 * t);
            s[i] = float(0.2 * std::sin(2 * std::numbers::pi * (220 + 110 * c) * t) +
                         0.1 * std::sin(2 * std::numbers::pi * 331 * t) + 0.4 * knock) +
                   0.02f * noise(random);
        }
    }
    return b;
}

// The power at f Hz of a Hann-windowed span.
inline double powerAt(const std::vector<float>& s, std::size_t from, std::size_t count, double rate, double f) {
    double re = 0, im = 0;
    const double step = 2 * std::numbers::pi * f / rate;
    for (std::size_t i = 0; i < count; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(count));
        re += w * s[from + i] * std::cos(step * double(i));
        im += w * s[from + i] * std::sin(step * double(i));
    }
    return re * re + im * im;
}

// The strongest frequency in [lo, hi] Hz of the middle `count` samples: a
// coarse scan, then a fine one around its best.
inline double peakFrequency(const std::vector<float>& s, double rate, double lo, double hi, std::size_t count = 32768) {
    count = std::min(count, s.size());
    const std::size_t from = (s.size() - count) / 2;
    auto scan = [&](double a, double b, double step) {
        double best = a, bestPower = -1;
        for (double f = a; f <= b; f += step) {
            const double p = powerAt(s, from, count, rate, f);
            if (p > bestPower) {
                bestPower = p;
                best = f;
            }
        }
        return best;
    };
    const double coarse = scan(lo, hi, 0.25);
    return scan(coarse - 0.25, coarse + 0.25, 0.01);
}

inline double maxDifference(const std::vector<float>& a, const std::vector<float>& b) {
    double d = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) d = std::max(d, double(std::fabs(a[i] - b[i])));
    return d;
}

}  // namespace dsptest
