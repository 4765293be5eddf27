#include "quor/app/level_meter.h"

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"

namespace quor {

namespace {

constexpr double kFallStoppedDbPerSecond = 200;
constexpr double kFallPlayingDbPerSecond = 20;
constexpr double kLongestStep = 0.25;
constexpr float kFloor = 0.001f;  // -60 dBFS

float fall(double dbPerSecond, double dt) { return float(std::pow(10.0, dt * -dbPerSecond / 20.0)); }

}  // namespace

std::string LevelMeter::advance(double now, float peakLeft, float peakRight, bool playing) {
    const double dt = lastTime > 0 ? std::clamp(now - lastTime, 0.0, kLongestStep) : 0.0;
    lastTime = now;
    const bool lit = left > 0 || right > 0;
    if (!playing && lit) {
        if (stopTime < 0) {
            stopTime = now;
            stopDb = float(20.0 * std::log10(std::max(left, right)));
        }
        const float k = fall(kFallStoppedDbPerSecond, dt);
        left *= k;
        right *= k;
    } else {
        stopTime = -1;
        if (playing) {
            const float k = fall(kFallPlayingDbPerSecond, dt);
            left = std::max(left * k, peakLeft);
            right = std::max(right * k, peakRight);
        }
    }
    if (left < kFloor) left = 0;
    if (right < kFloor) right = 0;
    if (lit && !playing && left == 0 && right == 0) {
        std::string line = dravkit::formatString(
            "the toolbar's level meter empty %.2f s after the sound stopped (its louder bar at %.1f dBFS then, "
            "falling %.0f dB a second)",
            now - stopTime, stopDb, kFallStoppedDbPerSecond);
        stopTime = -1;
        return line;
    }
    return {};
}

}  // namespace quor
