#pragma once
// Sound decoders: one sound stream of one file handed out as interleaved
// 32-bit float frames (full scale ±1.0) from any frame position. Each
// decoder is reached only through its open function and used through
// AudioDecoder; one thread uses a decoder at a time.

#include <cstdint>
#include <memory>
#include <string>

namespace cq::media {

struct AudioStreamInfo {
    std::string decoderText;  // which decoder reads it ("PCM", "FFmpeg", "Opus (…)")
    std::string container;    // "WAVE", "RF64", "AIFF", "AIFC", "Ogg", "mov", …
    std::string codec;        // four-character code; "lpcm" for every uncompressed form
    std::string codecName;    // readable, empty when not known
    bool compressed = false;
    double sampleRate = 0;
    std::int32_t channels = 0;
    std::int64_t frames = 0;
    std::int32_t bitsPerSample = 0;  // 0 for compressed sound
    bool floatSamples = false;
    bool bigEndian = false;
};

class AudioDecoder {
public:
    virtual ~AudioDecoder() = default;
    // Fixed once open (FFmpeg's decoder may give its priming back to
    // `frames` at its first sample); valid for the decoder's life.
    virtual const AudioStreamInfo& info() const = 0;
    // Up to `frames` frames into `out` (room for frames × channels floats).
    // 0 only at the end, -1 only when it fails before writing anything; a
    // failure after some frames returns them with `error` set.
    virtual std::int64_t read(float* out, std::int64_t frames, std::string& error) = 0;
    // To the frame clamped to [0, frames] (a negative frame counts as 0).
    virtual bool seek(std::int64_t frame, std::string& error) = 0;
};

// WAV (RIFF, RF64) and AIFF/AIFC, read straight from the file.
std::unique_ptr<AudioDecoder> openPcmDecoder(const std::string& path, std::string& error);
// Any sound FFmpeg decodes: the n-th sound stream (0 is the first), with an
// MPEG-4 sound track's priming left out.
std::unique_ptr<AudioDecoder> openMfAudioDecoder(const std::string& path, std::string& error, int soundStream);
// The uncompressed n-th sound track of a QuickTime or MPEG-4 file.
std::unique_ptr<AudioDecoder> openMovPcmDecoder(const std::string& path, std::string& error, int soundStream);
// Opus in Ogg (.opus, .ogg, .oga) or MPEG-4. `taken` says the file is Opus
// of a kind read here, opened or not; `error` is set only for a taken file.
std::unique_ptr<AudioDecoder> openOpusDecoder(const std::string& path, std::string& error, bool& taken);
// libopus's version text.
std::string opusVersionText();

}  // namespace cq::media
