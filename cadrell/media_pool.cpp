#include "cadrell/media_pool.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <set>
#include <system_error>
#include <tuple>

#include "cadrell/render_files.h"
#include "dravkit/log.h"
#include "dravkit/sys/shims.h"

namespace cadrell {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoDecoder = "no decoder yet";
constexpr const char* kNotMedia = "not a still (jpg, png, heic, tif) or a video (mov, mp4, m4v)";

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string lowerText(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = lowerAscii(c);
    return out;
}

// The lower-cased text after the last dot of the file name; none without a dot.
bool extensionOf(const std::string& name, std::string& ext) {
    const std::string file = files::fileName(name);
    const std::size_t dot = file.rfind('.');
    if (dot == std::string::npos) return false;
    ext = lowerText(file.substr(dot + 1));
    return true;
}

bool extensionIn(const std::string& name, std::initializer_list<const char*> list) {
    std::string ext;
    if (!extensionOf(name, ext)) return false;
    for (const char* e : list)
        if (ext == e) return true;
    return false;
}

std::string canonicalOr(const std::string& path) {
    char* resolved = dravkit::resolvePath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string out = resolved;
    std::free(resolved);
    return out;
}

bool canonical(const std::string& path, std::string& out) {
    char* resolved = dravkit::resolvePath(path.c_str(), nullptr);
    if (!resolved) return false;
    out = resolved;
    std::free(resolved);
    return true;
}

double msSince(double start) { return (files::steadyNow() - start) * 1000.0; }

}  // namespace

bool DecodedPicture::usable() const {
    return width > 0 && height > 0 && pixels.size() / 4 / std::size_t(width) >= std::size_t(height);
}

bool FrameKey::operator<(const FrameKey& o) const {
    return std::tie(source, timescale, time, ownColour, size) <
           std::tie(o.source, o.timescale, o.time, o.ownColour, o.size);
}

bool FrameKey::operator==(const FrameKey& o) const {
    return source == o.source && timescale == o.timescale && time == o.time && ownColour == o.ownColour &&
           size == o.size;
}

