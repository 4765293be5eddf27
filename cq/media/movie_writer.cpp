#include "cq/media/movie_writer.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "cq/media/encoders.h"
#include "cq/media/movie_tags.h"
#include "cq/media/prores_movie_writer.h"
#include "cq/media/sink_movie_writer.h"
#include "cq/media/wav_writer.h"

namespace cq::media {

namespace {

constexpr const char* kDnxhdRefused = "DNxHD / DNxHR is not available on Linux yet";

bool isDnxhd(MovieCodec codec) { return codec >= kFirstDnxhd && codec <= kLastDnxhd; }
bool isHdr(MovieColour colour) { return colour == 4 || colour == 5; }

MovieWriter* refuse(const std::string& text, char* error, int errorSize) {
    copyToBuffer(text, error, errorSize);
    return nullptr;
}

}  // namespace

struct LentFrame {
    std::vector<std::uint8_t> pixels;
    std::uint32_t id = 0;
    bool lent = false;
};

struct MovieWriter {
    bool proRes = false;
    SoundFileKind soundKind = -1;  // -1 for a movie
    WavWriter wav;
    std::unique_ptr<ProResMovieWriter> proResWriter = std::make_unique<ProResMovieWriter>();
    std::unique_ptr<SinkMovieWriter> sinkWriter = std::make_unique<SinkMovieWriter>();
    MovieColour colour = 0;
    std::int32_t deepFrames = 0;
    std::int32_t hdrPlace = 0;
    std::int32_t width = 0, height = 0, rateNumerator = 1, rateDenominator = 1;
    double sampleRate = 0;
    int channels = 0;
    bool hasSound = false;
    std::int64_t rowBytes = 0;

    std::mutex lending;
    std::vector<std::unique_ptr<LentFrame>> frames;
    int maxLent = 3;
    std::uint32_t nextId = 1;

    std::int64_t framesWritten = 0;
    std::int64_t soundWritten = 0;
    bool soundEnded = false;
    bool failed = false;
    std::string errorText;

