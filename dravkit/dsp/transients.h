#pragma once
// Onsets (attacks) of a decoded sound: an onset-strength curve from the
// spectral flux, peak picking on it, and refinement of each pick to the
// start of its attack on a short RMS envelope. Every constant is given in
// seconds or at 44.1 kHz and scales with the sample rate.

#include <cstdint>
#include <vector>

#include "dravkit/audio_buffer.h"

namespace dravkit {

// Frames per second and one value per frame, in [0, 1]; an unusable input
// gives rate 0 and no values.
struct OnsetCurve {
    double frameRate = 0;
    std::vector<float> values;
};

// The curve's hop and transform size at a sample rate.
int onsetHop(double sampleRate);
int onsetFrameSize(double sampleRate);

// Each value less the mean of its ±0.2 s neighbourhood (at least 0), scaled
// so that the largest is 1; all zeros when nothing stands out.
std::vector<float> detrendEnvelope(const std::vector<double>& values, double frameRate);

OnsetCurve onsetStrength(const AudioBuffer& buffer);
// Picked onsets in seconds, ascending.
std::vector<double> pickOnsets(const OnsetCurve& curve);
// Sample positions at the start of each attack, ascending.
std::vector<int64_t> refineOnsets(const std::vector<float>& mono, double sampleRate,
                                  const std::vector<double>& timesSec);
// All three over a consistent buffer and its mono mix.
std::vector<int64_t> detectTransients(const AudioBuffer& buffer, const std::vector<float>& mono);

}  // namespace dravkit