bool fileNameBefore(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = (unsigned char)lowerAscii(a[i]), y = (unsigned char)lowerAscii(b[i]);
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

bool isStillName(const std::string& name) {
    return extensionIn(name, {"jpg", "jpeg", "png", "heic", "heif", "tif", "tiff"});
}

bool isVideoName(const std::string& name) { return extensionIn(name, {"mov", "mp4", "m4v", "mxf"}); }

// The queued requests, one per kind and key, taken lowest priority first
// (earliest queued among equals).
class MediaPool::LoadQueue {
public:
    // False when an equal queued request absorbed this one.
    bool push(LoadRequest request) {
        const Id id{request.key, int32_t(request.kind)};
        auto it = byKey_.find(id);
        if (it != byKey_.end()) {
            LoadRequest& q = it->second.request;
            q.wantFull = q.wantFull || request.wantFull;
            q.wantThumb = q.wantThumb || request.wantThumb;
            if (request.priority < q.priority) reorder(it, request.priority);
            return false;
        }
        const uint64_t seq = nextSeq_++;
        byOrder_.insert({request.priority, seq, id});
        byKey_.emplace(id, Slot{std::move(request), seq});
        return true;
    }

    bool take(LoadRequest& out) {
        if (byOrder_.empty()) return false;
        auto first = byOrder_.begin();
        auto it = byKey_.find(std::get<2>(*first));
        out = std::move(it->second.request);
        byKey_.erase(it);
        byOrder_.erase(first);
        return true;
    }

    void lowerPriority(const FrameKey& key, double priority) {
        for (auto it = byKey_.lower_bound(Id{key, INT32_MIN}); it != byKey_.end() && it->first.first == key; ++it)
            if (priority < it->second.request.priority) reorder(it, priority);
    }

    void removeSource(int32_t source) {
        const FrameKey lowest{source, INT64_MIN, INT32_MIN, false, INT32_MIN};
        auto it = byKey_.lower_bound(Id{lowest, INT32_MIN});
        while (it != byKey_.end() && it->first.first.source == source) it = erase(it);
    }

    template <class Stale>
    void removeFramesIf(Stale stale) {
        for (auto it = byKey_.begin(); it != byKey_.end();)
            it = it->second.request.kind == LoadKind::Frame && stale(it->first.first) ? erase(it) : std::next(it);
    }

    std::size_t size() const { return byKey_.size(); }
    void clear() {
        byKey_.clear();
        byOrder_.clear();
    }

private:
    using Id = std::pair<FrameKey, int32_t>;  // the key, then the kind
    struct Slot {
        LoadRequest request;
        uint64_t seq = 0;
    };
    using Map = std::map<Id, Slot>;

    void reorder(Map::iterator it, double priority) {
        byOrder_.erase({it->second.request.priority, it->second.seq, it->first});
        it->second.request.priority = priority;
        byOrder_.insert({priority, it->second.seq, it->first});
    }
    Map::iterator erase(Map::iterator it) {
        byOrder_.erase({it->second.request.priority, it->second.seq, it->first});
        return byKey_.erase(it);
    }

    Map byKey_;
    std::set<std::tuple<double, uint64_t, Id>> byOrder_;
    uint64_t nextSeq_ = 0;
};

struct MediaPool::Listing {
    struct File {
        std::string name, path, key;
    };
    std::vector<File> media;  // in file-name order
    int32_t skipped = 0;
    std::map<std::string, int32_t> tally;  // skipped files by extension
};

MediaPool::MediaPool(Services services, Config cfg, std::function<void()> wake)
    : config(cfg), services_(std::move(services)), wake_(std::move(wake)), queue_(std::make_unique<LoadQueue>()) {
    startWorkers();
}

MediaPool::~MediaPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        queue_->clear();
    }
    wakeWorkers_.notify_all();
    for (std::thread& t : workers_) t.join();
    dropPictures();
}

int32_t MediaPool::workerCountFor(int32_t configured, unsigned hardwareThreads) {
    if (configured > 0) return configured;
    const int32_t hardware = hardwareThreads == 0 ? 1 : int32_t(std::min(hardwareThreads, 1024u));
    return std::clamp(hardware / 4, 2, 4);
}

void MediaPool::startWorkers() {
    const int32_t count = workerCountFor(config.workers, std::thread::hardware_concurrency());
    for (int32_t i = 0; i < count; ++i) {
        try {
            workers_.emplace_back([this] { workerLoop(); });
        } catch (const std::system_error& e) {
            // Keep the workers that started; with none, openings wait.
            dravkit::logError("media pool: %d of %d worker thread(s) could not be started (%s)", count - i, count,
                              e.what());
            break;
        }
    }
}

// --- adding sources ------------------------------------------------------------

bool MediaPool::listFolder(const std::string& folder, Listing& listing, std::string& error) const {
    // Every failure, also one midway (a failing disk or share), is answered
    // with a text; the caller changes nothing until the listing is whole.
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec);
    const fs::directory_iterator end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        const bool regular = entry.is_regular_file(ec);
        if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) {
            ec.clear();  // a dangling link, or gone meanwhile: not a file
            continue;
        }
        if (ec) break;
        if (!regular) continue;
        if (isStillName(name) || isVideoName(name)) {
            const std::string path = entry.path().string();
            listing.media.push_back({name, path, canonicalOr(path)});
        } else {
            ++listing.skipped;
            std::string ext;
            ++listing.tally[extensionOf(name, ext) ? ext : std::string("no extension")];
        }
    }
    if (ec) {
        error = "cannot read the folder: " + ec.message();
        return false;
    }
    std::stable_sort(listing.media.begin(), listing.media.end(),
                     [](const Listing::File& a, const Listing::File& b) { return fileNameBefore(a.name, b.name); });
    return true;
}

