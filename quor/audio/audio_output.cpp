#include "quor/audio/audio_output.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cq/media/playback_clock.h"
#include "dravkit/log.h"
#include "quor/audio/fx_runtime.h"

namespace quor {

namespace {

const char* const kNullLine = "playback runs silent on miniaudio's null device";

}  // namespace

AudioOutput::AudioOutput() = default;

AudioOutput::~AudioOutput() { close(); }

void AudioOutput::clockRender(void* user, float* output, std::uint32_t frames) {
    static_cast<AudioOutput*>(user)->render(output, frames);
}

bool AudioOutput::open(bool silent) {
    if (device_) return true;
    lastError.clear();
    ma_device_config config = ma_device_config_init(ma_device_type_playback);
    config.sampleRate = ma_uint32(kSampleRate);
    config.playback.format = ma_format_f32;
    config.playback.channels = 2;
    config.dataCallback = &AudioOutput::dataCallback;
    config.pUserData = this;
    config.noPreSilencedOutputBuffer = 1;
    config.noFixedSizedCallback = 1;
    times_.assign(kChunk, 0.0);
    fades_.assign(kChunk, 0.0f);
    audible_.assign(kChunk, 0);
    for (auto* v : {&mixLeft_, &mixRight_, &scratchLeft_, &scratchRight_}) v->assign(kChunk, 0.0f);
    fadeStep_ = 1.0f / kFadeFrames;
    if (!clock_) clock_ = std::make_unique<cq::media::PlaybackClock>("playback", kSampleRate, &clockRender, this);
    clock_->noDevice = silent;

    if (silent && !context_) {
        auto context = std::make_unique<ma_context>();
        const ma_backend null = ma_backend_null;
        if (ma_context_init(&null, 1, nullptr, context.get()) != MA_SUCCESS) {
            lastError = "ma_context_init: the null backend";
            return false;
        }
        context_ = std::move(context);
    }
    auto device = std::make_unique<ma_device>();
    if (ma_device_init(silent ? context_.get() : nullptr, &config, device.get()) != MA_SUCCESS) {
        if (silent) {
            lastError = "ma_device_init failed";
            return false;
        }
        dravkit::logMessage("audio", "no audio output device could be opened: %s", kNullLine);
        return open(true);
    }
    if (ma_device_start(device.get()) != MA_SUCCESS) {
        lastError = "ma_device_start failed";
        ma_device_uninit(device.get());
        if (silent) return false;
        dravkit::logMessage("audio", "the audio output did not start: %s", kNullLine);
        return open(true);
    }
    if (!silent && device->pContext && device->pContext->backend == ma_backend_null) {
        const std::string driver = device->sdl.driverName;
        ma_device_uninit(device.get());
        dravkit::logMessage("audio",
                            "no audio output device could be opened: SDL's \"%s\" driver has no output endpoint on "
                            "this computer (only miniaudio's null device answered): %s",
                            driver.c_str(), kNullLine);
        return open(true);
    }
    if (silent) {
        outputLatency = 0;
        description = dravkit::formatString(
            "silent: miniaudio's null device (no audio device opened), %.0f Hz stereo f32", kSampleRate);
    } else {
        std::string why;
        if (!cq::media::outputLatency(device.get(), outputLatency, why)) {
            const ma_uint32 rate = device->playback.internalSampleRate;
            outputLatency = double(device->playback.internalPeriods) * device->playback.internalPeriodSizeInFrames /
                            (rate ? double(rate) : kSampleRate);
        }
        description = dravkit::formatString("%s \"%s\": %.0f Hz stereo f32, output latency %.1f ms",
                                            device->sdl.driverName, device->playback.name, kSampleRate,
                                            outputLatency * 1000.0);
    }
    device_ = std::move(device);
    clock_->start();
    return true;
}

void AudioOutput::close() {
    if (device_) {
        ma_device_uninit(device_.get());  // no callback runs after this
        device_.reset();
    }
    if (clock_) clock_->stop();
    inUse_.store(nullptr);
    pruneRetired();
    for (auto* v : {&mixLeft_, &mixRight_, &scratchLeft_, &scratchRight_}) std::vector<float>().swap(*v);
    std::vector<double>().swap(times_);
    std::vector<float>().swap(fades_);
    std::vector<std::uint8_t>().swap(audible_);
    std::string().swap(description);
    if (context_) {
        ma_context_uninit(context_.get());
        context_.reset();
    }
}

void AudioOutput::setProgram(std::shared_ptr<const Mixer::Program> program) {
    current_.exchange(program.get());
    if (program) retired_.push_back(std::move(program));
    pruneRetired();
}

void AudioOutput::pruneRetired() {
    const Mixer::Program* current = current_.load();
    const Mixer::Program* inUse = inUse_.load();
    std::erase_if(retired_, [&](const std::shared_ptr<const Mixer::Program>& p) {
        return p.get() != current && p.get() != inUse;
    });
}

void AudioOutput::seek(double seconds) {
    seeksAsked_.fetch_add(1);
    const double target = std::max(seconds, 0.0);
    seekRequest_.store(target);
    position_.store(target, std::memory_order_release);
}

void AudioOutput::setLoop(bool on, double start, double end) {
    loopStart_.store(start);
    loopEnd_.store(end);
    loop_.store(on && start < end);
}

void AudioOutput::requestStart(double speed) {
    speed_.store(speed);
    ended_.store(false);
    playing_.store(true);
}

void AudioOutput::clearRequest() { playing_.store(false); }

double AudioOutput::positionAt(double x) const {
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::uint64_t before = snapshot_.counter.load(std::memory_order_acquire);
        if (before & 1) continue;
        const double b = snapshot_.time.load(std::memory_order_relaxed);
        const double p = snapshot_.position.load(std::memory_order_relaxed);
        const double s = snapshot_.speed.load(std::memory_order_relaxed);
        const bool playing = snapshot_.playing.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (snapshot_.counter.load(std::memory_order_relaxed) != before) continue;
        if (before == 0) break;
        if (!playing) return p;
        // What is heard now: the callback's position moved on by the time
        // since, less what the device still holds.
        return std::max(0.0, (x - b - outputLatency) * s + p);
    }
    return position();
}

