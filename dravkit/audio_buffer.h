#pragma once
// A decoded sound held in memory: one list of float samples per channel.

#include <cmath>
#include <cstddef>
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

    // Sample j of channel c is interleaved[j * channelCount + c].
    static AudioBuffer fromInterleaved(const float* interleaved, int64_t frames, int32_t channelCount,
                                       double rate) {
        AudioBuffer b(rate, channelCount, frames);
        for (int64_t j = 0; j < frames; ++j)
            for (int32_t c = 0; c < b.channels; ++c)
                b.samples[std::size_t(c)][std::size_t(j)] = interleaved[j * channelCount + c];
        return b;
    }

    int64_t frames() const { return samples.empty() ? 0 : int64_t(samples[0].size()); }
    double seconds() const { return sampleRate > 0 ? double(frames()) / sampleRate : 0; }

    // As many sample lists as channels, all of one length, and a rate above 0.
    bool isConsistent() const {
        if (channels < 0 || samples.size() != std::size_t(channels) || !(sampleRate > 0)) return false;
        for (const auto& c : samples)
            if (c.size() != samples[0].size()) return false;
        return true;
    }

    // The plain mean of the channels, frame by frame. A sample that is not
    // finite counts as 0, so one bad sample cannot poison every analysis
    // that reads the mix. Meant for consistent buffers; a short channel
    // reads as silence past its end.
    std::vector<float> mono() const {
        std::vector<float> out(std::size_t(frames()), 0.0f);
        if (samples.empty()) return out;
        const float count = float(samples.size());
        for (const auto& c : samples)
            for (std::size_t j = 0; j < out.size() && j < c.size(); ++j)
                if (std::isfinite(c[j])) out[j] += c[j] / count;
        return out;
    }
};

}  // namespace dravkit