int32_t MediaPool::lastWithKey(const std::string& key) const {
    auto it = byKey_.find(key);
    return it == byKey_.end() ? -1 : it->second;
}

int32_t MediaPool::appendSource(const std::string& path, const std::string& key, bool listed) {
    MediaSource s;
    s.index = int32_t(sources_.size());
    s.key = key;
    s.path = path;
    s.name = files::fileName(path);
    s.isVideo = isVideoName(path) ? 1 : 0;
    s.listed = listed;
    sources_.push_back(std::move(s));
    byKey_[key] = int32_t(sources_.size()) - 1;
    return int32_t(sources_.size()) - 1;
}

bool MediaPool::addPath(const std::string& path, std::vector<int32_t>& indices, ScanCounts& counts,
                        std::string& error) {
    std::error_code ec;
    const fs::file_status st = fs::status(fs::path(path), ec);
    Listing listing;
    const bool isFolder = fs::is_directory(st);
    if (isFolder) {
        if (!listFolder(path, listing, error)) return false;
    } else if (fs::exists(st)) {
        const std::string name = files::fileName(path);
        if (!isStillName(name) && !isVideoName(name)) {
            error = name + " is " + kNotMedia;
            return false;
        }
        if (!fs::is_regular_file(st)) {  // a pipe or a device would hold a worker for ever
            error = name + " is not a file";
            return false;
        }
        listing.media.push_back({name, path, canonicalOr(path)});
    } else {
        error = "not found: " + path;
        return false;
    }
    counts.skipped += listing.skipped;
    if (folder_.empty() && sources_.empty() && isFolder) folder_ = path;

    for (const Listing::File& f : listing.media) {
        const int32_t found = lastWithKey(f.key);
        if (found < 0) {
            const int32_t index = appendSource(f.path, f.key, true);
            MediaSource& s = sources_[std::size_t(index)];
            ++(s.isVideo ? counts.videos : counts.stills);
            ++(s.isVideo ? videosListed : stillsListed);
            if (scanStartSec == 0) scanStartSec = files::steadyNow();
            allOpenedSec = 0;
            queueOpen(s);
            indices.push_back(index);
            continue;
        }
        MediaSource& s = sources_[std::size_t(found)];
        if (s.listed && !s.removed) continue;
        const bool again = s.removed || s.status == 2;
        s.listed = true;
        s.removed = false;
        ++(s.isVideo ? counts.videos : counts.stills);
        indices.push_back(found);
        if (again) {
            forgetOpening(found);
            s.status = 0;
            s.error.clear();
            ++(s.isVideo ? videosListed : stillsListed);
            allOpenedSec = 0;
            queueOpen(s);
        }
    }
    return true;
}

bool MediaPool::scanFolder(const std::string& folder, ScanCounts& counts, std::string& error) {
    counts = ScanCounts();
    Listing listing;
    if (!listFolder(folder, listing, error)) return false;

    counts.skipped = listing.skipped;
    std::vector<std::pair<std::string, int32_t>> tally(listing.tally.begin(), listing.tally.end());
    std::stable_sort(tally.begin(), tally.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& [ext, n] : tally) {
        if (!counts.skippedText.empty()) counts.skippedText += ", ";
        counts.skippedText += std::to_string(n) + " " + ext;
    }

    clear();
    folder_ = folder;
    scanStartSec = files::steadyNow();
    for (const Listing::File& f : listing.media) {
        const int32_t index = appendSource(f.path, f.key, true);
        const MediaSource& s = sources_[std::size_t(index)];
        ++(s.isVideo ? counts.videos : counts.stills);
        ++(s.isVideo ? videosListed : stillsListed);
    }
    for (MediaSource& s : sources_) queueOpen(s);
    if (sources_.empty()) allOpenedSec = scanStartSec;
    return true;
}

