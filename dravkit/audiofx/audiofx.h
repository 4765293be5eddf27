#pragma once
// The built-in sound effects: the processor interface that every effect
// follows, the meters the palettes read back, and the catalogue of the eight
// effects with their parameters and presets.
//
// A processor is built for one sample rate and runs on one rendering thread
// at a time; only the meters and the recent-sample ring are read from another
// thread, and only for display.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dravkit::audiofx {

enum Kind : int { eq = 0, compressor = 1, limiter = 2, gate = 3, gain = 4, deesser = 5, reverb = 6, delay = 7 };

struct ParamSpec {
    std::string key;
    std::string label;
    double min = 0;
    double max = 1;
    double defaultValue = 0;
    std::string unit;
    int decimals = 0;
    bool logScale = false;
    bool toggle = false;  // on at 0.5 and above
    bool keyable = true;
};

struct EffectSpec {
    int kind = -1;
    std::string id;
    std::string name;
    std::string description;
    std::vector<ParamSpec> params;  // a parameter's position is its index everywhere

    int paramIndex(std::string_view key) const;
    const ParamSpec* param(std::string_view key) const;
};

struct Preset {
    std::string effectId;
    std::string key;  // unique within its effect only
    std::string name;
    std::string description;
    std::vector<std::pair<std::string, double>> values;  // over the defaults
};

struct Meters {
    float inputPeak = 0;
    float outputPeak = 0;
    float reduction = 0;  // dB, positive
    bool fed = false;
};

// The eight effects in kind order.
const std::vector<EffectSpec>& effects();
// Byte-for-byte id match; null when none.
const EffectSpec* findEffect(std::string_view id);
// The "eq" entry for a kind no effect has.
const EffectSpec& effectOfKind(int kind);
const std::vector<Preset>& presets();
const Preset* findPreset(std::string_view effectId, std::string_view key);

// One-pole parameter smoother; the first value after a reset is taken as it is.
struct Smoother {
    double value = 0;
    double coefficient = 0;
    bool primed = false;

    void setTime(double seconds, double sampleRate);
    double next(double x) {
        if (primed) return value = x + (value - x) * coefficient;
        primed = true;
        return value = x;
    }
};

class Processor {
public:
    virtual ~Processor();
    virtual int kind() const = 0;
    virtual int latency() const { return 0; }
    virtual std::vector<double> fixedValues() const { return {}; }
    virtual void reset() = 0;
    // In place on a stereo block. values holds one array of frames per-sample
    // values per parameter in catalogue order (the Gain reads one more).
    virtual void process(float* left, float* right, int frames, const float* const* values) = 0;

    // Non-finite samples are made 0 first: one bad sample in a file must not
    // stick in the filter states, envelopes and lines.
    void meterInput(float* left, float* right, int frames);
    void meterOutput(const float* left, const float* right, int frames);
    void noteReduction(float dB);
    Meters takeMeters();
    bool copyRecent(float* destination, int count) const;
    void allocRecent(int size);

protected:
    Processor() = default;
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

private:
    std::atomic<float> inputPeak_{0};
    std::atomic<float> outputPeak_{0};
    std::atomic<float> reduction_{0};
    std::atomic<bool> fed_{false};
    std::unique_ptr<std::atomic<float>[]> recent_;
    int recentSize_ = 0;
    std::atomic<uint64_t> written_{0};
};

// The largest absolute sample of both channels; 0 for an empty block.
float blockPeak(const float* left, const float* right, int frames);

// The highest sample rate a processor is built for.
constexpr double kMaxSampleRate = 768000;

// Null for a kind outside 0 to 7 or a sample rate outside (0, kMaxSampleRate];
// missing values take the defaults.
std::unique_ptr<Processor> makeProcessor(int kind, double sampleRate, const std::vector<double>& values);
std::vector<double> fixedValues(int kind, const std::vector<double>& values);
int latencyOf(int kind, const std::vector<double>& values, double sampleRate);

// The EQ's magnitude response in dB; band −1 for the whole EQ, 0 to 5 for one
// section in signal order. Missing trailing values take the defaults.
double eqResponseDb(const std::vector<double>& values, double sampleRate, double frequency, int band);
// The compressor's static curve: output level for an input level, in dB.
double compressorCurveDb(double threshold, double ratio, double knee, double input);

}  // namespace dravkit::audiofx
