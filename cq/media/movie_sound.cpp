#include "cq/media/movie_sound.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <new>

#include "cq/media/environment.h"
#include "cq/media/media_open.h"
#include "dravkit/memory_room.h"
#include "dravkit/ui/media_info.h"
#include "quor/audio/audio_cache.h"
#include "quor/audio/sound_file.h"
#include "quor/document/document.h"

namespace cq::media {

namespace {

constexpr std::int64_t kBlock = 16384;
// Most samples reserved ahead for a compressed coding: 2^25 (about six
// minutes of 48 kHz stereo), or 32 a byte of its file (no common coding
// packs more); longer sounds grow as they come.
constexpr std::int64_t kCompressedReserve = std::int64_t(1) << 25;
constexpr std::int64_t kSamplesPerCompressedByte = 32;

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

std::int64_t fileBytes(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? std::int64_t(st.st_size) : 0;
}

// The frames worth reserving for a sound: what it claims, but never more
// than its file can hold (uncompressed) or a fixed cap (compressed).
std::int64_t reserveFrames(const std::string& path, const AudioInfo& info) {
    if (info.frames <= 0 || info.channels < 1) return 0;
    std::int64_t cap = 0;
    if (!info.compressed) {
        const std::int64_t bytesPerFrame = std::int64_t(info.channels) * std::max(1, info.bitsPerSample / 8);
        cap = fileBytes(path) / bytesPerFrame;
    } else {
        cap = std::max(kCompressedReserve, fileBytes(path) * kSamplesPerCompressedByte) / info.channels;
    }
    // A compressed coding may decode a little past what its container
    // claims (its last packet whole): room for that spares a copy of the
    // whole sound when the vector would otherwise double.
    const std::int64_t slack = info.compressed ? info.frames / 256 + kBlock : 0;
    return std::min(info.frames + slack, cap);
}

// Room for `more` samples in `samples`; false when growing would pass the
// memory there is.
bool makeRoom(std::vector<float>& samples, std::size_t more) {
    const std::size_t need = samples.size() + more;
    if (need <= samples.capacity()) return true;
    const std::size_t grown = std::max(need, samples.capacity() * 2);
    if (!dravkit::memoryFits(std::int64_t((grown - samples.size()) * sizeof(float)))) return false;
    try {
        samples.reserve(grown);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Asks for huge pages over the room reserved in `samples`: a long sound
// then faults in a page per 2 MiB rather than per 4 KiB, most of the time
// of filling it.
void adviseHugePages(std::vector<float>& samples) {
    const std::uintptr_t page = 4096;
    const auto start = reinterpret_cast<std::uintptr_t>(samples.data());
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t last = (start + samples.capacity() * sizeof(float)) & ~(page - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

AudioInfo describeDecoder(const AudioDecoder& decoder) {
    const AudioStreamInfo& d = decoder.info();
    AudioInfo a;
    a.container = d.container.empty() ? "?" : d.container;
    a.codec = d.codec;
    a.codecName = d.codecName;
    a.compressed = d.compressed;
    a.sampleRate = d.sampleRate;
    a.channels = d.channels;
    a.frames = d.frames;
    a.bitsPerSample = d.bitsPerSample;
    a.floatSamples = d.floatSamples;
    a.bigEndian = d.bigEndian;
    a.mp4Tables = d.codec == "opus" && d.container != "Ogg" && d.decoderText.rfind("Opus", 0) == 0;
    return a;
}

std::string audioInfoText(const AudioInfo& info) {
    std::string text = info.container + " " + info.codec;
    if (info.compressed) {
        text += " (" + (info.codecName.empty() ? std::string("unknown codec") : info.codecName) + ", compressed";
        if (info.mp4Tables) text += "; its packets read from its MPEG-4 sample tables";
        text += ")";
    } else if (info.bitsPerSample > 0) {
        text += " " + std::to_string(info.bitsPerSample) + "-bit " + (info.floatSamples ? "float" : "integer");
        if (info.bitsPerSample > 8) text += info.bigEndian ? " big-endian" : " little-endian";
    }
    return text;
}

std::unique_ptr<AudioDecoder> openDecoderOrThrow(const std::string& path) {
    if (!isRegularFile(path)) throw dravkit::AudioFileError("file not found: " + quoted(path));
    std::string why;
    std::unique_ptr<AudioDecoder> decoder = openAudioDecoder(path, why, AudioOpenOptions{0, false});
    if (!decoder) throw dravkit::AudioFileError("cannot decode " + quoted(path) + ": " + why);
    if (decoder->info().channels <= 0 || !(decoder->info().sampleRate > 0))
        throw dravkit::AudioFileError("unsupported stream format in " + quoted(path));
    return decoder;
}

AudioInfo describeMovie(const std::string& path) { return describeDecoder(*openDecoderOrThrow(path)); }

SoundFileReader::SoundFileReader(const std::string& path)
    : decoder_(openDecoderOrThrow(path)), path_(path), info_(describeDecoder(*decoder_)) {}

std::int64_t SoundFileReader::read(float* const* channels, std::int64_t frames) {
    if (frames <= 0) return 0;
    const int n = info_.channels;
    interleaved_.resize(std::size_t(frames) * std::size_t(n));
    const std::int64_t got = readInterleaved(interleaved_.data(), frames);
    quor::sound::spreadFrames(interleaved_.data(), got, n, n, channels);
    return got;
}

std::int64_t SoundFileReader::readInterleaved(float* out, std::int64_t frames) {
    if (frames <= 0) return 0;
    std::string error;
    const std::int64_t got = decoder_->read(out, frames, error);
    if (got < 0) throw dravkit::AudioFileError("decoding " + quoted(path_) + " failed: " + error);
    return got;
}

void SoundFileReader::seek(std::int64_t frame) {
    std::string error;
    if (!decoder_->seek(frame, error)) throw dravkit::AudioFileError("seeking " + quoted(path_) + " failed: " + error);
}

dravkit::AudioBuffer decodeSoundFile(const std::string& path) {
    SoundFileReader reader(path);
    const int n = reader.info().channels;
    dravkit::AudioBuffer audio(reader.info().sampleRate, n, 0);
    const std::int64_t reserve = reserveFrames(path, reader.info());
    std::vector<std::vector<float>> blocks(std::size_t(n), std::vector<float>(std::size_t{kBlock}));
    std::vector<float*> pointers;
    for (auto& b : blocks) pointers.push_back(b.data());
    const auto outOfMemory = [&] { return dravkit::AudioFileError("not enough memory for the sound of " + quoted(path)); };
    for (auto& channel : audio.samples) {
        if (!makeRoom(channel, std::size_t(reserve))) throw outOfMemory();
        adviseHugePages(channel);
    }
    for (;;) {
        const std::int64_t got = reader.read(pointers.data(), kBlock);
        if (got <= 0) break;
        for (int c = 0; c < n; ++c) {
            std::vector<float>& channel = audio.samples[std::size_t(c)];
            if (!makeRoom(channel, std::size_t(got))) throw outOfMemory();
            channel.insert(channel.end(), blocks[std::size_t(c)].begin(), blocks[std::size_t(c)].begin() + std::ptrdiff_t(got));
        }
    }
    return audio;
}

bool SoundTrackSet::open(const std::string& path, std::string& error) {
    tracks.clear();
    channels = 0;
    sampleRate = 0;
    frames = 0;
    description.clear();
    std::string why;
    std::unique_ptr<AudioDecoder> decoder = openAudioDecoder(path, why, AudioOpenOptions{0, true});
    if (!decoder) {
        error = why == "no audio track" ? why : "cannot decode: " + why;
        return false;
    }
    const AudioStreamInfo& d = decoder->info();
    Track track;
    track.sourceChannels = d.channels;
    sampleRate = d.sampleRate;
    frames = d.frames;
    if (extensionOf(path) == "mxf") {
        // An MXF's sound is its first two channels, as a stereo pair.
        channels = std::min(d.channels, 2);
        description = "its MXF's PCM, rewrapped";
    } else {
        channels = d.channels;
        description = d.decoderText;
    }
    track.channels = channels;
    track.decoder = std::move(decoder);
    tracks.push_back(std::move(track));
    if (channels < 1 || !(sampleRate > 0)) {
        error = "no audio decoded";
        return false;
    }
    return true;
}

std::int64_t SoundTrackSet::read(float* out, std::int64_t n, std::string& error) {
    if (n <= 0) return 0;
    if (tracks.size() == 1 && tracks[0].channels == tracks[0].sourceChannels)
        return tracks[0].decoder->read(out, n, error);
    std::fill(out, out + n * channels, 0.0f);
    std::int64_t most = 0;
    for (Track& t : tracks) {
        if (t.ended) continue;
        t.buffer.resize(std::size_t(n) * std::size_t(t.sourceChannels));
        const std::int64_t got = t.decoder->read(t.buffer.data(), n, error);
        if (got < 0) return -1;
        if (got == 0) {
            t.ended = true;
            continue;
        }
        for (std::int64_t j = 0; j < got; ++j)
            for (int c = 0; c < t.channels; ++c)
                out[j * channels + t.firstChannel + c] = t.buffer[std::size_t(j * t.sourceChannels + c)];
        most = std::max(most, got);
    }
    return most;
}

bool SoundTrackSet::seek(std::int64_t frame, std::string& error) {
    for (Track& t : tracks) {
        if (!t.decoder->seek(frame, error)) return false;
        t.ended = false;
    }
    return true;
}

std::string trackSetText(const SoundTrackSet& set) { return "the movie's audio track (" + set.description + ")"; }

namespace {

// What the movie reader hands out: 32-bit float PCM of the set's channels.
AudioInfo movieSoundInfo(const SoundTrackSet& set) {
    AudioInfo info;
    info.container = "movie";
    info.codec = "lpcm";
    info.codecName = trackSetText(set);
    info.sampleRate = set.sampleRate;
    info.channels = set.channels;
    info.frames = set.frames;
    info.bitsPerSample = 32;
    info.floatSamples = true;
    return info;
}

}  // namespace

bool MovieSoundReader::open(const std::string& path, std::string& error) {
    set_.reset();
    auto set = std::make_unique<SoundTrackSet>();
    if (!set->open(path, error)) return false;
    info_ = movieSoundInfo(*set);
    set_ = std::move(set);
    return true;
}

std::int64_t MovieSoundReader::read(float* const* channels, std::int64_t frames, std::string& error) {
    if (!set_) {
        error = "not open";
        return -1;
    }
    if (frames <= 0) return 0;
    set_->interleaved.resize(std::size_t(frames) * std::size_t(set_->channels));
    const std::int64_t got = readInterleaved(set_->interleaved.data(), frames, error);
    if (got <= 0) return got;
    quor::sound::spreadFrames(set_->interleaved.data(), got, set_->channels, set_->channels, channels);
    return got;
}

std::int64_t MovieSoundReader::readInterleaved(float* out, std::int64_t frames, std::string& error) {
    if (!set_) {
        error = "not open";
        return -1;
    }
    if (frames <= 0) return 0;
    return set_->read(out, frames, error);
}

bool MovieSoundReader::seek(std::int64_t frame, std::string& error) {
    if (!set_) {
        error = "not open";
        return false;
    }
    return set_->seek(frame, error);
}

bool decodeMovieSound(const std::string& path, dravkit::AudioBuffer& audio, AudioInfo& info, std::string& error) {
    SoundTrackSet set;
    if (!set.open(path, error)) return false;
    const int n = set.channels;
    const SoundTrackSet::Track& first = set.tracks[0];
    AudioInfo sized;
    sized.compressed = first.decoder->info().compressed;
    sized.frames = set.frames;
    sized.channels = first.sourceChannels;
    sized.bitsPerSample = first.decoder->info().bitsPerSample;
    const std::int64_t reserve = reserveFrames(path, sized);
    // Straight into one list per channel: the whole sound is held once.
    dravkit::AudioBuffer decoded(set.sampleRate, n, 0);
    const char* noRoom = "not enough memory for its sound";
    for (auto& channel : decoded.samples) {
        if (!makeRoom(channel, std::size_t(reserve))) {
            error = noRoom;
            return false;
        }
        adviseHugePages(channel);
    }
    // Each block is spread into small per-channel lists and appended from
    // there, so the sound's pages are written once, never zeroed first.
    std::vector<float> block(std::size_t(kBlock) * std::size_t(n));
    std::vector<std::vector<float>> spreadBlocks(std::size_t(n), std::vector<float>(std::size_t{kBlock}));
    std::vector<float*> pointers;
    for (auto& b : spreadBlocks) pointers.push_back(b.data());
    for (;;) {
        const std::int64_t got = set.read(block.data(), kBlock, error);
        if (got < 0) return false;
        if (got == 0) break;
        quor::sound::spreadFrames(block.data(), got, n, n, pointers.data());
        for (int c = 0; c < n; ++c) {
            std::vector<float>& channel = decoded.samples[std::size_t(c)];
            if (!makeRoom(channel, std::size_t(got))) {
                error = noRoom;
                return false;
            }
            const float* from = pointers[std::size_t(c)];
            channel.insert(channel.end(), from, from + got);
        }
    }
    if (decoded.frames() == 0) {
        error = "no audio decoded";
        return false;
    }
    info = movieSoundInfo(set);
    info.frames = decoded.frames();
    audio = std::move(decoded);
    return true;
}

void installSoundServices() {
    quor::openServices().describeSong = [](const std::string& path) {
        const AudioInfo info = describeMovie(path);
        return quor::SongFacts{info.sampleRate, info.frames, audioInfoText(info)};
    };
    quor::SoundDecoders& decoders = quor::soundDecoders();
    decoders.openStream = openSoundStream;
    decoders.readAudioFile = [](const std::string& path, dravkit::AudioBuffer& audio,
                                std::shared_ptr<const quor::sound::MediaInfo>& info, std::string& error) {
        try {
            audio = decodeSoundFile(path);
        } catch (const dravkit::AudioFileError& e) {
            error = e.what();
            return false;
        }
        auto facts = std::make_shared<quor::sound::MediaInfo>();
        facts->sampleRate = std::int32_t(audio.sampleRate);
        facts->soundStreams = 1;
        facts->firstStreamChannels = facts->soundChannels = audio.channels;
        facts->durationValue = audio.frames();
        facts->durationScale = std::int32_t(audio.sampleRate);
        facts->durationSeconds = audio.seconds();
        info = std::move(facts);
        return true;
    };
    // A movie without sound gives an empty sound; any other failure throws.
    decoders.decodeMovieSound = [](const std::string& path) {
        dravkit::AudioBuffer audio;
        AudioInfo info;
        std::string error;
        if (!decodeMovieSound(path, audio, info, error) && error != "no audio track")
            throw dravkit::AudioFileError(error);
        return audio;
    };
}

}  // namespace cq::media