int32_t MediaPool::addRemoved(const std::string& path, bool isVideo, const quor::sound::MediaInfo& info,
                              const quor::StillInfo& still) {
    const std::string key = canonicalOr(path);
    const int32_t found = lastWithKey(key);
    if (found >= 0) return found;
    const int32_t index = appendSource(path, key, true);
    MediaSource& s = sources_[std::size_t(index)];
    s.isVideo = isVideo ? 1 : 0;
    s.removed = true;
    s.status = 1;
    s.info = info;
    s.still = still;
    return index;
}

int32_t MediaPool::addFileAs(const std::string& path, bool onDemand, std::string& error) {
    if (!isStillName(path) && !isVideoName(path)) {
        error = kNotMedia;
        return -1;
    }
    const std::string key = canonicalOr(path);
    int32_t index = lastWithKey(key);
    if (index >= 0) {
        if (onDemand) sources_[std::size_t(index)].onDemand = true;
        return index;
    }
    index = appendSource(path, key, false);
    MediaSource& s = sources_[std::size_t(index)];
    s.onDemand = onDemand;  // before its opening is queued: on-demand probes skip the gyro
    queueOpen(s);
    return index;
}

int32_t MediaPool::addFile(const std::string& path, std::string& error) { return addFileAs(path, false, error); }

int32_t MediaPool::indexOf(const std::string& path, std::string& error) {
    const int32_t found = lastWithKey(path);
    if (found >= 0) {
        MediaSource& s = sources_[std::size_t(found)];
        if (s.onDemand && s.status == 2) {
            forgetOpening(found);
            s.status = 0;
            s.error.clear();
            queueOpen(s);
        }
        return found;
    }
    return addFileAs(path, true, error);
}

// A source opened again starts afresh: its queued requests and its cache
// entries (a failed entry would keep its pictures unusable) go.
void MediaPool::forgetOpening(int32_t index) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_->removeSource(index);
    }
    removeEntriesOf(index);
}

bool MediaPool::reopen(int32_t index) {
    if (index < 0 || index >= sourceCount()) return false;
    MediaSource& s = sources_[std::size_t(index)];
    if (s.status != 2) return false;
    std::string key;
    if (!canonical(s.path.empty() ? s.key : s.path, key)) return false;
    forgetOpening(index);
    if (key != s.key) {
        auto it = byKey_.find(s.key);
        if (it != byKey_.end() && it->second == index) {
            byKey_.erase(it);
            for (int32_t i = index - 1; i >= 0; --i)
                if (sources_[std::size_t(i)].key == s.key) {
                    byKey_[s.key] = i;
                    break;
                }
        }
        s.key = key;
        auto [at, added] = byKey_.try_emplace(key, index);
        if (!added && at->second < index) at->second = index;
    }
    s.status = 0;
    s.error.clear();
    s.still = quor::StillInfo();
    s.info = quor::sound::MediaInfo();
    queueOpen(s);
    return true;
}

void MediaPool::resetCounters() {
    stillsListed = stillsOpened = stillsFailed = 0;
    videosListed = videosProbed = videosFailed = 0;
    scanStartSec = allOpenedSec = 0;
    stillOpenMsTotal = stillOpenMsMax = frameMsTotal = 0;
    framesDecoded = framesFailed = 0;
}

void MediaPool::clear() {
    ++generation_;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        workerGeneration_ = generation_;
        queue_->clear();
        finished_.clear();
    }
    dropPictures();
    sources_.clear();
    byKey_.clear();
    resetCounters();
    folder_.clear();
}

void MediaPool::setEnabled(int32_t index, bool enabled) {
    if (index >= 0 && index < sourceCount()) sources_[std::size_t(index)].enabled = enabled;
}

// --- reading ---------------------------------------------------------------------

const MediaSource* MediaPool::source(int32_t index) const {
    return index < 0 || index >= sourceCount() ? nullptr : &sources_[std::size_t(index)];
}

std::vector<int32_t> MediaPool::usableSources() const {
    std::vector<int32_t> out;
    for (const MediaSource& s : sources_)
        if (s.listed && s.status != 2) out.push_back(s.index);
    std::stable_sort(out.begin(), out.end(), [this](int32_t a, int32_t b) {
        return fileNameBefore(sources_[std::size_t(a)].name, sources_[std::size_t(b)].name);
    });
    return out;
}

