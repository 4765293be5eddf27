// The sound store's streaming decoders over the media layer's readers.

#include <exception>

#include "cq/media/movie_sound.h"
#include "quor/audio/sound_file.h"
#include "quor/library/media_kind.h"

namespace quor::sound {

namespace {

void describe(Decoder& decoder, const cq::media::AudioInfo& info) {
    decoder.rate = info.sampleRate;
    decoder.channels = info.channels;
    decoder.announcedFrames = info.frames;
    decoder.info.sampleRate = std::int32_t(info.sampleRate);
    decoder.info.soundStreams = info.channels > 0 ? 1 : 0;
    decoder.info.firstStreamChannels = decoder.info.soundChannels = info.channels;
    decoder.info.durationValue = info.frames;
    decoder.info.durationScale = std::int32_t(info.sampleRate);
    decoder.info.durationSeconds = info.sampleRate > 0 ? double(info.frames) / info.sampleRate : 0;
}

// What a read answers, its exception an error text.
template <class Read>
std::int64_t guarded(std::string& error, Read read) {
    try {
        return read();
    } catch (const std::exception& e) {
        error = e.what();
        return -1;
    }
}

// A sound file; the reader's exceptions become error texts.
class FileDecoder : public Decoder {
public:
    explicit FileDecoder(const std::string& path) : reader_(path) {
        describe(*this, reader_.info());
        interleaves = true;
    }
    std::int64_t read(float* const* out, std::int64_t frames, std::string& error) override {
        return guarded(error, [&] { return reader_.read(out, frames); });
    }
    std::int64_t readInterleaved(float* out, std::int64_t frames, std::string& error) override {
        return guarded(error, [&] { return reader_.readInterleaved(out, frames); });
    }
    bool seek(std::int64_t frame, std::string& error) override {
        try {
            reader_.seek(frame);
            return true;
        } catch (const std::exception& e) {
            error = e.what();
            return false;
        }
    }

private:
    cq::media::SoundFileReader reader_;
};

class MovieDecoder : public Decoder {
public:
    bool open(const std::string& path, std::string& error) {
        if (!reader_.open(path, error)) return false;
        describe(*this, reader_.info());
        interleaves = true;
        return true;
    }
    std::int64_t read(float* const* out, std::int64_t frames, std::string& error) override {
        return answer(reader_.read(out, frames, error), error);
    }
    std::int64_t readInterleaved(float* out, std::int64_t frames, std::string& error) override {
        return answer(reader_.readInterleaved(out, frames, error), error);
    }
    bool seek(std::int64_t frame, std::string& error) override { return reader_.seek(frame, error); }

private:
    // The reader's end with an error text is a failure.
    static std::int64_t answer(std::int64_t got, const std::string& error) {
        return got < 0 || (got == 0 && !error.empty()) ? -1 : got;
    }
    cq::media::MovieSoundReader reader_;
};

}  // namespace

}  // namespace quor::sound

namespace cq::media {

std::unique_ptr<quor::sound::Decoder> openSoundStream(const std::string& path, std::string& error) {
    try {
        if (quor::mediaKind(path) == quor::kVideoMedia) {
            auto movie = std::make_unique<quor::sound::MovieDecoder>();
            if (!movie->open(path, error)) return nullptr;
            return movie;
        }
        return std::make_unique<quor::sound::FileDecoder>(path);
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

}  // namespace cq::media
