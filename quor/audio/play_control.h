#pragma once
// The window's play commands: play at a speed, stop, move the playhead, the
// ruler's drag during playback and the sound asked for around the play
// position. They drive the window's audio output, the play clock, through
// the hooks below (tests give their own) and run on the UI thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dravkit/sequence/records.h"
#include "quor/audio/program_builder.h"
#include "quor/audio/sound_store.h"

namespace quor {

// The audio output as play control uses it.
struct PlayOutput {
    std::function<bool()> playing;
    std::function<double()> position;  // published, program seconds
    std::function<double()> speed;
    std::function<void(double seconds)> seek;
    std::function<void(bool on, double start, double end)> setLoop;
    std::function<void(double speed)> requestStart;
    std::function<void()> clearRequest;
};

// The memory's hard limit as play sees it.
struct MemoryHold {
    bool holds = false;
    double residentMb = 0, ownMb = 0, softMb = 0;
};

// The sound wanted around a play position g at speed v (0 when stopped), by
// program windows mapped into each sounding clip's source range.
std::vector<SoundStore::Want> prefetchWants(const std::vector<SoundingSource>& sources, double g, double v, bool loop,
                                            double length);

class PlayControl {
public:
    static constexpr double kPendingSeconds = 0.7;
    static constexpr double kRulerStopPoints = 2;

    PlayOutput output;
    std::function<MemoryHold()> memoryHold;
    std::function<void(const std::string& text, int kind)> showMessage;
    std::function<void(std::int64_t frame)> revealFrame;
    std::function<double()> now;  // steady seconds

    // The open sequence as play reads it.
    const dravkit::sequence::Sequence* sequence = nullptr;
    std::int64_t playhead = 0;
    std::int64_t playStartFrame = 0;
    std::int64_t playTo = -1;
    bool loop = false;
    double rulerResumeSpeed = 0;
    double playStartTime = 0;
    std::string lastPrefetch;

    struct Pending {
        bool on = false;
        double askedAt = 0, speed = 1;
        std::string how;
    } pending;

    void play(double speed, const std::string& how);
    void stop(const std::string& how);
    void setPlayhead(std::int64_t frame, const std::string& how = {});
    // Once a frame after the timeline handled its input: `dragging` while
    // the ruler's playhead drag is under way, `moved` the pointer's distance
    // in points from where it began.
    void rulerPlayback(std::int64_t previousPlayhead, bool dragging, double moved);
    // Once a frame with a pending start: starts the output, and logs the
    // start, once the first frames and the sound are ready or the wait is
    // over; true when it started.
    bool startPending(bool framesReady, bool soundReady);
    // The wants around the play position, when they changed since the last
    // call: `version` is the document version of the last program build.
    bool prefetch(const std::vector<SoundingSource>& sources, std::uint64_t version,
                  std::vector<SoundStore::Want>& wants);

    double fps() const;
    std::int64_t endFrame() const { return sequence ? sequence->endFrame() : 0; }
    std::string timecode(std::int64_t frame) const;

private:
    bool playing() const { return output.playing && output.playing(); }
    double clock() const;
};

}  // namespace quor
