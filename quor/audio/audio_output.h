#pragma once
// A window's audio output and the editor's play clock: it plays a play
// program at 48000 Hz stereo float, and the playhead follows the position
// its audio thread advances. The UI thread hands it programs and starts,
// stops, seeks and loops it through atomic fields; the audio thread renders,
// fades, moves the position and publishes a snapshot from which the UI
// predicts the position. Neither thread locks. Without a device, or while
// the device stops calling back, the playback clock's thread drives the same
// render at the computer's pace, so playback and the playhead still run.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compat/miniaudio/miniaudio.h"
#include "quor/app/clock.h"
#include "quor/audio/peak_slots.h"
#include "quor/audio/play_mix.h"

namespace cq::media {
class PlaybackClock;
}

namespace quor {

// The steady clock in seconds: the clock of the snapshot and of positionAt.
inline double steadyNowSeconds() { return nowSeconds(); }

class AudioOutput {
public:
    static constexpr double kSampleRate = 48000;
    static constexpr int kChunk = 4096;
    static constexpr int kFadeFrames = 192;

    AudioOutput();
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // UI thread.
    // Silent: the null device alone (scripted runs). A real open that finds
    // no device falls back to the null device with a log line. False with
    // lastError when not even the null device opens.
    bool open(bool silent);
    void close();
    void setProgram(std::shared_ptr<const Mixer::Program> program);
    // Frees, here, every retired program the audio thread can no longer read.
    void pruneRetired();
    void seek(double seconds);
    void setLoop(bool on, double start, double end);
    void requestStart(double speed);
    void clearRequest();  // the stop: fades out, then stands still
    double positionAt(double steadySeconds) const;
    bool seekPending() const { return seeksDone_.load() != seeksAsked_.load(); }
    bool playing() const { return playing_.load(); }
    bool ended() const { return ended_.load(); }
    double speed() const { return speed_.load(); }
    double position() const { return position_.load(std::memory_order_acquire); }
    void setGain(float gain) { gain_.store(gain); }
    // The largest output sample per side since the last take.
    float takePeak(int channel) { return outputPeaks_[channel & 1].exchange(0.0f); }
    std::size_t retiredCount() const { return retired_.size(); }

    // The renderer, shared by the output and the export.
    static void renderProgram(const Mixer::Program& program, const double* times, int count, float* outLeft,
                              float* outRight, float* scratchLeft, float* scratchRight, FxRuntime* runtime,
                              PeakSlots* meters) {
        Mixer::renderProgram(program, times, count, outLeft, outRight, scratchLeft, scratchRight, runtime, meters);
    }

    // Audio thread (the device's callback or the playback clock's thread).
    static void dataCallback(ma_device* device, void* output, const void* input, ma_uint32 frames);
    void render(float* output, std::uint32_t frames);

    std::string description;
    std::string lastError;
    double sampleRate = kSampleRate;
    double outputLatency = 0;
    PeakSlots trackMeters;
    ma_device* device() { return device_.get(); }
    cq::media::PlaybackClock* clock() { return clock_.get(); }

private:
    struct Snapshot {
        std::atomic<std::uint64_t> counter{0};
        std::atomic<double> time{0}, position{0}, speed{1};
        std::atomic<bool> playing{false};
    };

    std::unique_ptr<ma_context> context_;
    std::unique_ptr<ma_device> device_;
    std::unique_ptr<cq::media::PlaybackClock> clock_;
    std::vector<std::shared_ptr<const Mixer::Program>> retired_;
    std::atomic<const Mixer::Program*> current_{nullptr};
    std::atomic<const Mixer::Program*> inUse_{nullptr};
    std::atomic<bool> playing_{false};
    std::atomic<bool> ended_{false};
    // Written by the UI thread and read by the audio thread, so atomic too.
    std::atomic<double> speed_{1.0};
    std::atomic<bool> loop_{false};
    std::atomic<double> loopStart_{0}, loopEnd_{0};
    std::atomic<double> seekRequest_{-1};
    std::atomic<std::uint64_t> seeksAsked_{0};
    std::atomic<std::uint64_t> seeksDone_{0};
    std::atomic<double> position_{0};
    std::atomic<float> gain_{1.0f};
    std::atomic<float> outputPeaks_[2] = {};
    Snapshot snapshot_;

    // The audio thread's own.
    double pos_ = 0;
    double pendingTarget_ = -1;
    std::uint64_t pendingCounter_ = 0;
    std::uint64_t toPublish_ = 0;
    bool publish_ = false;
    float fade_ = 0;
    float fadeStep_ = 1.0f / kFadeFrames;
    std::vector<double> times_;
    std::vector<float> fades_;
    std::vector<std::uint8_t> audible_;
    std::vector<float> mixLeft_, mixRight_, scratchLeft_, scratchRight_;

    static void clockRender(void* user, float* output, std::uint32_t frames);
};

}  // namespace quor
