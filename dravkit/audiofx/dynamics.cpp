// The compressor, the limiter and the gate. Each detects on both channels
// together and applies one gain to left and right.

#include <algorithm>
#include <cmath>

#include "dravkit/audiofx/process_scope.h"
#include "dravkit/audiofx/processors.h"

namespace dravkit::audiofx {

namespace {

template <size_t N>
void initSmoothers(std::array<Smoother, N>& smoothers, double rate) {
    for (Smoother& s : smoothers) s.setTime(0.010, rate);
}

template <size_t N>
void unprime(std::array<Smoother, N>& smoothers) {
    for (Smoother& s : smoothers) s.primed = false;
}

}  // namespace

double compressorCurveDb(double threshold, double ratio, double knee, double input) {
    double k = std::max(knee, 0.0), r = std::max(ratio, 1.0), d = input - threshold;
    if (2 * d >= k) return threshold + d / r;
    if (k > 0 && 2 * d > -k) return input + (1 / r - 1) * (d + k / 2) * (d + k / 2) / (2 * k);
    return input;
}

CompressorProcessor::CompressorProcessor(double sampleRate) : rate_(sampleRate) {
    initSmoothers(smooth_, rate_);
    reset();
}

void CompressorProcessor::reset() {
    unprime(smooth_);
    state_ = 0;
    attackTime_ = releaseTime_ = -1;
}

void CompressorProcessor::process(float* left, float* right, int frames, const float* const* values) {
    if (frames <= 0) return;
    ProcessScope scope(left, right, frames);
    ParamLane lanes[6];
    lanesOf(effectOfKind(compressor), values, lanes);
    double lowest = 0;
    for (int n = 0; n < frames; ++n) {
        double threshold = smooth_[0].next(lanes[0].at(n));
        double ratio = std::max(smooth_[1].next(lanes[1].at(n)), 1.0);
        updateTimeCoeff(smooth_[2].next(lanes[2].at(n)), rate_, attackCoeff_, attackTime_);
        updateTimeCoeff(smooth_[3].next(lanes[3].at(n)), rate_, releaseCoeff_, releaseTime_);
        double knee = std::max(smooth_[4].next(lanes[4].at(n)), 0.0);
        double makeup = smooth_[5].next(lanes[5].at(n));
        double level = levelDb(std::max(std::fabs(left[n]), std::fabs(right[n])));
        double wanted = compressorCurveDb(threshold, ratio, knee, level) - level;
        double c = state_ > wanted ? attackCoeff_ : releaseCoeff_;
        state_ = (1 - c) * wanted + c * state_;
        lowest = std::min(lowest, state_);
        double g = dbToGain(makeup + state_);
        left[n] = static_cast<float>(left[n] * g);
        right[n] = static_cast<float>(right[n] * g);
    }
    noteReduction(static_cast<float>(-lowest));
}

LimiterProcessor::LimiterProcessor(double sampleRate, const std::vector<double>& values)
    : rate_(sampleRate), lookaheadMs_(audiofx::fixedValues(limiter, values)[0]),
      n_(latencyOf(limiter, values, sampleRate)), lineL_(static_cast<size_t>(n_)), lineR_(static_cast<size_t>(n_)),
      window_(static_cast<size_t>(n_)), queue_(static_cast<size_t>(n_) + 1) {
    initSmoothers(smooth_, rate_);
    reset();
}

void LimiterProcessor::reset() {
    std::fill(lineL_.begin(), lineL_.end(), 0.0f);
    std::fill(lineR_.begin(), lineR_.end(), 0.0f);
    std::fill(window_.begin(), window_.end(), 1.0);
    sum_ = n_;
    head_ = count_ = 0;
    state_ = 1;
    position_ = 0;
    counter_ = 0;
    unprime(smooth_);
    ceilingDb_ = 1;
    releaseTime_ = -1;
}

void LimiterProcessor::process(float* left, float* right, int frames, const float* const* values) {
    if (frames <= 0) return;
    ProcessScope scope(left, right, frames);
    ParamLane lanes[3];
    lanesOf(effectOfKind(limiter), values, lanes);
    const int ring = n_ + 1;
    double lowest = 1;
    for (int i = 0; i < frames; ++i) {
        double ceilingDb = smooth_[0].next(lanes[1].at(i));
        if (ceilingDb != ceilingDb_) {
            ceilingDb_ = ceilingDb;
            ceiling_ = std::pow(10.0, ceilingDb / 20);
        }
        updateTimeCoeff(smooth_[1].next(lanes[2].at(i)), rate_, releaseCoeff_, releaseTime_);

        double p = std::max(std::fabs(left[i]), std::fabs(right[i]));
        double g = p > ceiling_ ? ceiling_ / p : 1.0;
        // Sliding minimum over the last n + 1 samples. Expired candidates
        // leave before the new one enters, so the ring of n + 1 never
        // overflows however long the required gains keep rising.
        while (count_ > 0 && queue_[static_cast<size_t>(head_)].index <= counter_ - ring) {
            head_ = (head_ + 1) % ring;
            --count_;
        }
        while (count_ > 0 && queue_[static_cast<size_t>((head_ + count_ - 1) % ring)].gain >= g) --count_;
        queue_[static_cast<size_t>((head_ + count_) % ring)] = {counter_, g};
        ++count_;
        double w = queue_[static_cast<size_t>(head_)].gain;

        state_ = state_ > w ? w : w + (state_ - w) * releaseCoeff_;
        size_t at = static_cast<size_t>(position_);
        sum_ += state_ - window_[at];
        window_[at] = state_;
        double d = std::min(sum_ / n_, 1.0);

        float outL = static_cast<float>(lineL_[at] * d), outR = static_cast<float>(lineR_[at] * d);
        lineL_[at] = left[i];
        lineR_[at] = right[i];
        position_ = position_ + 1 == n_ ? 0 : position_ + 1;
        ++counter_;
        if ((counter_ & 0xffff) == 0) {
            sum_ = 0;
            for (double x : window_) sum_ += x;
        }
        float c = static_cast<float>(ceiling_);
        left[i] = std::clamp(outL, -c, c);
        right[i] = std::clamp(outR, -c, c);
        lowest = std::min(lowest, d);
    }
    noteReduction(static_cast<float>(lowest <= 1e-9 ? 180.0 : -20 * std::log10(lowest)));
}

GateProcessor::GateProcessor(double sampleRate) : rate_(sampleRate), decay_(std::exp(-1.0 / (0.01 * sampleRate))) {
    initSmoothers(smooth_, rate_);
    reset();
}

void GateProcessor::reset() {
    unprime(smooth_);
    envelope_ = 0;
    gain_ = -1;
    open_ = false;
    hold_ = 0;
    attackTime_ = releaseTime_ = -1;
}

void GateProcessor::process(float* left, float* right, int frames, const float* const* values) {
    if (frames <= 0) return;
    ProcessScope scope(left, right, frames);
    ParamLane lanes[5];
    lanesOf(effectOfKind(gate), values, lanes);
    double range = std::nan(""), floor = 1;
    for (int i = 0; i < frames; ++i) {
        double threshold = smooth_[0].next(lanes[0].at(i));
        if (double r = std::max(smooth_[1].next(lanes[1].at(i)), 0.0); r != range) {
            range = r;
            floor = dbToGain(-r);
        }
        updateTimeCoeff(smooth_[2].next(lanes[2].at(i)), rate_, attackCoeff_, attackTime_);
        double holdMs = smooth_[3].next(lanes[3].at(i));
        updateTimeCoeff(smooth_[4].next(lanes[4].at(i)), rate_, releaseCoeff_, releaseTime_);
        if (gain_ < 0) gain_ = floor;

        double p = std::max(std::fabs(left[i]), std::fabs(right[i]));
        envelope_ = p > envelope_ ? p : envelope_ * decay_;
        double e = levelDb(envelope_);
        if (e > threshold) {
            open_ = true;
            hold_ = static_cast<int64_t>(std::clamp(holdMs * 0.001 * rate_, 0.0, 1e12));
        } else if (e < threshold - 4) {
            if (hold_ > 0)
                --hold_;
            else
                open_ = false;
        }
        double target = open_ ? 1.0 : floor;
        double c = target > gain_ ? attackCoeff_ : releaseCoeff_;
        gain_ = target + (gain_ - target) * c;
        left[i] = static_cast<float>(left[i] * gain_);
        right[i] = static_cast<float>(right[i] * gain_);
    }
}

}  // namespace dravkit::audiofx
