#pragma once
// The sound of sound files and movies for the rest of the editor: a
// description with a one-line text, planar float blocks with seeking, and
// the whole sound at once. Every coding is decoded by the decoder the
// opener chooses for the file.
//
// The sound-file side throws dravkit::AudioFileError; the movie side
// answers with texts. A reader is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cq/media/audio_decoder.h"
#include "dravkit/audio_buffer.h"
#include "dravkit/audio_file_error.h"

namespace quor::sound {
class Decoder;
}

namespace cq::media {

struct AudioInfo {
    std::string container;  // "?" when the decoder names none; "movie" for movie sound
    std::string codec;
    std::string codecName;
    bool compressed = false;
    double sampleRate = 0;
    std::int32_t channels = 0;
    std::int64_t frames = 0;
    std::int32_t bitsPerSample = 0;
    bool floatSamples = false;
    bool bigEndian = false;
    bool mp4Tables = false;  // Opus packets read from MPEG-4 sample tables
};

AudioInfo describeDecoder(const AudioDecoder& decoder);
// "mov lpcm 24-bit integer big-endian", "Ogg opus (Opus, compressed)", …
std::string audioInfoText(const AudioInfo& info);
// An open decoder with at least one channel and a positive rate.
std::unique_ptr<AudioDecoder> openDecoderOrThrow(const std::string& path);
AudioInfo describeMovie(const std::string& path);

class SoundFileReader {
public:
    explicit SoundFileReader(const std::string& path);  // throws
    const AudioInfo& info() const { return info_; }
    // Frames into one pointer per channel; 0 at the end.
    std::int64_t read(float* const* channels, std::int64_t frames);
    // The same frames as they come: every channel, frame after frame.
    std::int64_t readInterleaved(float* out, std::int64_t frames);
    void seek(std::int64_t frame);

private:
    std::unique_ptr<AudioDecoder> decoder_;
    std::vector<float> interleaved_;
    std::string path_;
    AudioInfo info_;
};

dravkit::AudioBuffer decodeSoundFile(const std::string& path);

// A movie's sound as one stream of one or more decoders' channels.
class SoundTrackSet {
public:
    struct Track {
        std::unique_ptr<AudioDecoder> decoder;
        std::int32_t sourceChannels = 0;
        std::int32_t firstChannel = 0;  // the first output channel it fills
        std::int32_t channels = 0;      // how many it gives, from its first
        bool ended = false;
        std::vector<float> buffer;
    };

    bool open(const std::string& path, std::string& error);
    // Interleaved frames of all output channels; 0 at the end, -1 on failure.
    std::int64_t read(float* out, std::int64_t frames, std::string& error);
    bool seek(std::int64_t frame, std::string& error);

    std::vector<Track> tracks;
    std::int32_t channels = 0;
    double sampleRate = 0;
    std::int64_t frames = 0;
    std::string description;
    std::vector<float> interleaved;  // the movie reader's
};

std::string trackSetText(const SoundTrackSet& set);

class MovieSoundReader {
public:
    bool open(const std::string& path, std::string& error);
    bool isOpen() const { return set_ != nullptr; }
    const AudioInfo& info() const { return info_; }
    std::int64_t read(float* const* channels, std::int64_t frames, std::string& error);
    // The same frames as they come: every channel, frame after frame.
    std::int64_t readInterleaved(float* out, std::int64_t frames, std::string& error);
    bool seek(std::int64_t frame, std::string& error);

private:
    AudioInfo info_;
    std::unique_ptr<SoundTrackSet> set_;
};

bool decodeMovieSound(const std::string& path, dravkit::AudioBuffer& audio, AudioInfo& info, std::string& error);

// Gives the document's song description and the sound store's whole-sound
// loaders these readers.
void installSoundServices();
// The sound store's decoder of a path (quor/audio/sound_file.h).
std::unique_ptr<quor::sound::Decoder> openSoundStream(const std::string& path, std::string& error);

}  // namespace cq::media
