#pragma once
// What the two PCM readers share (WAV/AIFF and QuickTime sound tracks): the
// conversion of stored samples to float, and reading frames that lie in
// chunks of a file (a WAV's data is one chunk).

#include <cstdint>
#include <string>
#include <vector>

#include "cq/media/audio_decoder.h"
#include "cq/media/mp4_file.h"
#include "cq/media/sound_track.h"

namespace cq::media::detail {

enum class SampleKind : std::uint8_t { Signed, Unsigned8, Float };

struct SampleLayout {
    int bytes = 2;  // 1 to 4 for integers, 4 or 8 for floats
    SampleKind kind = SampleKind::Signed;
    bool bigEndian = false;
};

// `frames` frames of `channels` samples into interleaved floats; a frame
// begins every `stride` bytes and its samples lie one after another at its
// start (bytes past them in a wider block are not read).
void convertSamples(const std::uint8_t* in, std::size_t stride, int channels, SampleLayout layout,
                    std::size_t frames, float* out);

class ChunkedPcmDecoder : public AudioDecoder {
public:
    const AudioStreamInfo& info() const override { return info_; }
    std::int64_t read(float* out, std::int64_t frames, std::string& error) override;
    bool seek(std::int64_t frame, std::string& error) override;

protected:
    explicit ChunkedPcmDecoder(const std::string& path) : file_(path) {}

    ReadOnlyFile file_;
    AudioStreamInfo info_;
    SampleLayout layout_;
    std::size_t stride_ = 0;  // bytes from one frame to the next
    std::vector<SoundChunk> chunks_;
    // A file that ends inside the frames: with shortReadFails the read fails
    // with `shortReadText`; without, the sound simply ends there.
    bool shortReadFails = false;
    const char* shortReadText = "";
    const char* readFailedText = "";

private:
    std::int64_t position_ = 0;
    std::size_t chunk_ = 0;  // the chunk holding the position, as far as known
    std::vector<std::uint8_t> bytes_;
};

}  // namespace cq::media::detail
