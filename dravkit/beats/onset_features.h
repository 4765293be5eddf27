#pragma once
// The frame-rate curves beat tracking works on, from mono samples at their
// own rate (hop and FFT size scale with it): a detrended spectral flux for
// tempo, a detrended mel-band flux for the music span, the grid and the beat
// placement, a low-band rise and a lag-2 flux for downbeats, and the energy
// of each hop.

#include <cstdint>
#include <vector>

#include "dravkit/dsp/transients.h"  // detrendEnvelope, onsetHop, onsetFrameSize

namespace dravkit {

struct OnsetFeatures {
    double sampleRate = 0;
    int hop = 0;
    int fftSize = 0;
    double frameRate = 0;
    uint64_t frames = 0;  // floor(samples / hop) + 1
    std::vector<float> onset;        // 0..1
    std::vector<float> bandFlux;     // 0..1
    std::vector<float> lowBandRise;  // >= 0
    std::vector<float> lag2Flux;     // >= 0
    std::vector<float> energy;       // ceil(samples / hop) values
};

struct MelTap {
    uint64_t bin = 0;
    float weight = 0;
};

OnsetFeatures computeOnsetFeatures(double sampleRate, const std::vector<float>& mono);
// Triangular bands equally spaced in mel from 30 Hz to min(rate / 2, 11 kHz).
std::vector<std::vector<MelTap>> melFilterBank(int bands, double sampleRate, int fftSize, int bins);

}  // namespace dravkit
