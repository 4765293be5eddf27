// Where a chord goes when it is pressed for real, typed by a script or
// pressed in the Video Window, and the text for a chord the timeline lacks.

#include "dravkit/host.h"
#include "dravkit/log.h"
#include "dravkit/ui/menu.h"
#include "quor/app/quor_app.h"
#include "quor/timeline/key_chords.h"

namespace quor {

using dravkit::ui::KeyEvent;

namespace {

constexpr const char* kTimelineOwner = "the timeline";
constexpr const char* kFieldOwner = "the main window's field";

bool fieldTyping(const QuorApp& app) {
    return app.controls.focusedField != 0 || app.activeTextField != 0 || app.isTypingText();
}

}  // namespace

std::string QuorApp::notTimelineKeyText(const KeyEvent& key) {
    using namespace dravkit::ui;
    const std::string label = keyLabel(key);
    std::string text = "no key of the timeline's is " + label;
    if (key.modifiers & (kModControl | kModCmd))
        for (const MenuBarEntry& entry : dravkit::menuBarEntries())
            if (entry.shortcut == label) {
                text += " (the menu bar's " + entry.path + " is)";
                break;
            }
    return text;
}

std::string QuorApp::routeKey(const KeyEvent& key, bool synthetic, std::string* owner) {
    // The Motion Editor and the effect palettes, which would be offered the
    // chord first, are not in this window; `synthetic` is for them.
    (void)synthetic;
    if (owner) *owner = controls.focusedField != 0 ? kFieldOwner : kTimelineOwner;
    return keyDown(key);
}

std::string QuorApp::pressKey(const KeyEvent& key, const std::string& why) {
    std::string owner;
    const std::string result = routeKey(key, false, &owner);
    const std::string label = keyLabel(key);
    if (owner == kTimelineOwner || owner == kFieldOwner)
        dravkit::logMessage("keys", "%s (%s): to %s: %s", label.c_str(), why.c_str(), owner.c_str(),
                            result.empty() ? "nothing" : result.c_str());
    else
        dravkit::logMessage("keys", "%s (%s): %s", label.c_str(), why.c_str(), result.c_str());
    return result;
}

std::string QuorApp::videoWindowKey(const KeyEvent& key) {
    std::string answer;
    if (!videoWindowTakesKey(key)) {
        answer = "not one of its keys (the playhead's, the In and Out, the marks: Space, J K L, the arrows, Home, "
                 "End, ; ' /, I O, Option-X, M; the edits the sequence's window's)";
    } else if (controls.popupOpen || fieldTyping(*this)) {
        answer = std::string("not the timeline's: ") + (controls.popupOpen ? "a menu of the sequence's window is open"
                                                                          : "a field of the sequence's window is being typed in");
    } else {
        const std::string result = key.key == 'M' && (key.modifiers & 15u) == 0 ? command("mark", "M in the Video Window")
                                                                                 : keyDown(key);
        answer = "to the timeline: " + (result.empty() ? std::string("nothing") : result);
    }
    if (!key.repeat) dravkit::logMessage("keys", "%s (the Video Window): %s", keyLabel(key).c_str(), answer.c_str());
    return answer;
}

}  // namespace quor
