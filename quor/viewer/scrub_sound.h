#pragma once
// Grains of sound while scrubbing: 90 ms programs played on a second output
// of the window, one per new frame of a source and at most one per 45 ms
// while a grain still sounds.

#include <functional>
#include <memory>
#include <string>

#include "quor/audio/play_program.h"

namespace cadrell {
struct SourceAudio;
}

namespace quor {

constexpr double kGrainSeconds = 0.09;
constexpr double kGrainSpacing = 0.045;

using GrainFunction = std::function<std::shared_ptr<const Mixer::Program>(double seconds)>;

// One clip of the source's decoded sound from `t`, cut to the grain (shorter
// near the sound's end) with short fades; none at or after the end.
std::shared_ptr<const Mixer::Program> sourceGrainProgram(const std::shared_ptr<const cadrell::SourceAudio>& sound,
                                                         double t);

// The scrub player as the grains drive it.
struct GrainPlayer {
    std::function<bool(bool silent, std::string& description)> open;  // false: could not open (description: why)
    std::function<bool()> playing;
    std::function<void(std::shared_ptr<const Mixer::Program>)> setProgram;
    std::function<void(bool on)> setLoop;
    std::function<void(double seconds)> seek;
    std::function<void(double speed)> requestStart;
    std::function<void(float gain)> setGain;
};

// Which grains start: one window's scrub state.
class ScrubSound {
public:
    explicit ScrubSound(GrainPlayer player) : player_(std::move(player)) {}

    bool enabled = true;    // Audio While Scrubbing
    bool nullDevice = false;  // scripted or hidden runs: grains are logged, not heard
    float gain = 1;         // 0 when muted

    // True when a grain started.
    bool playGrain(const std::string& key, std::int64_t frame, double fps, double now, const GrainFunction& grain,
                   const std::string& how, const std::string& name, const std::string& timecode);
    bool failed() const { return failed_; }
    const std::string& key() const { return key_; }

private:
    GrainPlayer player_;
    bool opened_ = false, failed_ = false;
    std::string key_;
    std::int64_t lastFrame_ = -1;
    double lastTime_ = 0;
};

}  // namespace quor
