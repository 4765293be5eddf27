// Who takes a key press of the window: an open modal panel, a focused text
// field, a drag or slip that Esc cancels, the timeline, then the bindings.

#include "dravkit/host.h"
#include "dravkit/log.h"
#include "quor/app/key_bindings.h"
#include "quor/app/quor_app.h"
#include "quor/app/window_commands.h"

namespace quor {

namespace {

using dravkit::ui::KeyEvent;

constexpr int kEsc = 256, kReturn = 257, kKeypadEnter = 335, kSpace = 32;

bool isReturn(const KeyEvent& k) { return k.key == kReturn || k.key == kKeypadEnter; }

// A panel that Esc and Return close; `flag` is its open state.
std::optional<std::string> simplePanel(QuorApp& app, bool& flag, int panel, const KeyEvent& key) {
    if (!flag) return std::nullopt;
    const bool fieldFocused = app.controls.focusedField != 0;
    if (fieldFocused || (key.key != kEsc && !isReturn(key))) return std::string();
    flag = false;
    const bool apply = isReturn(key);
    return app.views.closePanel ? app.views.closePanel(panel, apply, apply ? "Return" : "Esc") : std::string();
}

std::optional<std::string> modalPanels(QuorApp& app, const KeyEvent& key) {
    WindowControls& c = app.controls;
    const bool fieldFocused = c.focusedField != 0;
    if (c.pasteSettingsOpen) return app.pasteSettingsPanelKey(key);
    if (c.relinkOpen) {
        if (key.key == kEsc || isReturn(key)) {
            c.relinkOpen = false;
            return std::string();
        }
        return std::string("the Relink All panel is open (Return: Relink All, Esc: Not Now)");
    }
    if (auto t = simplePanel(app, c.customSpeedOpen, 1, key)) return t;
    if (auto t = simplePanel(app, c.durationOpen, 2, key)) return t;
    if (auto t = simplePanel(app, c.startTimecodeOpen, 3, key)) return t;
    if (c.newGroupOpen && fieldFocused) {
        c.frameKeys.push_back(key);
        return std::string("the text field's");
    }
    if (auto t = simplePanel(app, c.newGroupOpen, 4, key)) return t;
    if (c.editMarkOpen) {
        if (key.key == kEsc || (isReturn(key) && !fieldFocused)) {
            const bool apply = key.key != kEsc;
            c.editMarkOpen = false;
            if (app.views.closeMarkerDialog) app.views.closeMarkerDialog(apply, false);
            return std::string(apply ? "the mark edited" : "the mark's dialog closed");
        }
        return std::string();
    }
    struct Dialog {
        bool& open;
        const char* closed;
        const char* saved;
    };
    const Dialog dialogs[] = {
        {c.templateDialogOpen, "the Save as Template dialog closed", "the template saved"},
        {c.motionTemplateOpen, "the Save as Template panel closed", "the motion template saved"},
    };
    for (const Dialog& d : dialogs) {
        if (!d.open) continue;
        if (fieldFocused || (key.key != kEsc && !isReturn(key))) return std::string();
        d.open = false;
        return std::string(key.key == kEsc ? d.closed : d.saved);
    }
    return std::nullopt;
}

std::optional<std::string> escCancels(QuorApp& app) {
    for (const auto& cancel : app.views.escCancels)
        if (cancel)
            if (std::optional<std::string> text = cancel()) return text;
    bool changed = false;
    if (!app.views.cancelKeySlip || !app.views.cancelKeySlip(changed)) return std::nullopt;
    if (changed && !dravkit::callHook("undo")) app.undo("Esc: the slip as it was");
    app.showMessage("Slip cancelled: the clip as it was", 0);
    return std::string("the slip cancelled");
}

std::optional<std::string> deleteInLibrary(QuorApp& app, const KeyEvent& key) {
    using namespace dravkit::ui;
    if (key.key != 259 && key.key != 261) return std::nullopt;
    if (key.modifiers & (kModControl | kModOption | kModCmd)) return std::nullopt;
    if (!app.frame.libraryHasKeys || !app.views.libraryRemoveSelected) return std::nullopt;
    const std::string text =
        app.views.libraryRemoveSelected(key.key == 259 ? "Delete in the library" : "Forward Delete in the library");
    const bool failed = text.rfind("nothing", 0) == 0 || text.rfind("not removed", 0) == 0;
    app.showMessage(text, failed ? 1 : 0);
    return text;
}

}  // namespace

std::string keyChordText(const KeyEvent& key) {
    using namespace dravkit::ui;
    std::string text;
    if (key.modifiers & kModControl) text += "Control+";
    if (key.modifiers & kModOption) text += "Option+";
    if (key.modifiers & kModShift) text += "Shift+";
    if (key.modifiers & kModCmd) text += "Cmd+";
    struct Named {
        int code;
        const char* name;
    };
    static const Named named[] = {
        {32, "Space"},   {256, "Esc"},       {257, "Return"},    {258, "Tab"},     {259, "Delete"},
        {260, "Insert"}, {261, "Forward Delete"}, {262, "Right"}, {263, "Left"},   {264, "Down"},
        {265, "Up"},     {266, "Page Up"},   {267, "Page Down"}, {268, "Home"},    {269, "End"},
        {333, "Keypad -"}, {334, "Keypad +"}, {335, "Enter"},
    };
    for (const Named& n : named)
        if (key.key == n.code) return text + n.name;
    if (key.key >= 290 && key.key <= 313) return text + "F" + std::to_string(key.key - 289);
    if (key.key >= 320 && key.key <= 329) return text + "Keypad " + std::to_string(key.key - 320);
    if (key.key > 32 && key.key < 127) return text + static_cast<char>(key.key);
    return text + "key " + std::to_string(key.key);
}

std::string QuorApp::keyDown(const KeyEvent& key) {
    if (std::optional<std::string> text = modalPanels(*this, key)) return *text;
    if (controls.focusedField != 0) {
        controls.frameKeys.push_back(key);
        return "the text field's";
    }
    if (key.key == kEsc)
        if (std::optional<std::string> text = escCancels(*this)) return *text;
    for (const auto& editor : views.editors)
        if (editor)
            if (std::optional<std::string> text = editor(key)) return *text;
    if (!controls.pasteSettingsOpen && views.isTimelineKey && !views.isTimelineKey(key))
        return views.notTimelineKeyText ? views.notTimelineKeyText(key) : std::string();
    if (std::optional<std::string> text = deleteInLibrary(*this, key)) return *text;
    if (views.editingKey)
        if (std::optional<std::string> text = views.editingKey(key)) return text->empty() ? "(nothing)" : *text;
    return runKeyBinding(*this, key);
}

void QuorApp::runFrameKeys() {
    if (controls.focusedField != 0 || controls.popupOpen) return;
    const std::vector<KeyEvent> keys = controls.frameKeys;
    controls.frameKeys.clear();
    for (const KeyEvent& key : keys) {
        const std::string text = keyDown(key);
        if (!key.repeat)
            dravkit::logMessage("keys", "%s: to the timeline: %s", keyChordText(key).c_str(),
                                text.empty() ? "nothing" : text.c_str());
    }
}

std::string QuorApp::escToSelectTool() {
    if (controls.tool == kToolSelect || controls.pointerHeld) return {};
    return "; " + command("tool.select", "Esc");
}

void QuorApp::keyUp(int key) {
    WindowControls& c = controls;
    if (key < 0 || key == 'Z') {
        if (c.zHeld && (!views.zoomCounter || views.zoomCounter() == c.zoomCounterAtZ)) command("tool.zoom", "Z");
        c.zHeld = false;
        if (key == 'Z') return;
    }
    if (key >= 0 && key != kSpace) return;
    if (!c.spaceHeld) return;
    c.spaceHeld = false;
    if (c.spaceDragged) {
        dravkit::logMessage("keys", "space let go: the picture dragged, no play");
        return;
    }
    if (key < 0) return;
    KeyEvent space;
    space.key = kSpace;
    c.replayingSpace = true;
    const std::string text = keyDown(space);
    dravkit::logMessage("keys", "space let go: %s", text.c_str());
    c.replayingSpace = false;
}

}  // namespace quor