    bool isWav() const { return soundKind == 0 || soundKind == 1; }
};

namespace {

std::unique_ptr<MovieWriter> newWriter(double sampleRate, int channels) {
    std::unique_ptr<MovieWriter> w;
    try {
        w = std::make_unique<MovieWriter>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    w->sampleRate = sampleRate;
    w->channels = channels;
    return w;
}

}  // namespace

bool proResProfileOf(MovieCodec codec, std::int32_t& profile) {
    switch (codec) {
        case kProRes422Proxy: profile = 0; return true;
        case kProRes422Lt: profile = 1; return true;
        case kProRes422: profile = 2; return true;
        case kProRes422Hq: profile = 3; return true;
        case kProRes4444:
        case kProRes4444Premultiplied: profile = 4; return true;
        default: return false;
    }
}

MovieWriter* openMovieWriterFull(const char* path, int width, int height, int rateNumerator, int rateDenominator,
                                 MovieCodec codec, MovieSound sound, double sampleRate, int channels,
                                 MovieColour colour, long long maxCll, long long maxFall, bool deep, char* error,
                                 int errorSize) {
    auto refused = [&](const std::string& text) { return refuse(text, error, errorSize); };
    if (!path || !*path || width <= 0 || height <= 0 || rateNumerator <= 0 || rateDenominator <= 0)
        return refused("no path, size or frame rate");
    const std::string file = path;
    const bool mp4 = endsWithNoCase(file, ".mp4");
    if (isDnxhd(codec)) return refused(kDnxhdRefused);
    std::int32_t profile = 0;
    const bool proRes = proResProfileOf(codec, profile);
    if (!proRes && codec != kHevc && codec != kH264) return refused("unknown codec " + std::to_string(codec));
    if (mp4 && proRes) return refused("ProRes goes in a .mov, not an .mp4");
    if (mp4 && sound == 2) return refused("PCM audio goes in a .mov, not an .mp4 (AAC there)");
    const ColourTags tags = colourTags(colour);
    if (isHdr(tags.colour) && codec == kH264) return refused("H.264 is 8 bits: an HDR movie is ProRes or HEVC Main 10");

    std::unique_ptr<MovieWriter> w = newWriter(sampleRate, channels);
    if (!w) return refused("no memory for the writer");
    w->proRes = proRes;
    w->width = width;
    w->height = height;
    w->rateNumerator = rateNumerator;
    w->rateDenominator = rateDenominator;
    w->deepFrames = isHdr(tags.colour) || deep ? 1 : 0;
    w->rowBytes = std::int64_t(width) * 4 * (w->deepFrames ? 2 : 1);
    w->hasSound = sound != 0 && channels > 0 && sampleRate > 0;
    const bool hdr10 = tags.colour == 4;

    // What both writers are told alike.
    auto describe = [&](auto& o) {
        o.path = file;
        o.width = width;
        o.height = height;
        o.deepFrames = w->deepFrames;
        o.rateNumerator = rateNumerator;
        o.rateDenominator = rateDenominator;
        o.colourTags = tags;
        o.colourName = tags.name;
        o.hdr10MetadataOn = hdr10;
        o.hdr10Metadata = defaultHdr10Metadata(maxCll, maxFall);
        o.sampleRate = sampleRate;
        o.channels = channels;
    };
    std::string why;
    if (proRes) {
        ProResMovieOptions o;
        describe(o);
        o.profile = profile;
        o.frameTicks = rateDenominator;
        o.timeScale = rateNumerator;
        // The writer stores either as 24-bit PCM; AAC is passed on so that
        // it logs the change.
        o.sound = w->hasSound ? (sound == 1 ? 1 : 2) : 0;
        if (!w->proResWriter->open(o, why)) return refused(why);
        w->colour = tags.colour;
        w->hdrPlace = hdr10 && w->proResWriter->hdrMetadataWritten() ? 2 : 0;
    } else {
        SinkWriterOptions o;
        describe(o);
        o.hevc = codec == kHevc ? 1 : 0;
        o.sound = w->hasSound ? sound : 0;
        if (!w->sinkWriter->open(o, why)) return refused(why);
        w->colour = w->sinkWriter->taggedColour();
        w->hdrPlace = hdr10 && w->sinkWriter->hdrMetadataSet() ? 2 : 0;
    }
    return w.release();
}

MovieWriter* openMovieWriter(const char* path, int width, int height, int rateNumerator, int rateDenominator,
                             MovieCodec codec, MovieSound sound, double sampleRate, int channels, MovieColour colour,
                             char* error, int errorSize) {
    return openMovieWriterFull(path, width, height, rateNumerator, rateDenominator, codec, sound, sampleRate, channels,
                               colour, 0, 0, false, error, errorSize);
}

MovieWriter* openMovieWriterDeep(const char* path, int width, int height, int rateNumerator, int rateDenominator,
                                 MovieCodec codec, MovieSound sound, double sampleRate, int channels,
                                 MovieColour colour, char* error, int errorSize) {
    return openMovieWriterFull(path, width, height, rateNumerator, rateDenominator, codec, sound, sampleRate, channels,
                               colour, 0, 0, true, error, errorSize);
}

MovieWriter* openMovieWriterHdr(const char* path, int width, int height, int rateNumerator, int rateDenominator,
                                MovieCodec codec, MovieSound sound, double sampleRate, int channels,
                                MovieColour colour, long long maxCll, long long maxFall, char* error, int errorSize) {
    return openMovieWriterFull(path, width, height, rateNumerator, rateDenominator, codec, sound, sampleRate, channels,
                               colour, maxCll, maxFall, false, error, errorSize);
}

MovieWriter* openSoundWriter(const char* path, SoundFileKind kind, double sampleRate, int channels, char* error,
                             int errorSize) {
    auto refused = [&](const std::string& text) { return refuse(text, error, errorSize); };
    if (!path || !*path || channels <= 0 || !(sampleRate > 0)) return refused("no path, channels or sample rate");
    if (kind != 0 && kind != 1 && kind != 2) return refused("unknown sound format " + std::to_string(kind));
    std::unique_ptr<MovieWriter> w = newWriter(sampleRate, channels);
    if (!w) return refused("no memory for the writer");
    w->soundKind = kind;
    w->hasSound = true;
    std::string why;
    if (kind == 2) {
        SinkWriterOptions o;
        o.path = path;
        o.width = o.height = 0;
        o.rateNumerator = 25;
        o.rateDenominator = 1;
        o.sound = 1;
        o.sampleRate = sampleRate;
        o.channels = channels;
        if (!w->sinkWriter->open(o, why)) return refused(why);
    } else if (!w->wav.open(path, channels, kind == 0 ? 3 : 2, sampleRate, why)) {
        return refused(why);
    }
    return w.release();
}

std::uint32_t lendFrame(MovieWriter* w, void** pixels, std::int64_t* rowBytes) {
    if (!w || w->soundKind >= 0) return 0;  // a sound file takes no pictures
    std::lock_guard<std::mutex> lock(w->lending);
    const auto lent = std::count_if(w->frames.begin(), w->frames.end(), [](const auto& f) { return f->lent; });
    if (lent >= w->maxLent) return 0;
    LentFrame* frame = nullptr;
    for (auto& f : w->frames)
        if (!f->lent) {
            frame = f.get();
            break;
        }
    if (!frame) {
        try {
            auto made = std::make_unique<LentFrame>();
            made->pixels.assign(std::size_t(w->height) * std::size_t(w->rowBytes), 0);
            w->frames.push_back(std::move(made));
        } catch (const std::bad_alloc&) {
            return 0;
        }
        frame = w->frames.back().get();
    }
    frame->lent = true;
    frame->id = w->nextId++;
    if (w->nextId == 0) w->nextId = 1;  // 0 means "nothing lent"
    if (pixels) *pixels = frame->pixels.data();
    if (rowBytes) *rowBytes = w->rowBytes;
    return frame->id;
}

int writeLentFrame(MovieWriter* w, std::uint32_t id, std::int64_t frameIndex, char* error, int errorSize) {
    if (!w) return 1;
    LentFrame* frame = nullptr;
    {
        std::lock_guard<std::mutex> lock(w->lending);
        for (auto& f : w->frames)
            if (f->lent && f->id == id) frame = f.get();
    }
    if (!frame) {
        copyToBuffer("no lent frame " + std::to_string(id), error, errorSize);
        return 1;
    }
    std::string why;
    const bool ok = w->proRes ? w->proResWriter->writeFrame(frame->pixels.data(), w->rowBytes, frameIndex, why)
                              : w->sinkWriter->writeFrame(frame->pixels.data(), w->rowBytes, frameIndex, why);
    if (ok) {
        w->framesWritten = std::max(w->framesWritten, frameIndex + 1);
    } else {
        w->failed = true;
        w->errorText = why;
    }
    {
        std::lock_guard<std::mutex> lock(w->lending);
        frame->lent = false;
    }
    if (ok) return 0;
    copyToBuffer(why, error, errorSize);
    return 1;
}

int lendSurface(void** surface) {
    if (surface) *surface = nullptr;
    return 0;
}

void setMaxLentFrames(MovieWriter* w, int n) {
    if (!w) return;
    std::lock_guard<std::mutex> lock(w->lending);
    w->maxLent = std::clamp(n, 1, 3);
}

int writeMovieSound(MovieWriter* w, const float* samples, std::int64_t count, std::int64_t position, char* error,
                    int errorSize) {
    if (!w || !samples) return 1;
    if (!w->hasSound || count < 1) return 0;
    std::string why;
    bool ok = true;
    if (position < 0 || count > INT64_MAX - position) {
        why = "sound at sample " + std::to_string(position) + " lies outside the file";
        ok = false;
    } else if (w->isWav()) {
        const std::int64_t end = w->wav.framesWritten();
        if (position > end) ok = w->wav.writeSamples(nullptr, position - end, why);
        const std::int64_t skip = position < end ? std::min(count, end - position) : 0;
        if (ok && skip < count)
            ok = w->wav.writeSamples(samples + std::size_t(skip) * std::size_t(w->channels), count - skip, why);
    } else if (w->proRes) {
        ok = w->proResWriter->writeSound(samples, count, position, why);
    } else {
        ok = w->sinkWriter->writeSound(samples, count, position, why);
    }
    if (!ok) {
        w->failed = true;
        w->errorText = why;
        copyToBuffer(why, error, errorSize);
        return 1;
    }
    w->soundWritten = std::max(w->soundWritten, position + count);
    return 0;
}

void endSound(MovieWriter* w) {
    if (w) w->soundEnded = true;
}

int writerStatus(MovieWriter* w, bool* wantsFrame, bool* wantsSound, char* error, int errorSize) {
    if (!w) return 1;
    if (w->failed) {
        copyToBuffer(w->errorText.empty() ? "the writer failed" : w->errorText, error, errorSize);
        return 1;
    }
    const double video = double(w->framesWritten) * w->rateDenominator / w->rateNumerator;
    const double sound = w->sampleRate > 0 ? double(w->soundWritten) / w->sampleRate : 0;
    const bool pending = w->hasSound && !w->soundEnded;
    bool frame = false, more = pending;
    if (w->soundKind < 0) {
        frame = !pending || video <= sound + 0.5;
        more = pending && sound <= video + 0.5;
    }
    if (wantsFrame) *wantsFrame = frame;
    if (wantsSound) *wantsSound = more;
    return 0;
}

int finishMovieWriter(MovieWriter* w, bool cancel, char* error, int errorSize) {
    if (!w) return 1;
    std::unique_ptr<MovieWriter> owned(w);
    std::string why;
    // A file that missed a frame or a block of sound is not the movie asked
    // for: it is dropped, and whatever stood at the path before stays.
    const bool drop = cancel || w->failed;
    bool ok = w->isWav()   ? w->wav.finish(drop, why)
              : w->proRes ? w->proResWriter->finish(drop, why)
                          : w->sinkWriter->finish(drop, why);
    if (ok && w->failed && !cancel) {
        ok = false;
        why = w->errorText.empty() ? "the writer failed" : w->errorText;
    }
    if (ok) return 0;
    copyToBuffer(why, error, errorSize);
    return 1;
}

MovieColour taggedColour(const MovieWriter* w) { return w ? w->colour : 0; }
int hdrMetadataPlace(const MovieWriter* w) { return w ? w->hdrPlace : 0; }
int takesDeepFrames(const MovieWriter* w) { return w ? w->deepFrames : 0; }

int codecAvailable(MovieCodec codec, char* error, int errorSize) {
    std::int32_t profile = 0;
    if (proResProfileOf(codec, profile)) return 1;
    std::string why;
    if (codec == kH264 || codec == kHevc) {
        if (encoderAvailable(codec == kHevc, &why)) return 1;
    } else {
        why = isDnxhd(codec) ? kDnxhdRefused : "unknown codec " + std::to_string(codec);
    }
    copyToBuffer(why, error, errorSize);
    return 0;
}

int soundFormatAvailable(SoundFileKind kind, char* error, int errorSize) {
    if (std::uint32_t(kind) <= 2) return 1;
    copyToBuffer("unknown sound format " + std::to_string(kind), error, errorSize);
    return 0;
}

}  // namespace cq::media
