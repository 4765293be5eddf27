#include "quor/audio/stretcher.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "cadrell/source_audio.h"
#include "dravkit/dsp/stretch.h"
#include "dravkit/log.h"
#include "quor/app/clock.h"

namespace quor {

std::string Stretcher::Key::text() const {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return dravkit::formatString("%s samples %lld-%lld at %.4g %%%s", name.c_str(), (long long)first, (long long)last,
                                 speed * 100, backward ? ", backward" : "");
}

dravkit::AudioBuffer Stretcher::stretch(const Key& key, const dravkit::AudioBuffer& source) {
    const int32_t channels = std::max<int32_t>(1, source.channels);
    const int64_t frames = std::max<int64_t>(1, key.last - key.first);
    // The range comes from the document: refuse a copy that cannot fit
    // rather than let the allocation take the process down.
    dravkit::checkStretchRoom(int64_t(channels) * frames * int64_t(sizeof(float)));
    dravkit::AudioBuffer copy(source.sampleRate, channels, frames);
    const int64_t sourceFrames = source.frames();
    for (int32_t c = 0; c < channels && source.channels > 0; ++c) {
        const std::vector<float>& from = source.samples[std::size_t(std::min(c, source.channels - 1))];
        const int64_t available = std::min<int64_t>(sourceFrames, int64_t(from.size()));
        // Only the part of the range inside the source is copied; the rest stays 0.
        const int64_t a = std::clamp<int64_t>(key.first, 0, available);
        const int64_t b = std::clamp<int64_t>(key.first + frames, a, available);
        std::copy(from.begin() + a, from.begin() + b, copy.samples[std::size_t(c)].begin() + (a - key.first));
        if (key.backward) std::reverse(copy.samples[std::size_t(c)].begin(), copy.samples[std::size_t(c)].end());
    }
    dravkit::StretchParams params;
    params.mode = dravkit::StretchMode::Complex;
    params.ratio = std::clamp(1.0 / key.speed, 0.05, 20.0);
    params.pitchSemitones = 0;
    params.fftSize = 2048;
    params.hopOut = 512;
    params.lockPhases = true;
    params.keepTransients = true;
    return dravkit::stretchAudio(copy, params);
}

Stretcher::Stretcher(std::function<void()> onChange) : onChange_(std::move(onChange)) {
    worker_ = std::thread([this] { run(); });
}

Stretcher::~Stretcher() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

Stretcher::Copy Stretcher::find(const Key& key) const {
    const auto it = results_.find(key);
    return it == results_.end() ? nullptr : it->second;
}

std::string Stretcher::failure(const Key& key) const {
    const auto it = failures_.find(key);
    return it == failures_.end() ? std::string() : it->second;
}

Stretcher::Copy Stretcher::request(const Key& key, const Source& source) {
    if (Copy copy = find(key)) return copy;
    if (!source || failures_.count(key) || asked_.count(key)) return nullptr;
    asked_.insert(key);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.emplace_back(key, source);
    }
    wake_.notify_one();
    return nullptr;
}

bool Stretcher::poll() {
    std::deque<std::pair<Key, Copy>> done;
    std::deque<std::pair<Key, std::string>> errors;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done.swap(done_);
        errors.swap(errors_);
    }
    for (auto& [key, copy] : done) {
        asked_.erase(key);
        results_.emplace(key, std::move(copy));  // a copy already there stays
    }
    for (auto& [key, text] : errors) {
        asked_.erase(key);
        failures_[key] = std::move(text);
    }
    return !done.empty() || !errors.empty();
}

void Stretcher::keepOnly(const std::vector<Key>& keys) {
    const std::set<Key> kept(keys.begin(), keys.end());
    std::erase_if(results_, [&](const auto& entry) { return !kept.count(entry.first); });
}

Stretcher::Copy Stretcher::stretchNow(const Key& key, const Source& source) {
    // A job already queued or running for the key is waited for rather than
    // done twice.
    for (int i = 0; i < kWaitSleeps; ++i) {
        poll();
        if (Copy copy = find(key)) return copy;
        if (!asked_.count(key)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!source) return nullptr;
    const double started = nowSeconds();
    try {
        Copy copy = std::make_shared<const dravkit::AudioBuffer>(stretch(key, source->buffer));
        dravkit::logMessage("audio", "pitch kept: %s stretched now (%.0f ms, for the movie)", key.text().c_str(),
                            (nowSeconds() - started) * 1000);
        results_[key] = copy;
        asked_.erase(key);
        failures_.erase(key);
        return copy;
    } catch (const std::exception& e) {
        failures_[key] = e.what();
        dravkit::logMessage("audio", "pitch kept: %s could not be stretched: %s", key.text().c_str(), e.what());
        return nullptr;
    }
}

void Stretcher::run() {
    for (;;) {
        std::pair<Key, Source> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            if (stop_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        const double started = nowSeconds();
        try {
            Copy copy = std::make_shared<const dravkit::AudioBuffer>(stretch(job.first, job.second->buffer));
            job.second.reset();
            dravkit::logMessage("audio", "pitch kept: %s stretched (%.0f ms)", job.first.text().c_str(),
                                (nowSeconds() - started) * 1000);
            std::lock_guard<std::mutex> lock(mutex_);
            done_.emplace_back(job.first, std::move(copy));
        } catch (const std::exception& e) {
            job.second.reset();
            std::lock_guard<std::mutex> lock(mutex_);
            errors_.emplace_back(job.first, e.what());
        }
        if (onChange_) onChange_();
    }
}

}  // namespace quor