std::vector<int32_t> MediaPool::presentSources() const {
    std::vector<int32_t> out = usableSources();
    out.erase(std::remove_if(out.begin(), out.end(), [this](int32_t i) { return sources_[std::size_t(i)].removed; }),
              out.end());
    return out;
}

bool MediaPool::allVideosProbed() const {
    return std::none_of(sources_.begin(), sources_.end(),
                        [](const MediaSource& s) { return s.isVideo && s.status == 0; });
}

bool MediaPool::isBusy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_->size() > 0 || inFlight_ > 0 || !finished_.empty() || !deferred_.empty();
}

int MediaPool::pendingCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return int(queue_->size()) + inFlight_;
}

// --- the load queue and the workers ------------------------------------------------

void MediaPool::queueOpen(MediaSource& s) {
    LoadRequest r;
    r.key = FrameKey{s.index, 0, 0, false, 0};
    r.path = s.key;
    r.isVideo = s.isVideo;
    r.generation = generation_;
    if (s.isVideo) {
        r.kind = LoadKind::Probe;
        r.readGyro = !s.onDemand;
        r.priority = s.listed ? s.index * 0.001 + 0.5 : 0.2;
    } else {
        r.kind = LoadKind::OpenStill;
        r.wantFull = r.wantThumb = true;
        r.fullSize = config.fullSize;
        r.thumbSize = config.thumbSize;
        r.priority = s.listed ? s.index + 1000.0 : 0.2;
        CacheEntry& e = entries_[r.key];
        e.fullAsked = e.thumbAsked = true;
    }
    enqueue(std::move(r));
}

void MediaPool::enqueue(LoadRequest request) {
    bool added;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        added = queue_->push(std::move(request));
    }
    if (added) wakeWorkers_.notify_one();
}

void MediaPool::reprioritise(const FrameKey& key, double priority) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_->lowerPriority(key, priority);
}

// Frame requests nobody asked for in the last 90 marks (tiles scrolled out of
// view) leave the queue.
void MediaPool::dropStaleRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_->removeFramesIf([this](const FrameKey& key) {
        auto it = entries_.find(key);
        if (it == entries_.end()) return true;
        if (it->second.lastAsk >= mark - 90) return false;
        it->second.fullAsked = it->second.thumbAsked = false;
        return true;
    });
}

void MediaPool::workerLoop() {
    for (;;) {
        LoadRequest request;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wakeWorkers_.wait(lock, [this] { return stop_ || queue_->size() > 0; });
            if (stop_) return;
            queue_->take(request);
            ++inFlight_;
        }
        LoadResult result = load(request);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --inFlight_;
            if (workerGeneration_ == result.generation) finished_.push_back(std::move(result));
        }
        if (wake_) wake_();
    }
}

MediaPool::LoadResult MediaPool::load(const LoadRequest& request) const {
    LoadResult r;
    static_cast<LoadRequest&>(r) = request;
    const double start = files::steadyNow();
    try {
        auto still = [&](int32_t size, DecodedPicture& picture, DecodedPicture* thumb) {
            if (!services_.decodeStill) {
                r.error = kNoDecoder;
                return false;
            }
            return services_.decodeStill(request.path, size, picture, thumb, request.thumbSize, r.still, r.error);
        };
        switch (request.kind) {
        case LoadKind::Probe:
            if (!services_.probeMovie) {
                r.error = kNoDecoder;
                break;
            }
            r.ok = services_.probeMovie(request.path, r.info, r.error);
            if (r.ok && request.readGyro && services_.gyroSummary) services_.gyroSummary(request.path, r.gyro);
            break;
        case LoadKind::OpenStill:
            r.ok = still(request.fullSize, r.full, &r.thumb);
            break;
        case LoadKind::Frame:
            if (request.isVideo) {
                if (!services_.decodeFrameAt) {
                    r.error = kNoDecoder;
                    break;
                }
                const bool full = request.wantFull;
                r.ok = services_.decodeFrameAt(request.path, request.key.time, request.key.timescale,
                                               full ? request.fullSize : request.thumbSize, full ? r.full : r.thumb,
                                               full && request.wantThumb ? &r.thumb : nullptr, request.thumbSize,
                                               r.error, request.key.ownColour);
            } else if (request.wantFull) {
                r.ok = still(request.fullSize, r.full, request.wantThumb ? &r.thumb : nullptr);
            } else {
                r.ok = still(request.thumbSize, r.thumb, nullptr);
            }
            break;
        }
    } catch (const std::exception& e) {
        r.ok = false;
        r.error = e.what();
    }
    if (!r.ok && r.error.empty()) r.error = "cannot be decoded";
    r.elapsedMs = msSince(start);
    return r;
}

