#pragma once
// What the inspector and the scripted runs ask of a window's stabilization
// service. A window without one shows its sources as "not in this build".
#include <string>

namespace quor {

struct GyroSettings {
    double smoothness = 0.5;  // 0 to 1
    double smoothYaw = -1, smoothPitch = -1, smoothRoll = -1;  // negative: follows the smoothness
    bool horizonLock = false;
    bool cropAuto = true;
    double zoom = 1;  // the crop as a zoom factor
    bool allowFrameOut = false;
    bool rollingShutter = true;
    double focalMm = 0, focalYMm = 0;  // 0: from the metadata or the picture
};

// 0 no service, 2 not stabilized, 3 queued, 4 rendering, 5 ready, 6 failed.
struct StabilizationStatus {
    int state = 0;
    std::string text;
    double progress = 0;
};

class QuorStabilization {
public:
    virtual ~QuorStabilization() = default;
    virtual StabilizationStatus status(const std::string& path) = 0;
    virtual GyroSettings settingsOf(const std::string& path) = 0;
    // One undo step when accepted; false with the reason when refused.
    virtual bool request(const std::string& path, const GyroSettings& settings, std::string& reason) = 0;
    virtual void turnOff(const std::string& path) = 0;
    virtual std::string statusText(const std::string& path) = 0;
};

}  // namespace quor
