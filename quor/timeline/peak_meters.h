#pragma once
// The tracks' peak meters in their headers: the audio output raises per-track
// peaks on its own thread, the timeline takes them once a frame and keeps each
// track's shown level, held peak and full-scale mark by track id.

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "dravkit/ui/rect.h"

struct NVGcontext;

namespace dravkit::sequence {
struct Sequence;
struct Track;
}  // namespace dravkit::sequence

namespace quor {

struct PeakSlots;

// "under -60" at -60 dBFS or below, else the value with one decimal.
std::string dbText(float db);

class PeakMeters {
public:
    static constexpr float kFloor = -90;      // dBFS
    static constexpr float kSilence = -120;   // a peak at or below 0.000001
    static constexpr float kFall = 20;        // dB a second
    static constexpr double kHold = 1.5;      // seconds
    static constexpr double kMaxStep = 0.25;  // seconds
    static constexpr double kClipMark = 2;    // seconds
    static constexpr int kSlots = 128;

    struct Meter {
        float level[2] = {kFloor, kFloor};
        float hold[2] = {kFloor, kFloor};
        double holdTime[2] = {0, 0};
        double clipTime[2] = {-1, -1};  // -1: never
        float loudest[2] = {0, 0};      // linear, while playing since the last reset
        bool reached = false;           // full scale reached while playing since the last reset
    };

    std::map<std::string, Meter> meters;
    std::set<std::string> shown;
    std::string documentKey;
    std::string timelineKey;
    double lastTime = 0;
    bool playing = false;
    std::int64_t playingFrames = 0;

    // Once a frame: drains every slot (none: nothing is taken) and moves the
    // meters of the sequence's first 128 tracks.
    void update(PeakSlots* slots, const dravkit::sequence::Sequence& sequence, bool isPlaying,
                const std::string& documentPath, const std::string& timelineId, double now);
    Meter& meterOf(const std::string& trackId);
    void draw(NVGcontext* vg, const dravkit::ui::Rect& r, const dravkit::sequence::Track& track,
              const std::string& label, bool silenced);
    std::string describe(const dravkit::sequence::Track& track, const std::string& label, bool silenced) const;
    // Empty when no meter was shown since the last reset.
    std::string loudestSummary(const dravkit::sequence::Sequence& sequence) const;
};

}  // namespace quor
