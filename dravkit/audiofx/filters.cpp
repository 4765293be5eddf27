// The equaliser, the de-esser and the biquad designs they share.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dravkit/audiofx/process_scope.h"
#include "dravkit/audiofx/processors.h"

namespace dravkit::audiofx {

namespace {

constexpr double kButterworthQ = 0.7071067811865476;

struct Design {
    double w0, cosw, alpha;
};

Design design(double rate, double frequency, double q) {
    double f = std::clamp(frequency, 1.0, 0.49 * rate);
    double w0 = 2 * std::numbers::pi * f / rate;
    return {w0, std::cos(w0), std::sin(w0) / (2 * std::max(q, 0.01))};
}

void store(Biquad& s, double b0, double b1, double b2, double a0, double a1, double a2) {
    s.b0 = b0 / a0;
    s.b1 = b1 / a0;
    s.b2 = b2 / a0;
    s.a1 = a1 / a0;
    s.a2 = a2 / a0;
}

// The EQ's sections in signal order, designed from 17 values; false for a
// section that is off.
bool eqSection(int index, const double* v, double rate, Biquad& s) {
    switch (index) {
    case 0:
        if (v[0] < 0.5) return false;
        highPassCoeffs(s, rate, v[1], kButterworthQ);
        return true;
    case 1:
        if (std::fabs(v[3]) < 0.01) return false;
        lowShelfCoeffs(s, rate, v[2], v[4], v[3]);
        return true;
    case 2:
        if (std::fabs(v[6]) < 0.01) return false;
        peakingCoeffs(s, rate, v[5], v[7], v[6]);
        return true;
    case 3:
        if (std::fabs(v[9]) < 0.01) return false;
        peakingCoeffs(s, rate, v[8], v[10], v[9]);
        return true;
    case 4:
        if (std::fabs(v[12]) < 0.01) return false;
        highShelfCoeffs(s, rate, v[11], v[13], v[12]);
        return true;
    case 5:
        if (v[14] < 0.5) return false;
        lowPassCoeffs(s, rate, v[15], kButterworthQ);
        return true;
    }
    return false;
}

void initSmoothers(Smoother* s, int count, double rate) {
    for (int i = 0; i < count; ++i) {
        s[i].setTime(0.010, rate);
        s[i].primed = false;
    }
}

}  // namespace

void Biquad::magnitude2(double w, double& n, double& d) const {
    // |b0 + b1 z^-1 + b2 z^-2|² with z = e^{jw}.
    double c1 = std::cos(w), s1v = std::sin(w), c2 = std::cos(2 * w), s2v = std::sin(2 * w);
    double nr = b0 + b1 * c1 + b2 * c2, ni = -(b1 * s1v + b2 * s2v);
    double dr = 1 + a1 * c1 + a2 * c2, di = -(a1 * s1v + a2 * s2v);
    n = nr * nr + ni * ni;
    d = dr * dr + di * di;
}

void highPassCoeffs(Biquad& s, double rate, double frequency, double q) {
    Design d = design(rate, frequency, q);
    store(s, (1 + d.cosw) / 2, -(1 + d.cosw), (1 + d.cosw) / 2, 1 + d.alpha, -2 * d.cosw, 1 - d.alpha);
}

void lowPassCoeffs(Biquad& s, double rate, double frequency, double q) {
    Design d = design(rate, frequency, q);
    store(s, (1 - d.cosw) / 2, 1 - d.cosw, (1 - d.cosw) / 2, 1 + d.alpha, -2 * d.cosw, 1 - d.alpha);
}

void peakingCoeffs(Biquad& s, double rate, double frequency, double q, double gainDb) {
    Design d = design(rate, frequency, q);
    double a = std::pow(10.0, gainDb / 40);
    store(s, 1 + d.alpha * a, -2 * d.cosw, 1 - d.alpha * a, 1 + d.alpha / a, -2 * d.cosw, 1 - d.alpha / a);
}

void lowShelfCoeffs(Biquad& s, double rate, double frequency, double q, double gainDb) {
    Design d = design(rate, frequency, q);
    double a = std::pow(10.0, gainDb / 40), r = 2 * std::sqrt(a) * d.alpha;
    store(s, a * ((a + 1) - (a - 1) * d.cosw + r), 2 * a * ((a - 1) - (a + 1) * d.cosw),
          a * ((a + 1) - (a - 1) * d.cosw - r), (a + 1) + (a - 1) * d.cosw + r, -2 * ((a - 1) + (a + 1) * d.cosw),
          (a + 1) + (a - 1) * d.cosw - r);
}

void highShelfCoeffs(Biquad& s, double rate, double frequency, double q, double gainDb) {
    Design d = design(rate, frequency, q);
    double a = std::pow(10.0, gainDb / 40), r = 2 * std::sqrt(a) * d.alpha;
    store(s, a * ((a + 1) + (a - 1) * d.cosw + r), -2 * a * ((a - 1) + (a + 1) * d.cosw),
          a * ((a + 1) + (a - 1) * d.cosw - r), (a + 1) - (a - 1) * d.cosw + r, 2 * ((a - 1) - (a + 1) * d.cosw),
          (a + 1) - (a - 1) * d.cosw - r);
}

double eqResponseDb(const std::vector<double>& values, double sampleRate, double frequency, int band) {
    const EffectSpec& spec = effectOfKind(eq);
    double v[EqProcessor::kParams];
    for (size_t i = 0; i < EqProcessor::kParams; ++i)
        v[i] = i < values.size() ? values[i] : spec.params[i].defaultValue;
    double total = band == -1 ? v[16] : 0;
    double w = 2 * std::numbers::pi * frequency / sampleRate;
    for (int i = 0; i < 6; ++i) {
        if (band != -1 && band != i) continue;
        Biquad s;
        if (!eqSection(i, v, sampleRate, s)) continue;
        double n = 0, d = 0;
        s.magnitude2(w, n, d);
        total += d > 0 && n > 0 ? 10 * std::log10(n / d) : -120;
    }
    return total;
}

EqProcessor::EqProcessor(double sampleRate) : rate_(sampleRate) {
    initSmoothers(smooth_.data(), kParams, rate_);
    allocRecent(4096);
    reset();
}

void EqProcessor::reset() {
    for (Smoother& s : smooth_) s.primed = false;
    for (Biquad& s : sections_) s.clear();
    on_.fill(false);
    applied_.fill(-1e30);
    counter_ = 0;
    outputGain_ = 1;
}

void EqProcessor::setParams(const double* v) {
    for (int i = 0; i < 6; ++i) {
        Biquad& s = sections_[static_cast<size_t>(i)];
        Biquad designed = s;
        if (!eqSection(i, v, rate_, designed)) {
            on_[static_cast<size_t>(i)] = false;
            continue;
        }
        // A section that comes on starts from silence; one that stays on keeps
        // its state so that a moving parameter does not click.
        if (!on_[static_cast<size_t>(i)]) designed.clear();
        s = designed;
        on_[static_cast<size_t>(i)] = true;
    }
    outputGain_ = dbToGain(v[16]);
    std::copy(v, v + kParams, applied_.begin());
}

void EqProcessor::runSections(float* left, float* right, int from, int to) {
    for (int n = from; n < to; ++n) {
        double l = left[n], r = right[n];
        for (size_t i = 0; i < sections_.size(); ++i) {
            if (!on_[i]) continue;
            l = sections_[i].run(l, 0);
            r = sections_[i].run(r, 1);
        }
        left[n] = static_cast<float>(l * outputGain_);
        right[n] = static_cast<float>(r * outputGain_);
    }
}

void EqProcessor::process(float* left, float* right, int frames, const float* const* values) {
    if (frames <= 0) return;
    ProcessScope scope(left, right, frames);
    ParamLane lanes[kParams];
    lanesOf(effectOfKind(eq), values, frames, lanes);
    double v[kParams];
    auto moved = [&] {
        for (int i = 0; i < kParams; ++i) {
            double u = applied_[static_cast<size_t>(i)];
            if (std::fabs(v[i] - u) > std::max(std::fabs(v[i]), 1.0) * 1e-6) return true;
        }
        return false;
    };

    // Parameters that hold still through the block, with their smoothers
    // already at those values, give the same values at every sample: when
    // they also match what is applied, only the sections run.
    bool steady = true;
    for (int i = 0; i < kParams && steady; ++i) {
        v[i] = lanes[i].at(0);
        const Smoother& s = smooth_[static_cast<size_t>(i)];
        steady = lanes[i].constant && (i == 0 || i == 14 || (s.primed && s.value == v[i]));
    }
    if (steady && !moved()) {
        runSections(left, right, 0, frames);
        counter_ += static_cast<uint64_t>(frames);
        return;
    }

    for (int n = 0; n < frames; ++n) {
        for (int i = 0; i < kParams; ++i) {
            double x = lanes[i].at(n);
            v[i] = i == 0 || i == 14 ? x : smooth_[static_cast<size_t>(i)].next(x);
        }
        if ((counter_ & 15) == 0 && moved()) setParams(v);
        ++counter_;
        runSections(left, right, n, n + 1);
    }
}

DeEsserProcessor::DeEsserProcessor(double sampleRate)
    : rate_(sampleRate), attack_(std::exp(-1.0 / (0.0005 * sampleRate))),
      release_(std::exp(-1.0 / (0.06 * sampleRate))) {
    initSmoothers(smooth_.data(), 3, rate_);
    reset();
}

void DeEsserProcessor::reset() {
    for (Smoother& s : smooth_) s.primed = false;
    lastFrequency_ = -1;
    envelope_ = -180;
    highPass_.clear();
    counter_ = 0;
}

void DeEsserProcessor::process(float* left, float* right, int frames, const float* const* values) {
    if (frames <= 0) return;
    ProcessScope scope(left, right, frames);
    ParamLane lanes[3];
    lanesOf(effectOfKind(deesser), values, frames, lanes);
    for (int n = 0; n < frames; ++n) {
        double frequency = smooth_[0].next(lanes[0].at(n));
        double threshold = smooth_[1].next(lanes[1].at(n));
        double range = std::max(smooth_[2].next(lanes[2].at(n)), 0.0);
        if ((counter_ & 15) == 0 && std::fabs(frequency - lastFrequency_) > 0.01) {
            highPassCoeffs(highPass_, rate_, frequency, kButterworthQ);
            lastFrequency_ = frequency;
        }
        ++counter_;
        double hl = highPass_.run(left[n], 0), hr = highPass_.run(right[n], 1);
        double level = levelDb(std::max(std::fabs(hl), std::fabs(hr)));
        double c = level > envelope_ ? attack_ : release_;
        envelope_ = level + (envelope_ - level) * c;
        double reduction = std::min(range, std::max(0.0, 0.75 * (envelope_ - threshold)));
        double g = reduction > 0 ? dbToGain(-reduction) : 1.0;
        left[n] = static_cast<float>(left[n] - (1 - g) * hl);
        right[n] = static_cast<float>(right[n] - (1 - g) * hr);
    }
}

}  // namespace dravkit::audiofx