void AudioOutput::dataCallback(ma_device* device, void* output, const void*, ma_uint32 frames) {
    auto* self = static_cast<AudioOutput*>(device->pUserData);
    if (self->clock_ && self->clock_->enterFromDevice()) {
        self->render(static_cast<float*>(output), frames);
        self->clock_->leaveFromDevice();
    } else {
        std::memset(output, 0, std::size_t(frames) * 2 * sizeof(float));
    }
}

void AudioOutput::render(float* output, std::uint32_t frames) {
    const double now = steadyNowSeconds();
    // Announce the program in hand, then make sure it is still current: the
    // UI thread frees only programs that are neither.
    const Mixer::Program* program = current_.load();
    for (;;) {
        inUse_.exchange(program);
        const Mixer::Program* again = current_.load();
        if (again == program) break;
        program = again;
    }
    bool playing = playing_.load();
    const double request = seekRequest_.exchange(-1);
    if (request >= 0) {
        if (playing && fade_ > 0) {
            pendingTarget_ = request;
            pendingCounter_ = seeksAsked_.load();
        } else {
            pos_ = request;
            fade_ = 0;
            pendingTarget_ = -1;
            toPublish_ = seeksAsked_.load();
            publish_ = true;
        }
    }
    const double speed = speed_.load();
    const std::uint64_t counter = snapshot_.counter.load(std::memory_order_relaxed);
    snapshot_.counter.store(counter + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    snapshot_.time.store(now, std::memory_order_relaxed);
    snapshot_.position.store(pos_, std::memory_order_relaxed);
    snapshot_.speed.store(speed, std::memory_order_relaxed);
    snapshot_.playing.store(playing, std::memory_order_relaxed);
    snapshot_.counter.store(counter + 2, std::memory_order_release);
    if (publish_) {
        seeksDone_.store(toPublish_);
        publish_ = false;
    }

    const bool loop = loop_.load();
    const double loopStart = loopStart_.load(), loopEnd = loopEnd_.load();
    const double step = speed / kSampleRate;
    const float gain = gain_.load();
    float peakLeft = 0, peakRight = 0;
    for (std::uint32_t done = 0; done < frames;) {
        const int n = int(std::min<std::uint32_t>(kChunk, frames - done));
        int heard = 0;
        for (int f = 0; f < n; ++f) {
            if (pendingTarget_ >= 0) {
                fade_ = std::max(0.0f, fade_ - fadeStep_);
                if (fade_ < 0.5f * fadeStep_) {
                    toPublish_ = pendingCounter_;
                    publish_ = true;
                    pos_ = pendingTarget_;
                    pendingTarget_ = -1;
                }
            } else if (playing) {
                fade_ = std::min(1.0f, fade_ + fadeStep_);
            } else {
                fade_ = std::max(0.0f, fade_ - fadeStep_);
            }
            // Land exactly on the ends: 1/192 is not exact in binary.
            if (fade_ < 0.5f * fadeStep_) fade_ = 0;
            if (fade_ > 1 - 0.5f * fadeStep_) fade_ = 1;
            fades_[std::size_t(f)] = fade_;
            const bool audible = fade_ > 0 && program;
            audible_[std::size_t(f)] = audible;
            if (audible) times_[std::size_t(heard++)] = pos_;
            if (fade_ > 0 || playing) {
                pos_ += step;
                if (loop) {
                    if (speed > 0 && pos_ >= loopEnd)
                        pos_ = loopStart;
                    else if (speed < 0 && pos_ < loopStart)
                        pos_ = loopEnd;
                }
                if (pos_ < 0) {
                    pos_ = 0;
                    playing = false;
                    playing_.store(false);
                    ended_.store(true);
                } else if (!loop && program && speed > 0 && pos_ >= program->length) {
                    pos_ = program->length;
                    playing = false;
                    playing_.store(false);
                    ended_.store(true);
                }
            }
        }
        if (heard > 0) {
            std::fill(mixLeft_.begin(), mixLeft_.begin() + heard, 0.0f);
            std::fill(mixRight_.begin(), mixRight_.begin() + heard, 0.0f);
            renderProgram(*program, times_.data(), heard, mixLeft_.data(), mixRight_.data(), scratchLeft_.data(),
                          scratchRight_.data(), program->runtime.get(), &trackMeters);
        }
        float* out = output + 2 * std::size_t(done);
        int j = 0;
        for (int f = 0; f < n; ++f) {
            if (!audible_[std::size_t(f)]) {
                out[2 * f] = out[2 * f + 1] = 0.0f;
                continue;
            }
            const float l = fades_[std::size_t(f)] * mixLeft_[std::size_t(j)];
            const float r = fades_[std::size_t(f)] * mixRight_[std::size_t(j)];
            ++j;
            out[2 * f] = l * gain;
            out[2 * f + 1] = r * gain;
            peakLeft = std::max(peakLeft, std::fabs(l));
            peakRight = std::max(peakRight, std::fabs(r));
        }
        done += std::uint32_t(n);
    }
    position_.store(pos_, std::memory_order_release);
    raiseMax(outputPeaks_[0], peakLeft);
    raiseMax(outputPeaks_[1], peakRight);
}

}  // namespace quor
