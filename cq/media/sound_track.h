#pragma once
// Uncompressed sound tracks of QuickTime and MPEG-4 files, read from the
// movie box alone: the sample description and where each chunk of frames
// lies in the file. Nothing here produces texts: every failure is false,
// and callers word the refusal.

#include <cstdint>
#include <string>
#include <vector>

#include "cq/media/movie_box.h"

namespace cq::media {

struct SoundChunk {
    std::int64_t offset = 0;      // file offset of the chunk's first frame
    std::int64_t firstFrame = 0;  // frames in all earlier chunks
    std::int64_t frames = 0;
};

struct SoundTrack {
    std::string codec;  // the first sample description's type ("lpcm", "sowt", …)
    std::int32_t channels = 0;
    double sampleRate = 0;
    std::int32_t bitsPerSample = 0;
    bool floatSamples = false;
    bool bigEndian = false;
    bool signedSamples = true;  // false: unsigned 8-bit, offset by 128
    std::int64_t frames = 0;    // in all chunks
    std::vector<SoundChunk> chunks;
};

// The index-th sound track (0 is the first track whose handler is "soun"):
// true when its first description is an accepted PCM form and it has a
// frame. `codec`, when given, gets the first description's type; `count`,
// when given, the number of sound tracks.
bool readSoundTrack(const std::string& path, int index, SoundTrack& track, std::string* codec = nullptr,
                    int* count = nullptr);
// The format fields of one sound sample description box; true when it is
// an accepted PCM form.
bool readSoundDescription(const std::vector<std::uint8_t>& bytes, const Box& description, SoundTrack& track);

}  // namespace cq::media
