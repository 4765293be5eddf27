#pragma once
// A decoded sound held in memory: one list of float samples per channel.

#include <cstdint>
#include <vector>

namespace dravkit {

struct AudioBuffer {
    double sampleRate = 0;
    int32_t channels = 0;
    std::vector<std::vector<float>> samples;  // one vector per channel

    AudioBuffer() = default;
    // That many zero samples per channel; a negative channel count is 0.
    AudioBuffer(double rate, int32_t channelCount, int64_t frames)
        : sampleRate(rate), channels(channelCount < 0 ? 0 : channelCount),
          samples(std::size_t(channels), std::vector<float>(std::size_t(frames < 0 ? 0 : frames))) {}

    int64_t frames() const { return samples.empty() ? 0 : int64_t(samples[0].size()); }
    double seconds() const { return sampleRate > 0 ? double(frames()) / sampleRate : 0; }
};

}  // namespace dravkit
