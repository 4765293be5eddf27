#include "cadrell/source_audio_loader.h"

#include <pthread.h>

#include <exception>

#include "dravkit/beats/beat_tracker.h"

namespace cadrell {

SourceAudioLoader::SourceAudioLoader(std::function<void()> onResult, Tracker tracker)
    : onResult_(std::move(onResult)), tracker_(std::move(tracker)) {
    worker_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "beat tracking");
        run();
    });
}

SourceAudioLoader::~SourceAudioLoader() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void SourceAudioLoader::requestTracking(std::shared_ptr<const SourceAudio> audio, std::optional<double> forceBpm,
                                        std::optional<int> forcePhase) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_ = Request{std::move(audio), forceBpm, forcePhase};
    }
    wake_.notify_all();
}

std::optional<SourceAudioResult> SourceAudioLoader::takeResult() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (results_.empty()) return std::nullopt;
    SourceAudioResult r = std::move(results_.front());
    results_.pop_front();
    return r;
}

bool SourceAudioLoader::isBusy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tracking_.load() || pending_.has_value();
}

void SourceAudioLoader::run() {
    for (;;) {
        Request request;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
            if (stopping_) return;
            request = std::move(*pending_);
            pending_.reset();
            tracking_ = true;
        }
        SourceAudioResult result;
        result.audioId = request.audio ? request.audio->id : 0;
        result.forceBpm = request.forceBpm;
        result.forcePhase = request.forcePhase;
        try {
            if (!request.audio) throw std::invalid_argument("no sound to track");
            dravkit::TrackBeatOptions options;
            options.minBpm = 60;
            options.maxBpm = 200;
            options.beatsPerBar = 4;
            options.forceBpm = request.forceBpm;
            options.forcePhase = request.forcePhase;
            auto beats = std::make_shared<const dravkit::TrackBeatResult>(
                tracker_ ? tracker_(request.audio->buffer, options)
                         : dravkit::trackBeatsFull(request.audio->buffer, options));
            result.tracked = true;
            result.beats = std::move(beats);
        } catch (const std::exception& e) {
            result.message = e.what();
        }
        request.audio.reset();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (result.tracked) result.sequence = ++counter_;
            results_.push_back(std::move(result));
            tracking_ = false;
        }
        if (onResult_) onResult_();
    }
}

}  // namespace cadrell