// --- once a frame ------------------------------------------------------------------

void MediaPool::applyOnce(LoadResult& r, bool& changed) {
    if (r.applied) return;
    r.applied = true;
    MediaSource& s = sources_[std::size_t(r.key.source)];
    // Only what is listed counts towards the listed totals (allOpenedSec
    // waits for them), also when it was asked for by path besides.
    const bool counted = s.listed || !s.onDemand;
    switch (r.kind) {
    case LoadKind::Probe:
        s.info = r.info;
        s.gyro = r.gyro;
        if (r.ok) {
            if (counted) ++videosProbed;
        } else if (!counted) {
            dravkit::logMessage("render", "%s cannot be opened (%s)", s.name.c_str(), r.error.c_str());
        } else {
            ++videosFailed;
            dravkit::logError("video \"%s\": %s", s.name.c_str(), r.error.c_str());
        }
        break;
    case LoadKind::OpenStill:
        if (r.ok) {
            s.still = r.still;
            if (counted) ++stillsOpened;
        } else {
            if (counted) ++stillsFailed;
            dravkit::logError("image \"%s\": %s", s.name.c_str(), r.error.c_str());
        }
        stillOpenMsTotal += r.elapsedMs;
        stillOpenMsMax = std::max(stillOpenMsMax, r.elapsedMs);
        break;
    case LoadKind::Frame:
        if (!r.isVideo) {
            if (!r.ok) dravkit::logError("image \"%s\": %s", s.name.c_str(), r.error.c_str());
            break;
        }
        ++(r.ok ? framesDecoded : framesFailed);
        frameMsTotal += r.elapsedMs;
        if (!r.ok)
            dravkit::logError("video frame of \"%s\" at %.3f s: %s", s.name.c_str(),
                              r.key.timescale > 0 ? double(r.key.time) / r.key.timescale : 0.0, r.error.c_str());
        break;
    }
    if (r.kind != LoadKind::Frame) {
        s.status = r.ok ? 1 : 2;
        s.error = r.error;
        s.openMs = r.elapsedMs;
    }
    changed = true;
}

bool MediaPool::update(int64_t newMark, int uploads) {
    mark = newMark;
    std::vector<LoadResult> results;
    results.swap(deferred_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (LoadResult& r : finished_) results.push_back(std::move(r));
        finished_.clear();
    }
    bool changed = false;
    int uploadsLeft = std::max(uploads, 0);
    for (LoadResult& r : results) {
        if (r.generation != generation_ || r.key.source < 0 || r.key.source >= sourceCount()) continue;
        applyOnce(r, changed);
        if (r.kind != LoadKind::Probe && !sources_[std::size_t(r.key.source)].removed)
            place(r, uploadsLeft, changed);
    }
    trim(mark);
    dropStaleRequests();
    if (allOpenedSec == 0 && stillsOpened + stillsFailed >= stillsListed &&
        videosFailed + videosProbed >= videosListed)
        allOpenedSec = files::steadyNow();
    return changed;
}

}  // namespace cadrell
