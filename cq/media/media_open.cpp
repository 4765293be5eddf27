#include "cq/media/media_open.h"

#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <deque>
#include <mutex>

#include "cq/media/codecs.h"
#include "cq/media/environment.h"
#include "cq/media/mf_video_decoder.h"
#include "cq/media/movie_box.h"
#include "cq/media/sound_track.h"

namespace cq::media {

namespace {

bool isMovieBoxExtension(const std::string& ext) {
    return ext == "mov" || ext == "mp4" || ext == "m4v" || ext == "m4a" || ext == "qt";
}

bool isOpusContainer(const std::string& ext) {
    return ext == "opus" || ext == "ogg" || ext == "oga" || ext == "webm" || ext == "mka";
}

struct CachedDecoder {
    std::string key;
    std::unique_ptr<VideoDecoder> decoder;
};

struct VideoDecoderCache {
    std::mutex mutex;
    std::deque<CachedDecoder> entries;  // oldest first
};

VideoDecoderCache& decoderCache() {
    // Never destroyed: decoders given back by threads that outlive main's
    // statics must still find it.
    static VideoDecoderCache* cache = new VideoDecoderCache;
    return *cache;
}

}  // namespace

bool isProResCode(const std::string& code) {
    return (code.size() >= 3 && code.compare(0, 3, "apc") == 0) || code == "ap4h" || code == "ap4x";
}

std::unique_ptr<AudioDecoder> openAudioDecoder(const std::string& path, std::string& why,
                                               const AudioOpenOptions& options) {
    if (!isRegularFile(path)) {
        why = "file not found";
        return nullptr;
    }
    const std::string ext = extensionOf(path);
    if (ext == "mxf") {
        std::string error;
        const std::string playable = playableMxfPath(path, error);
        if (playable.empty()) {
            why = error.empty() ? "this MXF cannot be read" : error;
            return nullptr;
        }
        return openMovPcmDecoder(playable, why, options.track);
    }
    if (!options.skipPcmReader && options.track == 0) {
        if (auto d = openPcmDecoder(path, why)) return d;
    }
    if (options.track == 0) {
        bool opus = false;
        std::string opusWhy;
        if (auto d = openOpusDecoder(path, opusWhy, opus)) return d;
        if (opus) {
            why = opusWhy;
            return nullptr;
        }
    }
    std::string trackCode;
    if (isMovieBoxExtension(ext)) {
        if (auto d = openMovPcmDecoder(path, why, options.track)) return d;
    } else {
        SoundTrack track;
        readSoundTrack(path, options.track, track, &trackCode);
    }
    std::string mfWhy;
    if (auto d = openMfAudioDecoder(path, mfWhy, options.track)) return d;
    why = isOpusContainer(ext) || trackCode == "Opus" ? opusRefusalText(ext, mfWhy) : mfWhy;
    return nullptr;
}

std::unique_ptr<VideoDecoder> makeVideoDecoder(const std::string& path, std::string& why, bool allowHardware) {
    ensureComOnThread();
    if (!isRegularFile(path)) {
        why = "cannot decode: the file is not there";
        return nullptr;
    }
    std::string playable = path;
    if (extensionOf(path) == "mxf") {
        std::string error;
        playable = playableMxfPath(path, error);
        if (playable.empty()) {
            why = "cannot decode: " + (error.empty() ? std::string("this MXF cannot be read") : error);
            return nullptr;
        }
    }
    ColourTags tags;
    readColourTags(playable, tags);
    std::string error;
    if (isProResCode(tags.codec)) {
        if (auto d = openProResMovieDecoder(playable, error)) return d;
        if (!error.empty()) {
            why = "cannot decode: " + error;
            return nullptr;
        }
    } else if (std::string reason = notDecodedReason(tags.codec); !reason.empty()) {
        why = "cannot decode: " + reason;
        return nullptr;
    }
    if (auto d = MfVideoDecoder::create(playable, error, allowHardware)) return d;
    why = "cannot decode: " + error;
    return nullptr;
}

std::string videoDecoderKey(const std::string& path) {
    struct stat st {};
    std::uint64_t size = 0;
    std::int64_t ticks = 0;
    if (::stat(path.c_str(), &st) == 0) {
        size = std::uint64_t(st.st_size);
        // The file system's own stamp in 100-nanosecond ticks.
        ticks = std::int64_t(st.st_mtim.tv_sec) * 10000000 + std::int64_t(st.st_mtim.tv_nsec) / 100;
    }
    char tail[64];
    std::snprintf(tail, sizeof tail, "|%" PRIu64 "|%" PRId64, size, ticks);
    return path + tail;
}

std::unique_ptr<VideoDecoder> openVideoDecoder(const std::string& path, std::string& why, bool allowHardware) {
    const std::string key = videoDecoderKey(path);
    {
        VideoDecoderCache& cache = decoderCache();
        std::lock_guard<std::mutex> lock(cache.mutex);
        for (auto it = cache.entries.rbegin(); it != cache.entries.rend(); ++it) {
            if (it->key != key) continue;
            std::unique_ptr<VideoDecoder> d = std::move(it->decoder);
            cache.entries.erase(std::next(it).base());
            return d;
        }
    }
    return makeVideoDecoder(path, why, allowHardware);
}

void releaseVideoDecoder(const std::string& path, std::unique_ptr<VideoDecoder> decoder) {
    if (!decoder) return;
    // An idle decoder holds no decoded pictures: the seek flushes them. One
    // that cannot even seek is not worth keeping.
    std::string error;
    if (!decoder->seek(0, error)) return;
    decoder->setOutputSize(0, 0);
    decoder->enableZeroCopy(ZeroCopyTarget{});
    const std::string key = videoDecoderKey(path);
    CachedDecoder dropped;
    {
        VideoDecoderCache& cache = decoderCache();
        std::lock_guard<std::mutex> lock(cache.mutex);
        cache.entries.push_back({key, std::move(decoder)});
        if (cache.entries.size() > std::size_t(kIdleVideoDecoders)) {
            dropped = std::move(cache.entries.front());
            cache.entries.pop_front();
        }
    }
    // `dropped` closes its file here, outside the lock.
}

void clearVideoDecoderCache() {
    std::deque<CachedDecoder> all;
    {
        VideoDecoderCache& cache = decoderCache();
        std::lock_guard<std::mutex> lock(cache.mutex);
        all.swap(cache.entries);
    }
}

int cachedVideoDecoders() {
    VideoDecoderCache& cache = decoderCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    return int(cache.entries.size());
}

int decodeFrameAt(VideoDecoder& decoder, double seconds, VideoFrame& frame, std::string& why,
                  const std::atomic<bool>* stop, VideoFrame* next) {
    if (next) next->pixels.clear();
    const VideoInfo& info = decoder.info();
    double d = 1.0 / 30.0;
    if (info.frameTicks >= 1 && info.frameTimescale >= 1)
        d = double(info.frameTicks) / double(info.frameTimescale);
    else if (info.fps > 0)
        d = 1.0 / info.fps;
    const double h = d / 2;
    if (!decoder.seek(seconds, why)) return -1;
    bool candidate = false;
    VideoFrame scratch;
    for (int i = 0; i < 100000; ++i) {
        if (stop && stop->load()) {
            why = "stopped (the process ends)";
            return -1;
        }
        const int r = decoder.next(scratch, why, seconds - h);
        if (r < 0) return candidate ? 1 : -1;
        if (r == 0) break;
        if (scratch.pixels.empty() && !scratch.gpu) continue;
        if (candidate && scratch.time > seconds + h) {
            if (next) *next = std::move(scratch);
            return 1;
        }
        frame = std::move(scratch);
        scratch = VideoFrame();
        candidate = true;
        if (frame.time + std::max(d, frame.duration) > seconds + h) return 1;
    }
    if (candidate) return 1;
    if (why.empty()) why = "no frame at that time";
    return 0;
}

}  // namespace cq::media
