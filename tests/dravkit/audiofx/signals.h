#pragma once
// Test signals and a runner that feeds a processor constant per-sample
// parameter values in blocks, as the run time does.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dravkit/audiofx/audiofx.h"

namespace fxtest {

namespace fx = dravkit::audiofx;

constexpr double kRate = 48000;

struct Stereo {
    std::vector<float> left, right;
    explicit Stereo(size_t frames = 0) : left(frames), right(frames) {}
    size_t size() const { return left.size(); }
};

inline Stereo sine(double hz, double dBFS, size_t frames) {
    Stereo s(frames);
    double a = std::pow(10.0, dBFS / 20);
    for (size_t i = 0; i < frames; ++i)
        s.left[i] = s.right[i] = static_cast<float>(a * std::sin(2 * std::numbers::pi * hz * double(i) / kRate));
    return s;
}

inline Stereo noise(size_t frames, unsigned seed = 7, double amplitude = 0.5) {
    Stereo s(frames);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(float(-amplitude), float(amplitude));
    for (size_t i = 0; i < frames; ++i) {
        s.left[i] = d(gen);
        s.right[i] = d(gen);
    }
    return s;
}

inline Stereo constant(double level, size_t frames) {
    Stereo s(frames);
    std::fill(s.left.begin(), s.left.end(), float(level));
    std::fill(s.right.begin(), s.right.end(), float(level));
    return s;
}

inline double dB(double x) { return 20 * std::log10(x); }

inline double peak(const std::vector<float>& v, size_t from, size_t to) {
    double p = 0;
    for (size_t i = from; i < to && i < v.size(); ++i) p = std::max(p, double(std::fabs(v[i])));
    return p;
}

inline double rms(const std::vector<float>& v, size_t from, size_t to) {
    double s = 0;
    for (size_t i = from; i < to; ++i) s += double(v[i]) * v[i];
    return std::sqrt(s / double(to - from));
}

// Parameter values for a kind by key, over the defaults; the Gain gets its
// fourth slot from "norm".
class Params {
public:
    explicit Params(int kind, std::vector<std::pair<std::string, double>> set = {}) {
        const fx::EffectSpec& spec = fx::effectOfKind(kind);
        for (const fx::ParamSpec& p : spec.params) values.push_back(p.defaultValue);
        if (kind == fx::gain) values.push_back(0);
        for (auto& [key, v] : set) {
            int i = key == "norm" ? 3 : spec.paramIndex(key);
            if (i >= 0) values[size_t(i)] = v;
        }
    }
    std::vector<double> values;
};

// Runs the whole signal through in blocks of `block` frames.
inline void run(fx::Processor& p, Stereo& s, const std::vector<double>& values, int block = 4096) {
    std::vector<std::vector<float>> lanes(values.size(), std::vector<float>(size_t(block)));
    std::vector<const float*> ptrs;
    for (size_t i = 0; i < values.size(); ++i) {
        std::fill(lanes[i].begin(), lanes[i].end(), float(values[i]));
        ptrs.push_back(lanes[i].data());
    }
    for (size_t at = 0; at < s.size(); at += size_t(block)) {
        int n = int(std::min(size_t(block), s.size() - at));
        p.process(s.left.data() + at, s.right.data() + at, n, ptrs.data());
    }
}

inline std::unique_ptr<fx::Processor> make(int kind, const std::vector<double>& values = {}) {
    return fx::makeProcessor(kind, kRate, values);
}

}  // namespace fxtest
