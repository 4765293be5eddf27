#pragma once
// The eight built-in processors. Each reads every parameter at every sample
// (automation acts at sample resolution), smooths what may glide, and does
// its arithmetic in double on 32-bit samples. Nothing here allocates after
// construction.

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dravkit/audiofx/audiofx.h"

namespace dravkit::audiofx {

struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;  // divided by a0
    double s1[2] = {0, 0};                          // left, right
    double s2[2] = {0, 0};

    void clear() { s1[0] = s1[1] = s2[0] = s2[1] = 0; }
    double run(double x, int channel) {
        double y = b0 * x + s1[channel];
        s1[channel] = b1 * x - a1 * y + s2[channel];
        s2[channel] = b2 * x - a2 * y;
        return y;
    }
    // |H|² at w = 2π f / rate, as numerator and denominator.
    void magnitude2(double w, double& n, double& d) const;
};

// Audio EQ Cookbook designs; frequency kept within [1, 0.49 × rate], Q ≥ 0.01.
// They write the coefficients and leave the state alone.
void highPassCoeffs(Biquad& s, double rate, double frequency, double q);
void lowPassCoeffs(Biquad& s, double rate, double frequency, double q);
void lowShelfCoeffs(Biquad& s, double rate, double frequency, double q, double gainDb);
void highShelfCoeffs(Biquad& s, double rate, double frequency, double q, double gainDb);
void peakingCoeffs(Biquad& s, double rate, double frequency, double q, double gainDb);

// Reads one parameter's per-sample values, giving the default for a missing
// array or a value that is not finite.
struct ParamLane {
    const float* values = nullptr;  // null: every value is the fallback
    double fallback = 0;
    bool clean = false;     // every value of the block is finite
    bool constant = false;  // every value of the block is the same
    double at(int i) const {
        if (!values) return fallback;
        double v = values[i];
        return clean || std::isfinite(v) ? v : fallback;
    }
};

class EqProcessor final : public Processor {
public:
    static constexpr int kParams = 17;
    explicit EqProcessor(double sampleRate);
    int kind() const override { return eq; }
    void reset() override;
    void process(float* left, float* right, int frames, const float* const* values) override;
    void setParams(const double* values);

private:
    void runSections(float* left, float* right, int from, int to);

    double rate_;
    std::array<Smoother, kParams> smooth_;
    std::array<double, kParams> applied_;
    std::array<Biquad, 6> sections_;
    std::array<bool, 6> on_{};
    double outputGain_ = 1;
    uint64_t counter_ = 0;
};

class CompressorProcessor final : public Processor {
public:
    explicit CompressorProcessor(double sampleRate);
    int kind() const override { return compressor; }
    void reset() override;
    void process(float* left, float* right, int frames, const float* const* values) override;

private:
    double rate_;
    std::array<Smoother, 6> smooth_;
    double state_ = 0;
    double attackCoeff_ = 0, attackTime_ = -1;
    double releaseCoeff_ = 0, releaseTime_ = -1;
};

class LimiterProcessor final : public Processor {
public:
    LimiterProcessor(double sampleRate, const std::vector<double>& values);
    int kind() const override { return limiter; }
    int latency() const override { return n_; }
    std::vector<double> fixedValues() const override { return {lookaheadMs_}; }
    void reset() override;
    void process(float* left, float* right, int frames, const float* const* values) override;

private:
    struct Candidate {
        int64_t index;
        double gain;
    };
    double rate_;
    double lookaheadMs_;
    int n_;
    std::vector<float> lineL_, lineR_;
    std::vector<double> window_;
    double sum_ = 0;
    int unity_ = 0;  // how many of the latest window slots hold exactly 1, at most n
    std::vector<Candidate> queue_;  // ring of n + 1
    int head_ = 0, count_ = 0;
    double state_ = 1;
    int position_ = 0;
    int64_t counter_ = 0;
    std::array<Smoother, 2> smooth_;
    double ceiling_ = 1, ceilingDb_ = 1;
    double releaseCoeff_ = 0, releaseTime_ = -1;
};

class GateProcessor final : public Processor {
public:
    explicit GateProcessor(double sampleRate);
    int kind() const override { return gate; }
    void reset() override;
    void process(float* left, float* right, int frames, const float* const* values) override;

private:
    double rate_;
    std::array<Smoother, 5> smooth_;
    double envelope_ = 0;
    double decay_;
    bool open_ = false;
    int64_t hold_ = 0;
    double gain_ = -1;
    double attackCoeff_ = 0, attackTime_ = -1;
    double releaseCoeff_ = 0, releaseTime_ = -1;
};

class GainProcessor final : public Processor {
public:
    explicit GainProcessor(double sampleRate);
    int kind() const override { return gain; }
    void reset() override { smooth_.primed = false; }
    // Reads a fourth array: the normalisation gain in dB the play program measured.
    void process(float* left, float* right, int frames, const float* const* values) override;

private:
    Smoother smooth_;
};

class DeEsserProcessor final : public Processor {
public:
    explicit DeEsserProcessor(double sampleRate);
    int kind() const override { return deesser; }
    void reset() override;
    void process(float* left, float* right, int frames, const float* const* values) override;

private:
    double rate_;
    std::array<Smoother, 3> smooth_;
    Biquad highPass_;
    double lastFrequency_ = -1;
    double envelope_ = -180;
    double attack_, release_;
    uint64_t counter_ = 0;
};

class ReverbProcessor final : public Processor {
public:
    explicit ReverbProcessor(double sampleRate);
    int kind() const override { return reverb; }
    void reset() override;
    void process(float* left, float* right, int frames, const float* const* values) override;
    // Line lengths, left channel first: 16 combs, then 8 allpasses.
    std::vector<int> lineLengths() const;

private:
    struct Comb {
        std::vector<float> line;
        int position = 0;
        float store = 0;
    };
    struct Allpass {
        std::vector<float> line;
        int position = 0;
    };
    double rate_;
    std::array<Smoother, 4> smooth_;
    std::array<Comb, 16> combs_;
    std::array<Allpass, 8> allpasses_;
    std::vector<float> preLine_;
    int preWrite_ = 0;
};

class DelayProcessor final : public Processor {
public:
    explicit DelayProcessor(double sampleRate);
    int kind() const override { return delay; }
    void reset() override;
    void process(float* left, float* right, int frames, const float* const* values) override;
    int lineLength() const { return static_cast<int>(lineL_.size()); }

private:
    double rate_;
    std::array<Smoother, 4> smooth_;
    std::vector<float> lineL_, lineR_;
    int write_ = 0;
    double lpL_ = 0, lpR_ = 0;
};

}  // namespace dravkit::audiofx
