#pragma once
// What the scripted steps, the item router and the menu step ask of
// subsystems that fill these slots when they are built. An empty slot makes
// its step fail with "not in this build"; nothing pretends to have run.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dravkit/ui/key_event.h"

namespace quor {

struct GeminiKeyCheck;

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

    // Scripted actions. A key offered to the Motion Editor windows and the
    // effect palettes first: an answer when one took it.
    using KeyOffer = std::function<std::optional<std::string>(const dravkit::ui::KeyEvent& key)>;
    KeyOffer motionEditorKey, paletteKey;
    // Background work the actions wait for.
    std::function<bool()> transcribing, lutsBusy;
    // A subtitle's text or an AI prompt is being typed.
    std::function<bool()> subtitleTyping, promptTyping;
    // Actions handed on by kind (ScriptedActionKind); true when finished,
    // false to be offered again on the next frame. They fail the run themselves.
    std::function<bool(int kind, const std::string& value)> subtitlesAction, generatorAction;
    // False: refused, the callee logged why.
    std::function<bool(const std::string& value)> runRelink;
    // 0 failed, 1 done, 2 not yet.
    std::function<int(const std::string& value, const std::string& why)> motionEditorAction;
    // True when finished; `failed` fails the run.
    std::function<bool(const std::string& value, bool& failed)> runInterchange;
    // The Video Window's picture into a file; true when finished.
    std::function<bool(const std::string& path, double startedAt)> videoWindowStill;
    // Checks an AI service key on a thread of its own and answers there.
    std::function<void(const std::string& key, const std::string& model, bool freeOnly,
                       std::function<void(const GeminiKeyCheck&)> answer)>
        checkGeminiKey;
    // Files dragged over the window at a point (its drop preview), and dropped.
    std::function<void(const std::vector<std::string>& paths, float x, float y, std::uint32_t modifiers)> dragFilesOver;
    std::function<void(const std::vector<std::string>& paths, float x, float y, std::uint32_t modifiers,
                       const std::string& why)>
        runScriptedAction;
    // One pointer event in an effect palette: 0 move, 1 press, 2 release.
    std::function<void(const std::string& palette, int event, float x, float y, std::uint32_t modifiers, int clicks)>
        palettePointer;
};

}  // namespace quor
