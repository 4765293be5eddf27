#pragma once
// The stills and videos an Auto Cadrell item cuts to, each opened once on the
// pool's own worker threads, and their decoded pictures kept as drawing-context
// images within counts and byte budgets. Every public call is made on the UI
// thread; the workers share only the load queue, under one mutex. Decoding,
// image making and the memory hold come from a table of functions that the
// app fills (tests give fakes).

#include "dravkit/ui/media_info.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace cadrell {

// Decoded pixels: 8-bit premultiplied RGBA, 4 bytes a pixel, rows top down.
struct DecodedPicture {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    bool usable() const;
};

// A video's camera gyro metadata: state 1 none, 2 insufficient, higher usable.
struct GyroSummary {
    int32_t state = 0;
    std::string reason;
    int32_t samples = 0;
    int32_t count = 0;
    bool distortionTable = false, lensPosition = false, breathingSet = false, unitSet = false;
};

struct MediaSource {
    int32_t index = 0;
    std::string key;   // the canonical absolute path (the given one when that fails)
    std::string path;  // as listed or given
    std::string name;  // the file name
    int32_t isVideo = 0;
    bool listed = true;    // a member of the pool, not one asked for on demand
    bool removed = false;  // stored facts stand in for the file, which is never read
    bool enabled = true;
    bool onDemand = false;
    int32_t status = 0;  // 0 not opened yet, 1 opened, 2 failed
    std::string error;
    quor::StillInfo still;
    quor::sound::MediaInfo info;
    GyroSummary gyro;
    double openMs = 0;
};

// Keys order by source, timescale, time, own colour, size.
struct FrameKey {
    int32_t source = 0;
    int64_t time = 0;       // in units of timescale; 0 for a still
    int32_t timescale = 0;  // 0 for a still
    bool ownColour = false;
    int32_t size = 0;  // the thumbnail's longer side; 0 or less: the pool's thumbSize
    bool operator<(const FrameKey& o) const;
    bool operator==(const FrameKey& o) const;
};

struct Texture {
    int32_t image = 0;  // the drawing context's image; 0 when none
    int32_t width = 0, height = 0;
};

// File-name order: by bytes after ASCII lower-casing, then by the bytes as they are.
bool fileNameBefore(const std::string& a, const std::string& b);
// "jpg", "jpeg", "png", "heic", "heif", "tif", "tiff" (any case) after the last dot.
bool isStillName(const std::string& name);
// "mov", "mp4", "m4v", "mxf" (any case) after the last dot.
bool isVideoName(const std::string& name);

class MediaPool {
public:
    struct Config {
        int32_t fullSize = 1600;
        int32_t thumbSize = 128;
        int32_t maxFull = 64;
        uint64_t fullBudget = 128ull << 20;
        int32_t maxThumbs = 4096;
        uint64_t thumbBudget = 32ull << 20;  // thumbnails whose key names a size
        int32_t workers = 0;                 // 0 or less: a quarter of the hardware threads, 2 to 4
    };

    // Decoders run on worker threads and must allow several calls at once;
    // the image calls and `held` run on the UI thread. An empty decoder slot
    // fails with "no decoder yet"; an empty image slot makes no image.
    struct Services {
        std::function<bool(const std::string& path, quor::sound::MediaInfo& facts, std::string& error)> probeMovie;
        // The picture at most `size` on its longer side, upright; the thumbnail
        // (when asked) at most `thumbSize`.
        std::function<bool(const std::string& path, int32_t size, DecodedPicture& picture, DecodedPicture* thumb,
                           int32_t thumbSize, quor::StillInfo& facts, std::string& error)>
            decodeStill;
        std::function<bool(const std::string& path, int64_t time, int32_t timescale, int32_t size,
                           DecodedPicture& picture, DecodedPicture* thumb, int32_t thumbSize, std::string& error,
                           bool ownColour)>
            decodeFrameAt;
        std::function<bool(const std::string& path, GyroSummary& summary)> gyroSummary;
        std::function<int32_t(int32_t width, int32_t height, const uint8_t* pixels, bool mipmaps)> makeImage;
        std::function<void(int32_t image)> deleteImage;
        std::function<bool()> held;  // the memory watchdog: no new frame decoded
    };

    enum class LoadKind : int32_t { Probe = 0, OpenStill = 1, Frame = 2 };

    struct LoadRequest {
        LoadKind kind = LoadKind::Probe;
        FrameKey key;
        std::string path;
        int32_t isVideo = 0;
        bool wantFull = false, wantThumb = false;
        bool readGyro = false;
        double priority = 0;  // lower is sooner
        uint64_t generation = 0;
        int32_t fullSize = 0, thumbSize = 0;
    };

    struct LoadResult : LoadRequest {
        bool ok = false;
        std::string error;
        DecodedPicture full, thumb;
        quor::StillInfo still;
        quor::sound::MediaInfo info;
        GyroSummary gyro;
        double elapsedMs = 0;
        bool applied = false;
    };

    struct ScanCounts {
        int32_t stills = 0, videos = 0, skipped = 0;
        std::string skippedText;
    };

