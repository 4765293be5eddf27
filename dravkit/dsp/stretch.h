#pragma once
// Offline time-stretch and pitch shift of a whole decoded sound. Complex: a
// phase vocoder driven by a time map, with phase locking around spectral
// peaks and onsets played at their own speed with phase resets there; pitch
// shifts by stretching further and resampling back. Slice: cut at onsets,
// each slice moved to its scaled place. Resample: tape-like, pitch follows
// speed. Argument faults throw std::invalid_argument with a "stretch: " text;
// re-entrant, no shared state.

#include <cstdint>
#include <vector>

#include "dravkit/audio_buffer.h"

namespace dravkit {

enum class StretchMode : int32_t { Complex = 0, Slice = 1, Resample = 2 };
enum class SliceFill : int32_t { None = 0, Loop = 1, PingPong = 2 };

struct StretchParams {
    StretchMode mode = StretchMode::Complex;
    double ratio = 1.0;           // output duration / input duration
    double pitchSemitones = 0.0;  // Complex only
    int32_t fftSize = 2048;       // Complex: frame length
    int32_t hopOut = 512;         // Complex: synthesis hop
    bool lockPhases = true;       // Complex
    bool keepTransients = true;   // Complex
    std::vector<double> onsetsSec;  // Slice: empty = detect them
    SliceFill sliceFill = SliceFill::None;
    double sliceEnvelopeMs = 0.0;
};

// Output positions to input positions, piecewise linear, in frames; slope 1
// beyond both ends.
struct TimeMap {
    std::vector<double> input;
    std::vector<double> output;

    static TimeMap linear(double inputFrames, double outputFrames);
    // Slope 1 around each onset (at most maxBefore before it and maxAfter
    // after it), the spans between onsets absorbing the change.
    static TimeMap withTransients(double inputFrames, double outputFrames, const std::vector<int64_t>& onsets,
                                  double maxBefore, double maxAfter);
    double inputAt(double outputPosition) const;
};

// frames × ratio rounded half to even; 0 for a ratio that is not finite or
// not above 0.
int64_t stretchedFrames(int64_t frames, double ratio);

// Refuses (std::runtime_error, "stretch: not enough memory …") a result
// whose samples and working sums would not fit in the memory there is.
void checkStretchRoom(int64_t bytes);

// Throws std::invalid_argument with the first fault's text.
void checkStretch(const AudioBuffer& input, const StretchParams& params);

AudioBuffer stretchAudio(const AudioBuffer& input, const StretchParams& params);
AudioBuffer stretchComplex(const AudioBuffer& input, const StretchParams& params);
AudioBuffer stretchResample(const AudioBuffer& input, const StretchParams& params);
AudioBuffer stretchSlices(const AudioBuffer& input, const StretchParams& params);

// The peak bins of a magnitude spectrum and the peak that owns each bin;
// false when locking cannot be used (silence, no peak).
bool findSpectralPeaks(const std::vector<double>& magnitudes, std::vector<int>& owner, std::vector<int>& peaks);

}  // namespace dravkit
