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
    lanesOf(effectOfKind(compressor), values, frames, lanes);
    const bool steady = steadyLanes(lanes, smooth_.data(), {0, 1, 2, 3, 4, 5});
    double threshold = 0, ratio = 1, knee = 0, makeup = 0, lowest = 0, state = state_;
    for (int n = 0; n < frames; ++n) {
        if (n == 0 || !steady) {
            threshold = smooth_[0].next(lanes[0].at(n));
            ratio = std::max(smooth_[1].next(lanes[1].at(n)), 1.0);
            updateTimeCoeff(smooth_[2].next(lanes[2].at(n)), rate_, attackCoeff_, attackTime_);
            updateTimeCoeff(smooth_[3].next(lanes[3].at(n)), rate_, releaseCoeff_, releaseTime_);
            knee = std::max(smooth_[4].next(lanes[4].at(n)), 0.0);
            makeup = smooth_[5].next(lanes[5].at(n));
        }
        double level = levelDb(std::max(std::fabs(left[n]), std::fabs(right[n])));
        double wanted = compressorCurveDb(threshold, ratio, knee, level) - level;
        double c = state > wanted ? attackCoeff_ : releaseCoeff_;
        state = (1 - c) * wanted + c * state;
        lowest = std::min(lowest, state);
        double g = dbToGain(makeup + state);
        left[n] = static_cast<float>(left[n] * g);
        right[n] = static_cast<float>(right[n] * g);
    }
    state_ = state;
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
    unity_ = n_;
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
    lanesOf(effectOfKind(limiter), values, frames, lanes);
    const bool steady = steadyLanes(lanes, smooth_.data(), {1, 2});
    const int ring = n_ + 1;
    const double invN = 1.0 / n_;
    // The running state in locals: the stores into the lines, the window and
    // the queue would otherwise make the compiler reload it every sample.
    double sum = sum_, state = state_;
    int head = head_, count = count_, position = position_;
    int64_t counter = counter_;
    Candidate* queue = queue_.data();
    double* window = window_.data();
    float* lineL = lineL_.data();
    float* lineR = lineR_.data();
    double lowest = 1;
    int unity = unity_;
    if (steady) {
        // The parameters read once, as the first sample would.
        double ceilingDb = smooth_[0].next(lanes[1].at(0));
        if (ceilingDb != ceilingDb_) {
            ceilingDb_ = ceilingDb;
            ceiling_ = std::pow(10.0, ceilingDb / 20);
        }
        updateTimeCoeff(smooth_[1].next(lanes[2].at(0)), rate_, releaseCoeff_, releaseTime_);
        // Not limiting: no sample over the ceiling, no lower gain waiting in
        // the queue, the release finished and the window all at unity. Each
        // sample would then enter a gain of 1 and leave every sum, state and
        // window slot as it was, so the block only passes through the line.
        if (state == 1 && unity >= n_ && (count == 0 || queue[head].gain >= 1) &&
            !(static_cast<double>(blockPeak(left, right, frames)) > ceiling_)) {
            const float c = static_cast<float>(ceiling_);
            double d = std::min(sum * invN, 1.0);
            for (int i = 0; i < frames;) {
                // Up to the line's end or the next periodic re-summing.
                int run = std::min({frames - i, n_ - position, static_cast<int>(0x10000 - (counter & 0xffff))});
                float* __restrict l = left + i;
                float* __restrict r = right + i;
                float* __restrict ll = lineL + position;
                float* __restrict lr = lineR + position;
                for (int k = 0; k < run; ++k) {
                    float outL = static_cast<float>(ll[k] * d), outR = static_cast<float>(lr[k] * d);
                    ll[k] = l[k];
                    lr[k] = r[k];
                    l[k] = std::clamp(outL, -c, c);
                    r[k] = std::clamp(outR, -c, c);
                }
                lowest = std::min(lowest, d);
                i += run;
                position = position + run == n_ ? 0 : position + run;
                counter += run;
                if ((counter & 0xffff) == 0) {
                    // The window is all ones: its sum is exactly n.
                    sum = n_;
                    d = std::min(sum * invN, 1.0);
                }
            }
            queue[head] = {counter - 1, 1.0};
            count = 1;
            frames = 0;  // done: skip the loop below
        }
    }
    for (int i = 0; i < frames; ++i) {
        if (i == 0 || !steady) {
            double ceilingDb = smooth_[0].next(lanes[1].at(i));
            if (ceilingDb != ceilingDb_) {
                ceilingDb_ = ceilingDb;
                ceiling_ = std::pow(10.0, ceilingDb / 20);
            }
            updateTimeCoeff(smooth_[1].next(lanes[2].at(i)), rate_, releaseCoeff_, releaseTime_);
        }

        double p = std::max(std::fabs(left[i]), std::fabs(right[i]));
        double g = p > ceiling_ ? ceiling_ / p : 1.0;
        // Sliding minimum over the last n + 1 samples. Expired candidates
        // leave before the new one enters, so the ring of n + 1 never
        // overflows however long the required gains keep rising.
        auto slot = [&](int k) {
            int at = head + k;
            return at >= ring ? at - ring : at;
        };
        while (count > 0 && queue[head].index <= counter - ring) {
            head = head + 1 == ring ? 0 : head + 1;
            --count;
        }
        while (count > 0 && queue[slot(count - 1)].gain >= g) --count;
        queue[slot(count)] = {counter, g};
        ++count;
        double w = queue[head].gain;

        state = state > w ? w : w + (state - w) * releaseCoeff_;
        sum += state - window[position];
        window[position] = state;
        unity = state == 1 ? std::min(unity + 1, n_) : 0;
        double d = std::min(sum * invN, 1.0);

        float outL = static_cast<float>(lineL[position] * d), outR = static_cast<float>(lineR[position] * d);
        lineL[position] = left[i];
        lineR[position] = right[i];
        position = position + 1 == n_ ? 0 : position + 1;
        ++counter;
        if ((counter & 0xffff) == 0) {
            sum = 0;
            for (int k = 0; k < n_; ++k) sum += window[k];
        }
        float c = static_cast<float>(ceiling_);
        left[i] = std::clamp(outL, -c, c);
        right[i] = std::clamp(outR, -c, c);
        lowest = std::min(lowest, d);
    }
    sum_ = sum;
    state_ = state;
    unity_ = unity;
    head_ = head;
    count_ = count;
    position_ = position;
    counter_ = counter;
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
    lanesOf(effectOfKind(gate), values, frames, lanes);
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
