#pragma once
// Beat-tracks decoded sounds on a thread of its own so that the UI thread
// never waits for it. One request waits at most (a newer one replaces it);
// results queue until the owner takes them, and the owner is told through
// a callback on the worker thread that only notes that results wait.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "cadrell/source_audio.h"
#include "dravkit/beats/beat_records.h"

namespace cadrell {

struct SourceAudioResult {
    bool tracked = false;  // else failed
    int64_t audioId = 0;
    std::optional<double> forceBpm;
    std::optional<int> forcePhase;
    std::shared_ptr<const dravkit::TrackBeatResult> beats;
    int sequence = 0;     // 1 for the loader's first tracking
    std::string message;  // why it failed
};

class SourceAudioLoader {
public:
    // The tracking itself; empty is trackBeatsFull (tests put a failing one).
    using Tracker = std::function<dravkit::TrackBeatResult(const dravkit::AudioBuffer&,
                                                           const dravkit::TrackBeatOptions&)>;
    // Starts the worker (std::system_error when it cannot).
    explicit SourceAudioLoader(std::function<void()> onResult, Tracker tracker = {});
    // A tracking under way finishes, is queued and announced first.
    ~SourceAudioLoader();
    SourceAudioLoader(const SourceAudioLoader&) = delete;
    SourceAudioLoader& operator=(const SourceAudioLoader&) = delete;

    void requestTracking(std::shared_ptr<const SourceAudio> audio, std::optional<double> forceBpm,
                         std::optional<int> forcePhase);
    std::optional<SourceAudioResult> takeResult();
    bool isBusy() const;

private:
    struct Request {
        std::shared_ptr<const SourceAudio> audio;
        std::optional<double> forceBpm;
        std::optional<int> forcePhase;
    };
    void run();

    std::function<void()> onResult_;
    Tracker tracker_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    int counter_ = 0;
    std::optional<Request> pending_;
    std::deque<SourceAudioResult> results_;
    std::atomic<bool> tracking_{false};
    std::thread worker_;
};

}  // namespace cadrell
