// The timeline's key handler: the chords that the timeline has are tested
// against one table, top to bottom, and the first row that matches acts and
// answers. A chord that no row matches is left to the app's own shortcuts.

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "quor/app/quor_app.h"
#include "quor/app/window_commands.h"
#include "quor/document/timecode.h"
#include "quor/edit/common.h"
#include "quor/timeline/key_chords.h"
#include "quor/timeline/key_context.h"

namespace quor {

namespace ds = dravkit::sequence;
using dravkit::ui::KeyEvent;

std::int64_t framesPerSecond(const ds::Sequence& sequence) {
    return std::max<std::int64_t>(1, std::llround(edit::fpsOf(sequence)));
}

std::string timecodeText(const ds::Sequence& sequence, std::int64_t frame) {
    return formatTimecode(frame + sequence.startTimecode, sequence.rate);
}

bool holds(const ds::Item& item, std::int64_t frame) {
    return item.start <= frame && frame < item.start + item.duration;
}

std::string commitKeyEdit(QuorApp& app, const std::string& label,
                          const std::function<std::string(ds::Sequence&)>& edit) {
    ds::Sequence copy = app.document.live;
    const std::string refusal = edit(copy);
    if (!refusal.empty()) return refusal;
    app.document.commitStep(label, [&copy](ds::Sequence& s) { s = std::move(copy); });
    return {};
}

KeyContext::KeyContext(QuorApp& a, const KeyEvent& k) : app(a), key(k) {
    using namespace dravkit::ui;
    shift = k.modifiers & kModShift;
    control = k.modifiers & kModControl;
    option = k.modifiers & kModOption;
    cmd = k.modifiers & kModCmd;
    plain = !shift && !control && !option && !cmd;
    fps = framesPerSecond(a.document.live);
    frame = a.timelineFrame();
    selection = a.timeline.selection;
    const WindowControls& c = a.controls;
    trimTool = c.tool == kToolTrim || (c.tool == kToolLive && c.liveTrimRipple);
}

const ds::Sequence& KeyContext::live() const { return app.document.live; }
std::int64_t KeyContext::playhead() const { return app.playhead; }

std::string QuorApp::notImplementedKey(const std::string& chord, const std::string& description) {
    dravkit::logMessage("tool", "%s: not implemented yet (%s)", chord.c_str(), description.c_str());
    const std::string text = description + ": not implemented yet";
    showMessage(text, 0);
    return text;
}

namespace {

using namespace dravkit::ui;

bool isDelete(const KeyEvent& k) { return k.key == kKeyBackspace || k.key == kKeyDelete; }
bool isUpDown(const KeyEvent& k) { return k.key == kKeyUp || k.key == kKeyDown; }
bool isSemicolon(const KeyEvent& k) { return k.key == ';' || k.key == '\''; }
int functionKey(const KeyEvent& k) { return k.key >= kKeyF1 && k.key < kKeyF1 + 9 ? k.key - kKeyF1 + 1 : 0; }
int digitKey(const KeyEvent& k) { return k.key >= '1' && k.key <= '9' ? k.key - '0' : 0; }

// Keyframes of an automation lane selected: Backspace and Delete delete
// them, Esc lets go of them.
std::optional<std::string> selectedKeysKey(QuorApp& app, KeyContext& k) {
    if (app.timeline.keySelection.empty() || !k.plain) return std::nullopt;
    if (k.key.key == kKeyBackspace || k.key.key == kKeyDelete) {
        const std::string text =
            app.timeline.deleteSelectedKeys(k.frame, k.key.key == kKeyBackspace ? "Delete" : "Forward Delete");
        app.showMessage(text + " (Cmd+Z: back)", 0);
        return text;
    }
    if (k.key.key != kKeyEscape) return std::nullopt;
    app.timeline.keySelection.clear();
    return "the keyframes let go" + app.escToSelectTool();
}

std::string markDialogKey(QuorApp& app, bool add) {
    if (add) {
        app.addMarker("Cmd+M");
        app.openMarkerDialog("Cmd+M");
        return "the mark's dialog";
    }
    return app.openMarkerDialog("Shift+M") ? "the mark's dialog" : "no mark at the playhead";
}

std::optional<std::string> dispatch(QuorApp& app, KeyContext& k) {
    const KeyEvent& e = k.key;
    const int key = e.key;
    const bool S = k.shift, C = k.control, O = k.option, M = k.cmd;
    if ((key == ',' || key == '.') && !C && !O && !M)
        return nudgeKey(k, (key == ',' ? -1 : 1) * (S ? 5 : 1));
    if (key == 'S' && k.plain) return toggleTrimNudges(k);
    if (key == 'E' && k.plain) return trimCutPointToPlayhead(k);
    if (key == 'V' && k.plain) return selectCutPoint(k);
    if (key == 'E' && ((O && !S && !M) || (S && !O && !M))) return selectCutPoint(k);
    if (key == 'U' && k.plain)
        return app.timeline.editPoint ? cycleCutPoint(k) : app.command("tool.slide", "U");
    if ((key == kKeyLeft || key == kKeyRight) && S && M && !C) return extendSelection(k, key == kKeyRight);
    if (key == 'U' && O && !S && !M) return app.notImplementedKey("Option+U", "the picture / sound side of the cut point");
    if (key == 'V' && S && !M) return clipsUnderPlayhead(k);
    if (key == 'Y' && k.plain) return app.command("tool.slip", "Y");
    if (key == 'Y' && (M || O) && !S && !C) return clipsBeforeOrFrom(k);
    if (key == 'D' && k.plain) return app.toggleClipsOn("D");
    if (key == 'M' && k.plain && !k.selection.empty()) return app.toggleClipsOn("M");
    if (isDelete(e) || ((key == 'L' || key == 'G') && M))
        if (std::optional<std::string> text = cadrellClipKey(k)) return text;
    if (isDelete(e) && !O && !M && app.timeline.rangeSelection) return deleteRange(k, key == kKeyDelete || S);
    if (isDelete(e) && !O && !M) return app.removeSelected(key == kKeyDelete || S);
    if (key == 'C' && M && !O) return app.copySelection(false, false, "Cmd+C");
    if (key == 'X' && M && !O) return S ? app.copySelection(true, true, "Shift+Cmd+X") : app.copySelection(true, false, "Cmd+X");
    if (key == 'V' && M && !O)
        return app.pasteClipboard(S, app.playhead, {}, S ? "Shift+Cmd+V" : "Cmd+V");
    if (key == 'C' && O && M && !S && !C) return app.copySettings("Option+Cmd+C");
    if (key == 'V' && O && M && !S && !C) return app.openPasteSettings("Option+Cmd+V");
    if (key == 'V' && O && !M)
        return app.notImplementedKey("Option+V", "a copied clip's attributes pasted (Paste Settings: Option-Cmd-V)");
    if (key == 'L' && O && M) return pairOrUnpair(k);
    if (key == 'K' && M)
        if (std::optional<std::string> text = cadrellCutKey(k)) return text;
    if (key == 'B' && O && S && M && !C) return app.cutAtBeats(false, "Option+Shift+Cmd+B");
    if (key == 'M' && O && M && !S && !C) return notInWindow("Make Auto Cadrell");
    if (key == 'B' && O && M && !S && !C) return app.cutAtBeats(true, "Option+Cmd+B");
    if (key == 'E' && M && !S && !O && !C) return app.cutAllAtPlayhead("Cmd+E");
    if (key == 'B' && M && !S && !O && !C) {
        if (std::optional<std::string> text = cadrellForceCutKey(k)) return text;
        return cutAtPlayhead(k);
    }
    if (key == '\\' && M && !S && !O) return cutAtPlayhead(k);
    if ((key == '[' || key == ']') && S && !O) return trimToPlayhead(k, key == ']');
    if (isUpDown(e) && O && !S && !M) return moveToNextTrack(k, key == kKeyUp ? -1 : 1);
    if (isSemicolon(e) && S && !C && !O && !M) return keyframeKey(k, key == '\'');
    if (isSemicolon(e) && O && M && !S && !C) return gapKey(k, key == '\'');
    if (isSemicolon(e) && k.plain) return clipEdgeKey(k, key == '\'');
    if (isUpDown(e) && S && !O && !M) return markKey(k, key == kKeyDown);
    if (key == '/' && !M && !C) return playAroundKey(k);
    if (key == '/' && O && M) return playToOutKey(k);
    if (key == ' ' && O != S && !M) return playAroundMarkKey(k, O);
    if ((key == 'K' || key == 'L') && O && !M) return playStartKey(k, key == 'L');
    if ((key == 'J' || key == 'L' || key == 'K') && S && !O && !M) return fastSlowKey(k);
    if (functionKey(e) && O && !S)
        return app.toggleTrackSwitch(functionKey(e), false, M ? "Option+Cmd+F" : "Option+F");
    if ((digitKey(e) || functionKey(e)) && O && S && !M)
        return app.toggleTrackSwitch(digitKey(e) ? digitKey(e) : functionKey(e), true,
                                     digitKey(e) ? "Option+Shift+number" : "Option+Shift+F");
    if (isUpDown(e) && M && (S || O) && !(S && O)) return moveDestination(k, key == kKeyUp);
    if (e.plusMinus() != 0 && O && (S || M)) return clipVolumeKey(k, e.plusMinus() * (M ? 1.0 : 3.0));
    if (key == 'M' && S && !O && !M) return markDialogKey(app, false);
    if (key == 'M' && M && !S && !O) return markDialogKey(app, true);
    if (key == 'P' && k.plain) return app.command("tool.position", "P");
    if ((key == ',' || key == '.') && O && !M)
        return app.notImplementedKey("Option+, / .", "moving the sound inside its clip");
    if (key == 'S' && S && !O && !C && !M) return app.command("view.audioskim", "Shift+S");
    if ((key == 'J' || key == 'L') && M && !S && !O) return app.notImplementedKey("Cmd+J / Cmd+L", "the quick trims");
    if (key == 'T' && ((M && !S && !O && !C) || (O && !S && !C && !M) || (S && !O && !C && !M)))
        return notInWindow("the default transition");
    if (digitKey(e) && M && !S && !O) return app.notImplementedKey("Cmd+1...9", "the panels' focus");
    return std::nullopt;
}

}  // namespace

std::optional<std::string> QuorApp::editingKey(const KeyEvent& key) {
    KeyContext k(*this, key);
    if (controls.pasteSettingsOpen) return pasteSettingsPanelKey(key);
    if (std::optional<std::string> text = selectedKeysKey(*this, k)) return text;
    return dispatch(*this, k);
}

void QuorApp::connectTimelineKeys() {
    views.editingKey = [this](const KeyEvent& key) { return editingKey(key); };
    views.isTimelineKey = [](const KeyEvent& key) { return timelineTakesKey(key); };
    views.notTimelineKeyText = [this](const KeyEvent& key) { return notTimelineKeyText(key); };
    views.selectAround = [this](bool after, bool destination, bool add, const std::string& why) {
        return selectAround(after, destination, add, why);
    };
    keyDispatch = [this](const KeyEvent& key, const std::string& why) { return pressKey(key, why); };
}

}  // namespace quor
