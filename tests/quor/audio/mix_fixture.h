#pragma once
// Decoded sources made in memory for the mix and output tests: block memory
// laid out as the sound store lays it (each kept channel one block's frames
// and a guard frame), so that no store or decoder is needed.

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "quor/audio/play_program.h"
#include "quor/audio/sound_file.h"

namespace quor::testing {

struct MadeSource {
    std::vector<std::vector<float>> memory;  // one per block
    std::shared_ptr<SoundFile> file;

    // Samples value(channel, frame); `missing` lists blocks left undecoded.
    MadeSource(double rate, int channels, std::int64_t frames, const std::function<float(int, std::int64_t)>& value,
               std::vector<int> missing = {}) {
        file = std::make_shared<SoundFile>(1, "made.wav", rate, channels, frames);
        memory.resize(std::size_t(file->blockCount));
        for (int b = 0; b < file->blockCount; ++b) {
            bool skip = false;
            for (int m : missing) skip = skip || m == b;
            if (skip) continue;
            auto& block = memory[std::size_t(b)];
            block.assign(std::size_t(sound::kBlockStride * channels), 0.0f);
            const std::int64_t first = std::int64_t(b) * sound::kBlockFrames;
            for (int c = 0; c < channels; ++c)
                for (std::int64_t i = 0; i <= sound::kBlockFrames && first + i < frames; ++i)
                    block[std::size_t(c * sound::kBlockStride + i)] = value(c, first + i);
            file->blocks[std::size_t(b)].store(block.data());
        }
    }
};

// A DC source: left and right at their own levels.
inline MadeSource dcSource(double seconds, int channels, float left, float right = 0) {
    return MadeSource(48000, channels, std::int64_t(seconds * 48000), [=](int c, std::int64_t) {
        return c == 0 ? left : right;
    });
}

inline Mixer::Clip clipOf(const MadeSource& s, double start, double length, std::int32_t track = 0) {
    Mixer::Clip c;
    c.samples = s.file;
    c.start = start;
    c.length = length;
    c.track = track;
    return c;
}

}  // namespace quor::testing
