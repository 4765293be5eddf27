#include "quor/audio/audio_cache.h"

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>

#include "dravkit/log.h"
#include "dravkit/memory_room.h"
#include "dravkit/sys/shims.h"
#include "quor/app/clock.h"
#include "quor/audio/sound_file.h"
#include "quor/library/media_kind.h"

namespace quor {

namespace {

constexpr double kMiB = 1048576.0;
// Arrays larger than this give their pages back before they are freed.
constexpr std::size_t kReleaseAbove = 1048575;

// What says a file is still the one that was decoded: the modification
// time and size as one stamp, and the file's identity and change time, so
// that a file replaced by another of the same size and time (cp -p,
// rsync -t) is not taken for the old one.
struct FileStamp {
    uint64_t stamp = 0;
    uint64_t device = 0, inode = 0;
    int64_t changed = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp fileStampOf(const std::string& path) {
    FileStamp s;
    dravkit::FileStatus st;
    if (path.empty() || dravkit::fileStatus(path.c_str(), &st) != 0) return s;
    const uint64_t modified = uint64_t(st.mtim.sec) * 1000000000ull + uint64_t(st.mtim.nsec);
    s.stamp = modified ^ (uint64_t(st.size) << 20);
    s.device = st.dev;
    s.inode = st.ino;
    s.changed = st.ctim.sec * 1000000000 + st.ctim.nsec;
    return s;
}

struct RegistryEntry {
    std::weak_ptr<const cadrell::SourceAudio> sound;
    FileStamp stamp;
    bool decoding = false;
};

// The process's live decodes, by path. Never destroyed: decode threads of
// windows may still reach it while the process ends.
struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, RegistryEntry> entries;
};

Registry& sourceAudioRegistry() {
    static Registry* r = new Registry;
    return *r;
}

std::atomic<int64_t> nextSoundId{1};

// Hands the whole pages inside a big array back to the system before the
// array is freed, so that the memory leaves the process at once whatever
// the allocator does with the block.
void releasePages(std::vector<float>& samples) {
    const std::size_t bytes = samples.capacity() * sizeof(float);
    if (bytes <= kReleaseAbove) return;
    const uintptr_t page = uintptr_t(dravkit::pageSize());
    const uintptr_t begin = reinterpret_cast<uintptr_t>(samples.data());
    const uintptr_t first = (begin + page - 1) / page * page;
    const uintptr_t last = (begin + bytes) / page * page;
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

void deleteSourceAudio(cadrell::SourceAudio* sound) {
    for (auto& channel : sound->buffer.samples) releasePages(channel);
    delete sound;
}

double megabytes(const dravkit::AudioBuffer& b) { return double(b.frames()) * b.channels * 4 / kMiB; }

uint64_t samplesHash(const dravkit::AudioBuffer& b) {
    uint64_t hash = sound::kHashStart;
    for (const auto& channel : b.samples) hash = sound::foldSamples(hash, channel.data(), int64_t(channel.size()));
    return hash;
}

}  // namespace

SoundDecoders& soundDecoders() {
    static SoundDecoders* d = new SoundDecoders;
    return *d;
}

std::shared_ptr<cadrell::SourceAudio> makeSourceAudio() {
    return std::shared_ptr<cadrell::SourceAudio>(new cadrell::SourceAudio, &deleteSourceAudio);
}

AudioCache::AudioCache(std::function<void()> wake, SoundDecoders decoders, Clock clock)
    : wake_(std::move(wake)), decoders_(std::move(decoders)), clock_(std::move(clock)) {
    lastSweep_ = now();
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "audio decode");
        decodeLoop();
    });
}

AudioCache::~AudioCache() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wakeUp_.notify_all();
    if (thread_.joinable()) thread_.join();
}

double AudioCache::now() const { return clock_ ? clock_() : nowSeconds(); }

SharedSound AudioCache::request(const std::string& path, bool urgent) {
    asked_[path] = now();
    if (auto it = decoded_.find(path); it != decoded_.end()) return it->second;
    if (path.empty() || failed_.count(path) || paused) return nullptr;
    if (!pending_.count(path)) {
        pending_[path] = true;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (urgent)
                queue_.push_front(path);
            else
                queue_.push_back(path);
        }
        wakeUp_.notify_one();
    } else if (urgent) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = std::find(queue_.begin(), queue_.end(), path);
        if (it != queue_.end() && it != queue_.begin()) {
            queue_.erase(it);
            queue_.push_front(path);
        }
    }
    return nullptr;
}

SharedSound AudioCache::wait(const std::string& path) {
    if (SharedSound sound = request(path, false)) return sound;
    if (path.empty() || failed_.count(path)) return nullptr;
    for (int i = 0; i < kWaitSleeps && pending_.count(path); ++i) {
        collect();
        if (auto it = decoded_.find(path); it != decoded_.end()) return it->second;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto it = decoded_.find(path);
    return it != decoded_.end() ? it->second : nullptr;
}

bool AudioCache::collect() {
    std::deque<std::pair<std::string, SharedSound>> results;
    std::deque<std::pair<std::string, std::string>> failures;
    std::map<std::string, bool> shared;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        results.swap(results_);
        failures.swap(failures_);
        shared.swap(shared_);
    }
    for (auto& [path, sound] : results) {
        pending_.erase(path);
        const dravkit::AudioBuffer& b = sound->buffer;
        if (!shared.count(path))
            dravkit::logMessage("audio", "%s: %.0f Hz, %d ch, %.6f s (%zu frames), %.1f MB decoded; samples hash %016llx",
                                path.c_str(), b.sampleRate, b.channels, b.seconds(), std::size_t(b.frames()),
                                megabytes(b), static_cast<unsigned long long>(samplesHash(b)));
        else
            dravkit::logMessage("audio", "%s: %.1f MB decoded by another window: shared, not decoded again",
                                path.c_str(), megabytes(b));
        decoded_[path] = std::move(sound);
    }
    for (auto& [path, text] : failures) {
        pending_.erase(path);
        dravkit::logMessage("audio", "%s: %s", path.c_str(), text.c_str());
        failed_[path] = text;
    }
    const double t = now();
    if (t - lastSweep_ >= kSweepSeconds) letGo(t);
    return !results.empty() || !failures.empty();
}