    struct CacheEntry {
        Texture full, thumb;
        bool fullAsked = false, thumbAsked = false;
        bool failed = false;
        int64_t lastFullUse = 0, lastThumbUse = 0, lastFullAsk = 0, lastAsk = 0;
    };

    MediaPool(Services services, Config config, std::function<void()> wake);
    // Stops the workers (a decode under way finishes first) and frees every picture.
    ~MediaPool();
    MediaPool(const MediaPool&) = delete;
    MediaPool& operator=(const MediaPool&) = delete;

    // Worker threads for a configured count and the hardware's thread count.
    static int32_t workerCountFor(int32_t configured, unsigned hardwareThreads);

    Config config;
    bool holdLoads = false;  // no new picture is asked of the workers

    // Adding sources (opening happens later on the workers).
    bool addPath(const std::string& path, std::vector<int32_t>& indices, ScanCounts& counts, std::string& error);
    bool scanFolder(const std::string& folder, ScanCounts& counts, std::string& error);
    int32_t addRemoved(const std::string& path, bool isVideo, const quor::sound::MediaInfo& info, const quor::StillInfo& still);
    int32_t addFile(const std::string& path, std::string& error);
    int32_t indexOf(const std::string& path, std::string& error);
    bool reopen(int32_t index);
    void clear();
    void setFolder(const std::string& path) { folder_ = path; }
    void setEnabled(int32_t index, bool enabled);

    // Reading.
    const std::string& folder() const { return folder_; }
    const MediaSource* source(int32_t index) const;
    int32_t sourceCount() const { return int32_t(sources_.size()); }
    std::vector<int32_t> usableSources() const;
    std::vector<int32_t> presentSources() const;
    bool allVideosProbed() const;
    bool isBusy() const;
    int pendingCount() const;
    uint64_t generation() const { return generation_; }

    // Once a frame: takes the finished work in, puts at most `uploads` full
    // pictures on the GPU, trims to the budgets. True when anything changed.
    bool update(int64_t mark, int uploads);

    // The frame cache.
    void requestFrame(const FrameKey& key, bool full, bool thumbnail, double priority);
    const Texture* frameReady(const FrameKey& key);  // the thumbnail
    const Texture* touchFrame(const FrameKey& key);  // the full picture
    bool isUnusable(const FrameKey& key) const;
    void trim(int64_t mark);
    void dropPictures();
    const std::map<FrameKey, CacheEntry>& entries() const { return entries_; }

    // Counters.
    int32_t stillsListed = 0, stillsOpened = 0, stillsFailed = 0;
    int32_t videosListed = 0, videosProbed = 0, videosFailed = 0;
    double scanStartSec = 0;  // steady clock
    double allOpenedSec = 0;  // 0 until every listed source is opened or failed
    double stillOpenMsTotal = 0, stillOpenMsMax = 0;
    double frameMsTotal = 0;
    int32_t framesDecoded = 0, framesFailed = 0;

    uint64_t gpuBytes = 0;  // a thumbnail counts a third more for its mipmaps
    int32_t fullCount = 0, thumbCount = 0;
    uint64_t fullBytes = 0;
    uint64_t sizedThumbBytes = 0;
    int32_t fullEvictions = 0;
    int64_t mark = 0;  // the mark of the last update

private:
    class LoadQueue;
    struct Listing;

    bool listFolder(const std::string& folder, Listing& listing, std::string& error) const;
    int32_t addFileAs(const std::string& path, bool onDemand, std::string& error);
    int32_t appendSource(const std::string& path, const std::string& key, bool listed);
    int32_t lastWithKey(const std::string& key) const;
    void resetCounters();
    void queueOpen(MediaSource& source);
    void enqueue(LoadRequest request);
    void workerLoop();
    LoadResult load(const LoadRequest& request) const;
    void applyOnce(LoadResult& result, bool& changed);
    void place(LoadResult& result, int& uploadsLeft, bool& changed);
    void reprioritise(const FrameKey& key, double priority);
    void dropStaleRequests();
    void removeEntriesOf(int32_t index);
    void forgetOpening(int32_t index);
    void startWorkers();

    Texture makePicture(DecodedPicture& picture, bool mipmaps);
    void releasePicture(Texture& texture, bool thumbnail);
    void releaseEntry(const FrameKey& key, CacheEntry& entry);

    Services services_;
    std::function<void()> wake_;
    std::string folder_;
    std::deque<MediaSource> sources_;  // references stay valid as sources are added
    std::unordered_map<std::string, int32_t> byKey_;  // the last source of each key
    std::map<FrameKey, CacheEntry> entries_;
    std::vector<LoadResult> deferred_;
    uint64_t generation_ = 1;

    mutable std::mutex mutex_;  // guards what follows
    std::condition_variable wakeWorkers_;
    std::unique_ptr<LoadQueue> queue_;
    std::vector<LoadResult> finished_;
    int inFlight_ = 0;
    uint64_t workerGeneration_ = 1;
    bool stop_ = false;

    std::vector<std::thread> workers_;
};

}  // namespace cadrell
