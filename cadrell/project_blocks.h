#pragma once
// Blocks that recur inside the engine project: a clip's or group's look, the
// colour grade object and stabilization settings. Every reader takes a value
// that may be missing or of another kind and then gives the defaults.

#include <string>

#include "cadrell/clip_look.h"
#include "cadrell/json.h"
#include "dravkit/ui/color_grade.h"

namespace cadrell {

struct StabSettings {
    enum Mode : int32_t { kNone = 0, kSmoothcam = 1, kInertiacam = 2, kTripod = 3, kGyro = 4 };
    int32_t mode = kNone;
    double smoothing = 2.5;
    int32_t kernel = 15;
    int32_t ref = 0;
    bool crop = true;

    bool operator==(const StabSettings&) const = default;
};

// Fit movie, scale 1, no move, turn or flip, desqueeze 1, no head skip and
// no colour.
bool isPlain(const ClipLook& look);
bool sameLook(const ClipLook& a, const ClipLook& b);

ClipLook readClipLook(const Json* value);
// The look's members without braces: "scale" ... "color".
void appendClipLook(std::string& out, const ClipLook& look);
std::string writeClipLook(const ClipLook& look);

dravkit::ui::ColorGrade readColorGrade(const Json* value);
// One object; a neutral grade still writes its five basic members.
void appendColorGrade(std::string& out, const dravkit::ui::ColorGrade& grade);
std::string writeColorGrade(const dravkit::ui::ColorGrade& grade);

// From an object holding "mode", "smoothing", "kernel", "ref" and "crop".
StabSettings readStabSettings(const Json* value);
// "none", "smoothcam", "inertiacam", "tripod" or "gyro" (other codes "none").
const char* stabModeWord(int32_t mode);
// The five members without braces.
void appendStabSettings(std::string& out, const StabSettings& stab);

}  // namespace cadrell