void AudioCache::letGo(double t) {
    lastSweep_ = t;
    for (auto it = decoded_.begin(); it != decoded_.end();) {
        const auto asked = asked_.find(it->first);
        const bool keep = std::find(wanted_.begin(), wanted_.end(), it->first) != wanted_.end() ||
                          (asked != asked_.end() && asked->second > t - kKeepSeconds);
        if (keep) {
            ++it;
            continue;
        }
        dravkit::logMessage("audio", "%s: %.1f MB let go (not asked for since %.0f s)", it->first.c_str(),
                            megabytes(it->second->buffer), kKeepSeconds);
        it = decoded_.erase(it);
    }
    for (auto it = asked_.begin(); it != asked_.end();) {
        if (it->second < t - kForgetAskedSeconds && !decoded_.count(it->first) && !pending_.count(it->first))
            it = asked_.erase(it);
        else
            ++it;
    }
}

void AudioCache::setWanted(const std::vector<std::string>& paths) {
    if (&paths != &wanted_) wanted_ = paths;
    letGo(now());
}

std::string AudioCache::statusText(const std::string& path) const {
    const auto it = failed_.find(path);
    return it != failed_.end() ? it->second : std::string();
}

bool AudioCache::decoding() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return working_;
}

int64_t AudioCache::decodedBytes() const {
    int64_t bytes = 0;
    for (const auto& [path, sound] : decoded_) bytes += sound->buffer.frames() * sound->buffer.channels * 4;
    return bytes;
}

void AudioCache::decodeLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (stop_) return;
        if (queue_.empty()) {
            wakeUp_.wait(lock);
            continue;
        }
        const std::string path = queue_.front();
        queue_.pop_front();
        working_ = true;
        lock.unlock();
        Outcome outcome = decodeOne(path);
        lock.lock();
        working_ = false;
        if (outcome.sound) {
            if (outcome.shared) shared_[path] = true;
            results_.emplace_back(path, std::move(outcome.sound));
        } else {
            failures_.emplace_back(path, std::move(outcome.failure));
        }
        lock.unlock();
        if (wake_) wake_();
        lock.lock();
    }
}

AudioCache::Outcome AudioCache::decodeOne(const std::string& path) {
    Outcome outcome;
    const FileStamp stamp = fileStampOf(path);
    Registry& registry = sourceAudioRegistry();
    {
        std::unique_lock<std::mutex> lock(registry.mutex);
        for (;;) {
            RegistryEntry& entry = registry.entries[path];
            if (SharedSound live = entry.sound.lock(); live && entry.stamp == stamp) {
                outcome.sound = std::move(live);
                outcome.shared = true;
                return outcome;
            }
            if (!entry.decoding) {
                entry.decoding = true;
                break;
            }
            registry.changed.wait(lock);  // another window's thread is at it
        }
    }

    std::shared_ptr<cadrell::SourceAudio> sound = makeSourceAudio();
    sound->id = nextSoundId.fetch_add(1);
    sound->path = path;
    std::string failure;
    try {
        const int64_t size = decoders_.decodedSize ? decoders_.decodedSize(path) : -1;
        if (size > 0 && !dravkit::memoryFits(size)) {
            failure = dravkit::formatString("not enough memory for its sound (%.0f MB needed, %.0f MB available)",
                                            double(size) / kMiB, double(dravkit::memoryRoomBytes()) / kMiB);
        } else if (mediaKind(path) == kAudioMedia) {
            if (!decoders_.readAudioFile)
                failure = "no sound decoder is available";
            else if (!decoders_.readAudioFile(path, sound->buffer, sound->info, failure) && failure.empty())
                failure = "the sound could not be read";
        } else if (!decoders_.describeMovie || !decoders_.decodeMovieSound) {
            failure = "no movie decoder is available";
        } else {
            sound->info = decoders_.describeMovie(path);
            sound->buffer = decoders_.decodeMovieSound(path);
        }
        if (failure.empty()) {
            const dravkit::AudioBuffer& b = sound->buffer;
            if (b.channels < 1 || b.frames() < 1)
                failure = "the file contains no audio";
            else if (!b.isConsistent())
                failure = "the decoder gave channels of different lengths";
            else
                sound->peaks = dravkit::ui::peaksOf(b);
        }
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown error";
    }

    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        RegistryEntry& entry = registry.entries[path];
        entry.decoding = false;
        if (failure.empty()) {
            entry.sound = sound;
            entry.stamp = stamp;
        }
    }
    registry.changed.notify_all();
    if (failure.empty())
        outcome.sound = std::move(sound);
    else
        outcome.failure = "cannot be decoded: " + failure;
    return outcome;
}

}  // namespace quor
