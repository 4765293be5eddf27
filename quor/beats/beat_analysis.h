#pragma once
// The beats of clips' sounds: one queue per window, worked through once a
// frame on the UI thread. Each sound is a media file and a range of it. The
// decoded sound comes from the window's audio cache; a finished analysis is
// kept in a process-wide cache (64 entries, least recently used first out)
// so that every window finds it again, and at most one tracking runs at a
// time in the whole process so that trackings never compete for the CPU.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quor/beats/beat_grid.h"

namespace dravkit {
struct AudioBuffer;
struct TrackBeatOptions;
}

namespace cadrell {
struct SourceAudio;
class SourceAudioLoader;
}

namespace quor {

class AudioCache;

// One sound to analyse: seconds of the media file.
struct BeatRequest {
    std::string itemId;
    std::string path;
    double mediaStart = 0;
    double mediaEnd = 0;
};

class BeatAnalysis {
public:
    struct Job {
        std::string itemId;
        std::string path;
        double askedStart = 0, askedEnd = 0;
        int32_t batch = 0;
        bool announced = false;  // the decoding line was logged
        bool started = false;    // with the loader
        bool cancelled = false;  // its result is no longer wanted
        double askedAt = 0;
        double startedAt = 0;
        std::shared_ptr<const cadrell::SourceAudio> sound;
        int64_t loaderId = 0;
        std::string key;
        double analysedStart = 0, analysedEnd = 0;
        bool whole = false;
    };

    struct Result {
        std::string itemId;
        std::string path;
        double askedStart = 0, askedEnd = 0;
        dravkit::sequence::BeatInfo beats;  // empty on failure
        std::string error;                  // empty on success
        bool fromCache = false;
        int32_t batch = 0;
    };

    struct Status {
        enum : int32_t { kNone = 0, kWaiting = 1, kDecoding = 2, kAnalysing = 3, kFailed = 4 };
        int32_t state = kNone;
        int32_t position = 0;  // jobs of other clips ahead
        double seconds = 0;    // since its tracking started
        std::string text;      // the failure
    };

    using Clock = std::function<double()>;
    using Tracker = std::function<dravkit::TrackBeatResult(const dravkit::AudioBuffer&,
                                                           const dravkit::TrackBeatOptions&)>;

    // `wake` runs on the loader's thread when a tracking ends; an empty
    // clock is the monotonic one, an empty tracker the beat tracker.
    BeatAnalysis(AudioCache* cache, std::function<void()> wake, Clock clock = {}, Tracker tracker = {});
    ~BeatAnalysis();
    BeatAnalysis(const BeatAnalysis&) = delete;
    BeatAnalysis& operator=(const BeatAnalysis&) = delete;

    // Queues the requests whose item has no job yet; answers how many.
    int ask(const std::vector<BeatRequest>& requests, const std::string& reason);
    // Takes the loader's results and moves the queue on; once a frame.
    void pump(const dravkit::sequence::Sequence& sequence, const CadrellItems* items);
    std::vector<Result> takeResults();
    Status statusOf(const std::string& itemId) const;
    // Forgets the window's work; a tracking under way runs out unheard.
    void cancelAll();
    // The batch of the last ask.
    int32_t batch() const { return asks_; }
    // Nothing queued and no result waiting to be taken.
    bool idle() const { return jobs_.empty() && results_.empty(); }
    // The window's audio cache, replaced when the window makes a new one.
    void setAudioCache(AudioCache* cache) { cache_ = cache; }

private:
    enum class Step { finished, wait };
    Step step(Job& job, const dravkit::sequence::Sequence& sequence, const CadrellItems* items);
    void fail(const Job& job, const std::string& text);
    void succeed(const Job& job, const AnalysedBeats& beats, bool fromCache, const std::string& text);
    void releaseSlot();

    AudioCache* cache_;
    Clock clock_;
    std::unique_ptr<cadrell::SourceAudioLoader> loader_;
    std::deque<std::unique_ptr<Job>> jobs_;
    std::vector<Result> results_;
    std::map<std::string, std::string> failures_;
    int32_t asks_ = 0;
    bool holdsSlot_ = false;
};

// The process-wide cache of analyses by key text.
void beatCacheStore(const std::string& key, const AnalysedBeats& beats);
// The cached beats, made the most recently used; none when not cached.
std::optional<AnalysedBeats> beatCacheFind(const std::string& key);
// The key text of an analysis: path, the file's stamp, the range ("whole",
// else sample frames of the file's length) and the tracking settings.
std::string beatAnalysisKey(const std::string& path, bool whole, int64_t first, int64_t end, int64_t frames);
// FNV-1a over 64-bit words.
uint64_t beatsHash(const std::vector<uint64_t>& words);
// The hash of beat times by their bit patterns.
uint64_t beatTimesHash(const std::vector<double>& times);

}  // namespace quor
