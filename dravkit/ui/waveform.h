#pragma once
// Waveforms at any zoom: a min/max pyramid per channel (64 samples an entry
// at level 0, 8 entries of the level below above that), exact range queries
// that touch raw samples only at the ragged ends, and a per-device-pixel
// column cache refilled only when the view leaves the span it covers.

#include <cstdint>
#include <vector>

#include "compat/nanovg/nanovg.h"
#include "dravkit/audio_buffer.h"

namespace dravkit::ui {

// A sound as the waveform code reads it.
class WaveformSamples {
public:
    virtual ~WaveformSamples() = default;
    virtual int64_t length() const = 0;  // samples per channel
    virtual int channels() const = 0;
    virtual double sampleRate() const = 0;
    // Folds samples [start, end) of a channel into the running minimum and
    // maximum; false when they are not available at the moment.
    virtual bool minMax(int channel, int64_t start, int64_t end, float* min, float* max) const = 0;
};

// Over a decoded buffer that outlives it.
class BufferSamples : public WaveformSamples {
public:
    explicit BufferSamples(const AudioBuffer& buffer) : buffer_(buffer) {}
    int64_t length() const override;
    int channels() const override;
    double sampleRate() const override;
    bool minMax(int channel, int64_t start, int64_t end, float* min, float* max) const override;

private:
    const AudioBuffer& buffer_;
};

struct PeakLevel {
    int64_t samplesPerEntry = 64;
    std::vector<float> minima, maxima;
};

// One pyramid per channel, level 0 first.
struct Peaks {
    std::vector<std::vector<PeakLevel>> channels;
    double seconds = 0;  // what building took
};

Peaks peaksOf(const AudioBuffer& buffer);
void buildPeakLevels(std::vector<PeakLevel>& levels);

// Builds level 0 from runs of samples as a decoder delivers them.
class PeakBuilder {
public:
    PeakBuilder(int channels, int64_t expectedLength);
    // One pointer per channel to `count` samples; the seconds spent so far.
    double add(const float* const* channels, int64_t count);
    void finish(Peaks& peaks);

private:
    int channels_;
    std::vector<std::vector<float>> minima_, maxima_;
    std::vector<float> blockMin_, blockMax_;
    int blockCount_ = 0;
    bool mapped_ = false;
    double seconds_ = 0;
};

// The exact minimum and maximum of samples [start, end) of a channel;
// complete is false when level-0 entries stood in for missing samples.
void peakRange(const Peaks& peaks, const WaveformSamples& samples, int channel, int64_t start, int64_t end,
               float* min, float* max, bool* complete);
int64_t peaksBytes(const Peaks& peaks);
void minMaxOf(const float* data, int64_t start, int64_t end, float* min, float* max);

struct WaveColumns {
    uint64_t key = 0;
    double samplesPerColumn = 0;
    int64_t first = 0, end = 0;
    int32_t lanes = 0;
    std::vector<float> minima, maxima;  // lane after lane
    uint64_t generation = 0;

    void update(const WaveformSamples& samples, const Peaks& peaks, uint64_t key, double samplesPerColumn,
                int64_t first, int64_t end);
    void updateFromBuffer(const AudioBuffer& buffer, const Peaks& peaks, uint64_t key, double samplesPerColumn,
                          int64_t first, int64_t end);
    float minAt(int lane, int64_t column) const;
    float maxAt(int lane, int64_t column) const;
};

struct WaveView {
    float x = 0, y = 0, w = 0, h = 0;
    float pixelRatio = 1;        // device pixels per point
    double start = 0;            // seconds of the sound at x
    double secondsPerPoint = 0;
};

void drawWaveform(NVGcontext* vg, const WaveView& view, const WaveformSamples& samples, const Peaks& peaks,
                  uint64_t key, WaveColumns& cache, NVGcolor fill, NVGcolor line);
void drawBufferWaveform(NVGcontext* vg, const WaveView& view, const AudioBuffer& buffer, const Peaks& peaks,
                        uint64_t key, WaveColumns& cache, NVGcolor fill, NVGcolor line);

}  // namespace dravkit::ui
