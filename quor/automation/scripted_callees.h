#pragma once
// What the scripted steps, the item router and the menu step ask of
// subsystems that fill these slots when they are built. An empty slot makes
// its step fail with "not in this build"; nothing pretends to have run.

#include <functional>
#include <string>
#include <vector>

namespace quor {

// The text a step logs when its callee is missing.
inline constexpr const char* kNotInThisBuild = "not in this build";

struct ScriptedCallees {
    // The Auto Cadrell items have no work left; empty: none to wait for.
    std::function<bool()> cadrellSettled;

    // Steps. A false answer is a refusal that the callee has logged, unless
    // it wrote a reason.
    std::function<bool(const std::string& folder, const std::string& why, std::string& reason)> installLuts;
    std::function<void(const std::vector<std::string>& paths, const std::string& why)> giveGrants;
    std::function<bool(const std::string& value, std::string& result)> librarySet;
    std::function<bool(const std::string& value)> nativeFx;
    std::function<bool(const std::string& value, bool add)> audioFx;
    std::function<bool(const std::string& value)> stabilize;
    std::function<void()> personMatte;  // reads "--person-matte" itself
    std::function<bool(const std::string& value)> retime;
    // A Replace Music waits for its song's beats.
    std::function<bool()> replaceMusicPending;
    std::function<void()> browserFx;  // reads "--browser-fx" itself
    std::function<void(int segment, const std::string& why)> showBrowser;
    std::function<void(const std::string& bin)> showLibraryBin;
    std::function<std::string(const std::string& value)> slip;

    // Item controls: each answers the setter's reply.
    std::function<bool(const std::string& itemId)> hasFxTarget;
    std::function<std::string(const std::string& itemId, const std::string& control, const std::string& value,
                              const std::string& why)>
        setFxControl;
    std::function<std::string(const std::string& itemId, const std::string& control, const std::string& value,
                              const std::string& why)>
        setTransition;
    std::function<std::string(const std::string& itemId, const std::string& control, const std::string& value,
                              const std::string& why)>
        setTextClip;
    std::function<std::string(const std::string& itemId, const std::string& control, const std::string& value,
                              const std::string& why)>
        setMotionClip;
    std::function<std::string(const std::vector<std::string>& ids, bool on, const std::string& why)> setUseAsGrid;

    // Menus that their panels open: each opens its menu in the window's
    // popup menu (at the point given) and answers whether it did. A value
    // whose menu is missing fails the step.
    using Opener = std::function<bool(const std::string& argument, float x, float y)>;
    Opener headerMenu, itemMenu, laneMenu, libraryTileMenu, libraryGroupMenu, libraryTimelineMenu;
    std::function<std::string(bool downbeats, const std::string& why)> cutAtBeats;
    std::function<std::string(const std::string& locale, const std::string& why)> transcribe;
};

}  // namespace quor
