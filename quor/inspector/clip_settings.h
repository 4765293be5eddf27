#pragma once
// A clip's copied settings in five groups, their pasteboard text and their
// one-line descriptions.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "dravkit/sequence/json.h"

namespace quor {

enum ClipSettingsGroup : int { kTransform = 0, kColor = 1, kFx = 2, kSound = 3, kStabilization = 4 };
constexpr int kClipSettingsGroups = 5;

struct ClipSettings {
    std::array<bool, 5> groups{};  // the groups held, in the order above
    std::string from;              // the display name of the clip copied
    // Transform
    std::string fit = "movie";
    double scale = 1, x = 0, y = 0, rotationDeg = 0;
    bool flipH = false, flipV = false;
    double desqueeze = 1;
    bool hasOpacity = false;
    double opacity = 1;
    std::vector<std::pair<double, double>> opacityKeys;  // (seconds from the clip's start, opacity)
    // Color
    dravkit::sequence::Json color;
    bool hasInput = false;
    std::string inputSpace, inputLut;
    // FX
    dravkit::sequence::Json effects;
    // Sound
    double gainDb = 0, pan = 0, fadeInSec = 0, fadeOutSec = 0;
    bool muted = false;
    // Stabilization: the source's settings object, null for none.
    dravkit::sequence::Json stabilization;

    std::string toText() const;
    // False with the reason and `out` untouched when the text cannot be used.
    static bool fromText(const std::string& text, ClipSettings& out, std::string& reason);
    std::string describe(int group) const;
};

// "%g" of the value, 0 when its magnitude is below 1e-9.
std::string formatSnapped(double value);
const char* clipSettingsGroupName(int group);
// Lower-cased English and British spellings and the short forms.
bool clipSettingsGroupOf(const std::string& name, int& group);

// The process's own copy, shared by its windows, kept until the process ends.
bool hasProcessClipSettings();
void setProcessClipSettings(const ClipSettings& settings);

// The pasteboard's settings, else the process's copy (an unusable text is
// logged); origin: "the automation's pasteboard", "the pasteboard" or
// "this app's copy".
bool readCopiedSettings(bool automation, ClipSettings& out, std::string& origin);

}  // namespace quor
