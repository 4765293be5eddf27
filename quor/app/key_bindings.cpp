// The application's key bindings. Rows are tried in order and the first that
// matches and acts wins, so rows that share a key are listed most specific
// first (Option+Cmd+A before Cmd+A, Z over the viewer before Z held, the clip
// view's arrows before the playhead's).

#include "quor/app/key_bindings.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "dravkit/host.h"
#include "dravkit/log.h"
#include "quor/app/quor_app.h"
#include "quor/document/timecode.h"
#include "quor/app/window_commands.h"

namespace quor {

namespace {

using dravkit::ui::KeyEvent;
using namespace dravkit::ui;

constexpr std::uint32_t kShift = kModShift, kCtrl = kModControl, kOpt = kModOption, kCmd = kModCmd;
constexpr std::uint32_t kLocks = kModCapsLock | kModNumLock;
constexpr std::uint32_t kAnyMods = kShift | kCtrl | kOpt | kCmd;
constexpr int kSpace = 32, kEsc = 256, kRight = 262, kLeft = 263, kDown = 264, kUp = 265, kHome = 268, kEnd = 269;
constexpr int kF9 = 298, kF10 = 299, kF11 = 300, kF12 = 301;

bool matches(const KeyEvent& k, std::int32_t key, std::uint32_t mods, std::uint32_t ignored) {
    return k.key == key && (k.modifiers & ~(ignored | kLocks)) == mods;
}

std::uint32_t mods(const KeyEvent& k) { return k.modifiers & kAnyMods; }

// One second of the sequence in frames, at least 1.
std::int64_t secondFrames(const QuorApp& app) {
    const auto& r = app.document.live.rate;
    const double fps = r.den > 0 ? static_cast<double>(r.num) / static_cast<double>(r.den) : 25.0;
    return std::max<std::int64_t>(1, std::llround(fps));
}

int currentViewer(const QuorApp& app) {
    const ClipViewState& cv = app.controls.clipView;
    return cv.shown && !cv.source.empty() ? 1 : 0;
}

bool overViewer(const QuorApp& app) { return app.views.pointerOverViewer && app.views.pointerOverViewer(); }

bool clipViewShowsClip(const QuorApp& app) {
    return app.controls.clipView.shown && !app.controls.clipView.source.empty();
}

using Action = std::optional<std::string> (*)(QuorApp& app, const KeyEvent& key);

std::optional<std::string> markOrToggle(QuorApp& app, const KeyEvent&) {
    return app.command(app.timeline.selection.empty() ? "mark" : "clip.toggle", "M");
}

std::optional<std::string> selectAroundKey(QuorApp& app, const KeyEvent& k) {
    if (!app.views.selectAround) return notInWindow("the timeline");
    const bool after = k.key == ']';
    return app.views.selectAround(after, false, false, after ? "]" : "[");
}

std::string viewerZoomTo(QuorApp& app, double zoom, float x, float y, const char* label) {
    if (!app.views.viewerZoom) return notInWindow("the viewer");
    return app.views.viewerZoom(currentViewer(app), zoom, x, y, label);
}

std::optional<std::string> zOverViewer(QuorApp& app, const KeyEvent&) {
    if (!overViewer(app)) return std::nullopt;
    return viewerZoomTo(app, 0, -1, -1, "Z over the viewer");
}

std::optional<std::string> viewerOneToOne(QuorApp& app, const KeyEvent&) {
    const bool over = overViewer(app);
    return viewerZoomTo(app, 1, over ? app.controls.pointerX : -1, over ? app.controls.pointerY : -1,
                        "Option+Shift+Z");
}

std::optional<std::string> zHeld(QuorApp& app, const KeyEvent&) {
    WindowControls& c = app.controls;
    if (!c.zHeld) c.zoomCounterAtZ = app.views.zoomCounter ? app.views.zoomCounter() : 0;
    c.zHeld = true;
    return std::string("Z held: drag up or down on the timeline to zoom (a click: a step in, Option: out)");
}

std::optional<std::string> sourceEditKey(QuorApp& app, const KeyEvent& k) {
    const bool shift = k.modifiers & kShift;
    int kind = -1;
    std::string label;
    if (k.key == kF9) kind = 0, label = "F9";
    else if (k.key >= kF10 && k.key <= kF12) {
        kind = (k.key - kF10) + (shift ? 4 : 1);
        label = std::string(shift ? "Shift+" : "") + "F" + std::to_string(k.key - 289);
    }
    if (kind < 0) return std::nullopt;
    return app.views.sourceEdit ? app.views.sourceEdit(kind, label) : notInWindow("the clip view");
}

std::optional<std::string> tileMark(QuorApp& app, const KeyEvent& k) {
    if (!app.views.tileMarkKey) return std::nullopt;
    const char* label = k.key == 'I' ? "I over its tile" : k.key == 'O' ? "O over its tile" : "Option+X over its tile";
    std::optional<std::string> text = app.views.tileMarkKey(k.key, label);
    if (text) app.showMessage(*text, 0);
    return text;
}

std::string clipViewMark(QuorApp& app, bool in, bool clear, const char* label) {
    return app.views.clipViewMark ? app.views.clipViewMark(in, clear, label) : notInWindow("the clip view");
}

std::optional<std::string> setMark(QuorApp& app, const KeyEvent& k) {
    return clipViewMark(app, k.key == 'I', false, k.key == 'I' ? "I" : "O");
}

std::optional<std::string> goToMark(QuorApp& app, const KeyEvent& k) {
    if (!app.views.goToMark) return notInWindow("the clip view");
    return app.views.goToMark(k.key == 'I');
}

std::optional<std::string> clearMark(QuorApp& app, const KeyEvent& k) {
    if (k.key == 'I') return clipViewMark(app, true, true, "Option+I");
    if (k.key == 'O') return clipViewMark(app, false, true, "Option+O");
    clipViewMark(app, true, true, "Option+X");
    return clipViewMark(app, false, true, "Option+X");
}

std::optional<std::string> viewerSwitch(QuorApp& app, const KeyEvent&) { return switchViewer(app, "Q", "Q"); }

std::optional<std::string> destinationKey(QuorApp& app, const KeyEvent& k) {
    if (k.key < '1' || k.key > '8') return std::nullopt;
    const bool picture = !(k.modifiers & kCmd);
    const int n = k.key - '0';
    const std::string label = std::string(picture ? "Option+" : "Option+Cmd+") + std::to_string(n);
    if (!app.views.setDestinationTrack) return notInWindow("the clip view");
    return app.views.setDestinationTrack(picture, n, label);
}

std::optional<std::string> clipViewArrow(QuorApp& app, const KeyEvent& k) {
    if (!clipViewShowsClip(app)) return std::nullopt;
    ClipViewState& cv = app.controls.clipView;
    if (cv.playing) stopPlay(app, "an arrow");
    const std::int64_t step = (k.modifiers & kShift) ? secondFrames(app) : 1;
    std::int64_t to = cv.playhead;
    if (k.key == kLeft) to -= step;
    else if (k.key == kRight) to += step;
    else if (k.key == kHome) to = 0;
    else to = cv.length - 1;
    cv.playhead = std::clamp<std::int64_t>(to, 0, std::max<std::int64_t>(0, cv.length - 1));
    return "source playhead " + formatTimecode(cv.playhead, app.document.live.rate);
}

std::optional<std::string> filePanelKey(QuorApp& app, const KeyEvent& k) {
    const int number = k.key == 'O' ? 1 : (k.modifiers & kShift) ? 3 : 2;
    const std::string refused = app.filePanel(number, "");
    if (!refused.empty()) return refused;
    return std::string(number == 1 ? "Open" : number == 2 ? "Save" : "Save As");
}

std::optional<std::string> undoRedo(QuorApp& app, const KeyEvent& k) {
    const bool redo = k.modifiers & kShift;
    const std::string label = redo ? app.document.lastRedoLabel() : app.document.lastStepLabel();
    const bool has = redo ? !app.document.redoSteps.empty() : !app.document.undoSteps.empty();
    const char* word = redo ? "redo " : "undo ";
    if (has) {
        if (dravkit::callHook(redo ? "redo" : "undo")) return word + label + " (the document's undo manager)";
        if (redo ? app.redo("Cmd+Shift+Z") : app.undo("Cmd+Z")) return word + label;
    }
    return std::string(redo ? "nothing to redo" : "nothing to undo");
}

std::optional<std::string> zoomKey(QuorApp& app, const KeyEvent& k) {
    const int dir = zoomDirection(k);
    if (dir == 0) return std::nullopt;
    if (!app.views.zoomAbout) return notInWindow("the timeline");
    app.views.zoomAbout(dir > 0 ? 2.0 / 3.0 : 1.5, app.playhead);
    return (dir > 0 ? "zoom in: " : "zoom out: ") + viewText(app);
}

std::optional<std::string> zoomToFitKey(QuorApp& app, const KeyEvent&) {
    if (!app.views.zoomToFit) return notInWindow("the timeline");
    app.views.zoomToFit();
    return "zoom to fit: " + viewText(app);
}

std::optional<std::string> fitOrBackKey(QuorApp& app, const KeyEvent&) {
    if (!app.views.fitOrBack) return notInWindow("the timeline");
    app.views.fitOrBack();
    return "fit / back: " + viewText(app);
}

void selectAllItems(QuorApp& app, bool all) {
    if (all)
        app.timeline.selectAll(app.document.live);
    else
        app.timeline.clearSelection();
}

std::optional<std::string> selectAllKey(QuorApp& app, const KeyEvent& k) {
    const bool all = !(k.modifiers & kShift);
    const char* label = all ? "Cmd+A" : "Cmd+Shift+A";
    if (app.frame.libraryHasKeys && app.views.librarySelectAll) return app.views.librarySelectAll(all, label);
    selectAllItems(app, all);
    return selectionText(app);
}

std::optional<std::string> escKey(QuorApp& app, const KeyEvent&) {
    selectAllItems(app, false);
    if (app.controls.clipView.shown) backToSequence(app, "Esc");
    const std::string selection = selectionText(app);
    return selection + app.escToSelectTool();
}

std::optional<std::string> editPointKey(QuorApp& app, const KeyEvent& k) {
    const std::vector<std::int64_t> points = app.timeline.editPoints(app.document.live, &app.cadrellItems);
    const std::int64_t at = app.playhead;
    if (k.key == kUp) {
        auto it = std::lower_bound(points.begin(), points.end(), at);
        if (it != points.begin()) app.setPlayhead(*std::prev(it));
    } else {
        auto it = std::upper_bound(points.begin(), points.end(), at);
        if (it != points.end()) app.setPlayhead(*it);
    }
    return playheadText(app) + dravkit::formatString(" (%zu edit points)", points.size());
}

std::optional<std::string> playheadArrow(QuorApp& app, const KeyEvent& k) {
    const std::int64_t step = (k.modifiers & kShift) ? secondFrames(app) : 1;
    app.setPlayhead(app.playhead + (k.key == kLeft ? -step : step));
    return playheadText(app);
}

std::optional<std::string> neighbourKey(QuorApp& app, const KeyEvent& k) {
    const char* name = k.key == kLeft ? "Left" : k.key == kRight ? "Right" : k.key == kUp ? "Up" : "Down";
    const std::string label = std::string((k.modifiers & kOpt) ? "Option+" : "") + "Cmd+" + name;
    if (!app.views.selectNeighbour) return notInWindow("the timeline");
    const int across = k.key == kLeft ? -1 : k.key == kRight ? 1 : 0;
    const int down = k.key == kUp ? -1 : k.key == kDown ? 1 : 0;
    const std::string before = app.timeline.anchorItem;
    if (app.views.selectNeighbour(across, down) && app.timeline.anchorItem != before) {
        if (const auto* item = app.document.live.findItem(app.timeline.anchorItem)) app.setPlayhead(item->start);
        const std::string text = app.timeline.anchorItem + ", " + playheadText(app);
        dravkit::logMessage("select", "%s: %s", label.c_str(), text.c_str());
        return text;
    }
    const char* word = across < 0 ? "before" : across > 0 ? "after" : down < 0 ? "above" : "below";
    dravkit::logMessage("select", "%s: no item %s%s", label.c_str(), word,
                        before.empty() ? "" : (" " + before).c_str());
    return selectionText(app);
}

std::optional<std::string> spaceOverViewer(QuorApp& app, const KeyEvent& k) {
    WindowControls& c = app.controls;
    if (k.repeat || c.replayingSpace || !overViewer(app) || !app.views.viewerZoomedIn || !app.views.viewerZoomedIn())
        return std::nullopt;
    c.spaceHeld = true;
    c.spaceDragged = false;
    return std::string("Space held over the zoomed viewer: a drag moves the picture (let go without one: play)");
}

std::optional<std::string> spaceKey(QuorApp& app, const KeyEvent&) {
    ClipViewState& cv = app.controls.clipView;
    if (clipViewShowsClip(app)) {
        if (cv.playing) {
            stopPlay(app, "space");
            return "stop: " + clipViewText(app);
        }
        if (!app.views.play) return notInWindow("the player");
        if (app.views.clipViewFromLibrary) app.views.clipViewFromLibrary("Space on the library's selection");
        startPlay(app, 1, "space");
        return "play: clip " + cv.source + " from " + formatTimecode(cv.playhead, app.document.live.rate);
    }
    if (isPlaying(app)) {
        stopPlay(app, "space");
        return "stop: " + playheadText(app);
    }
    if (!app.views.play) return notInWindow("the player");
    startPlay(app, 1, "space");
    return "play: " + playheadText(app);
}

std::optional<std::string> kKey(QuorApp& app, const KeyEvent&) {
    WindowControls& c = app.controls;
    stopPlay(app, "K");
    if (clipViewShowsClip(app)) return "stop: " + clipViewText(app);
    if (c.liveTrimRunning) {
        if (app.views.dragByKeys) app.views.dragByKeys(app.playhead - c.liveTrimFrom);
        // A refused draft makes no step: the answer says so, as the gesture's end logs it.
        const auto& g = app.timeline.gesture;
        const std::string refusal = g && g->byKeys ? g->refusal : std::string();
        const std::string kind = g ? gestureKindName(g->kind) : "";
        if (app.views.finishKeyGesture) app.views.finishKeyGesture();
        c.liveTrimRunning = false;
        if (!refusal.empty()) return kind + " not made: " + refusal;
        return "live trim made: " + playheadText(app);
    }
    return "stop: " + playheadText(app);
}

std::optional<std::string> liveTrimStart(QuorApp& app, const KeyEvent& k) {
    WindowControls& c = app.controls;
    if (c.tool != kToolLive || c.liveTrimRunning) return std::nullopt;
    if (!app.views.startLiveTrim || !app.views.startLiveTrim(k.key == 'J' ? "J" : "L"))
        return std::string("no cut point to trim");
    c.liveTrimRunning = true;
    c.liveTrimFrom = app.playhead;
    return std::nullopt;  // the key goes on to play
}

std::optional<std::string> shuttleKey(QuorApp& app, const KeyEvent& k) {
    if (!app.views.play) return notInWindow("the player");
    double speed = k.key == 'L' ? 1 : -1;
    const double now = isPlaying(app) ? app.controls.speed : 0;
    if (now * speed > 0) speed = std::clamp(now * 2, -4.0, 4.0);
    startPlay(app, speed, k.key == 'L' ? "L" : "J");
    return dravkit::formatString("play %+.0fx: ", speed) +
           (clipViewShowsClip(app) ? clipViewText(app) : playheadText(app));
}

std::optional<std::string> loopKey(QuorApp& app, const KeyEvent&) {
    WindowControls& c = app.controls;
    c.loop = !c.loop;
    if (app.views.setLoop) {
        const auto& r = app.document.live.rate;
        const double fps = r.den > 0 ? static_cast<double>(r.num) / static_cast<double>(r.den) : 25.0;
        app.views.setLoop(c.loop, static_cast<double>(app.document.live.endFrame()) / fps);
    }
    return std::string(c.loop ? "loop on" : "loop off");
}

std::optional<std::string> homeEnd(QuorApp& app, const KeyEvent& k) {
    app.setPlayhead(k.key == kHome ? 0 : app.document.live.endFrame());
    return playheadText(app);
}

std::optional<std::string> clipSettingsKey(QuorApp& app, const KeyEvent& k) {
    return k.key == 'C' ? app.copySettings("Option+Cmd+C") : app.openPasteSettings("Option+Cmd+V");
}

// A binding that acts directly. Key 0 matches any key (the action tests it).
struct ActionBinding {
    std::int32_t key;
    std::uint32_t modifiers;
    std::uint32_t ignored;
    Action act;
};

const std::vector<ActionBinding>& actionBindings() {
    static const std::vector<ActionBinding> rows = {
        {'C', kOpt | kCmd, 0, &clipSettingsKey},
        {'V', kOpt | kCmd, 0, &clipSettingsKey},
        {'M', 0, 0, &markOrToggle},
        {'[', 0, 0, &selectAroundKey},
        {'[', kOpt, 0, &selectAroundKey},
        {']', 0, 0, &selectAroundKey},
        {']', kOpt, 0, &selectAroundKey},
        {'Z', 0, 0, &zOverViewer},
        {'Z', kOpt | kShift, kCtrl, &viewerOneToOne},
        {'Z', 0, 0, &zHeld},
        {kF9, 0, kShift | kCtrl, &sourceEditKey},
        {kF10, 0, kShift | kCtrl, &sourceEditKey},
        {kF11, 0, kShift | kCtrl, &sourceEditKey},
        {kF12, 0, kShift | kCtrl, &sourceEditKey},
        {'I', 0, 0, &tileMark},
        {'O', 0, 0, &tileMark},
        {'X', kOpt, kCtrl, &tileMark},
        {'I', 0, 0, &setMark},
        {'O', 0, 0, &setMark},
        {'I', kShift, kCtrl, &goToMark},
        {'O', kShift, kCtrl, &goToMark},
        {'I', kOpt, kCtrl, &clearMark},
        {'O', kOpt, kCtrl, &clearMark},
        {'X', kOpt, kCtrl, &clearMark},
        {'Q', 0, 0, &viewerSwitch},
        {0, kOpt, kCtrl, &destinationKey},
        {0, kOpt | kCmd, kCtrl, &destinationKey},
        {kLeft, 0, kShift | kCtrl, &clipViewArrow},
        {kRight, 0, kShift | kCtrl, &clipViewArrow},
        {kHome, 0, kShift | kCtrl, &clipViewArrow},
        {kEnd, 0, kShift | kCtrl, &clipViewArrow},
        {'O', kCmd, kOpt | kCtrl, &filePanelKey},
        {'S', kCmd, kOpt | kCtrl, &filePanelKey},
        {'S', kCmd | kShift, kOpt | kCtrl, &filePanelKey},
        {'Z', kCmd, kOpt | kCtrl, &undoRedo},
        {'Z', kCmd | kShift, kOpt | kCtrl, &undoRedo},
        {0, kCmd, kShift | kOpt, &zoomKey},
        {'0', kCmd, kShift | kOpt | kCtrl, &zoomToFitKey},
        {'Z', kShift, kOpt | kCtrl, &fitOrBackKey},
        {'A', kCmd, kCtrl, &selectAllKey},
        {'A', kCmd | kShift, kCtrl, &selectAllKey},
        {kEsc, 0, kAnyMods, &escKey},
        {kUp, 0, kShift | kOpt | kCtrl, &editPointKey},
        {kDown, 0, kShift | kOpt | kCtrl, &editPointKey},
        {kLeft, 0, kShift | kOpt | kCtrl, &playheadArrow},
        {kRight, 0, kShift | kOpt | kCtrl, &playheadArrow},
        {kLeft, kCmd, kShift | kOpt | kCtrl, &neighbourKey},
        {kRight, kCmd, kShift | kOpt | kCtrl, &neighbourKey},
        {kUp, kCmd, kShift | kOpt | kCtrl, &neighbourKey},
        {kDown, kCmd, kShift | kOpt | kCtrl, &neighbourKey},
        {kSpace, 0, kCtrl, &spaceOverViewer},
        {kSpace, 0, kShift | kOpt | kCtrl, &spaceKey},
        {'K', 0, kShift | kOpt | kCtrl, &kKey},
        {'J', 0, kShift | kOpt | kCtrl, &liveTrimStart},
        {'L', 0, kShift | kOpt | kCtrl, &liveTrimStart},
        {'J', 0, kShift | kOpt | kCtrl, &shuttleKey},
        {'L', 0, kShift | kOpt | kCtrl, &shuttleKey},
        {'/', kCmd, kShift | kOpt | kCtrl, &loopKey},
        {kHome, 0, kAnyMods, &homeEnd},
        {kEnd, 0, kAnyMods, &homeEnd},
    };
    return rows;
}

bool zoomRow(const KeyEvent& k) { return zoomDirection(k) != 0; }

}  // namespace

const std::vector<CommandBinding>& commandBindings() {
    static const std::vector<CommandBinding> rows = {
        {'M', kCmd | kShift, kCtrl, "export.movie", "Cmd+Shift+M"},
        {'M', kOpt | kShift | kCmd, kCtrl, "export.selected", "Option+Shift+Cmd+M"},
        {'N', kOpt | kCmd, 0, "track.add.above", "Option+Cmd+N"},
        {'N', kOpt | kShift | kCmd, 0, "track.add.below", "Option+Shift+Cmd+N"},
        {'A', kOpt | kCmd, 0, "track.select", "Option+Cmd+A"},
        {kUp, kOpt | kShift | kCmd, 0, "track.up", "Option+Shift+Cmd+Up"},
        {kDown, kOpt | kShift | kCmd, 0, "track.down", "Option+Shift+Cmd+Down"},
        {'G', kOpt | kCmd, 0, "track.closeGaps", "Option+Cmd+G"},
        {'G', kOpt | kShift | kCmd, 0, "timeline.closeGaps", "Option+Shift+Cmd+G"},
        {'N', kShift | kCmd, 0, "timeline.new", "Shift+Cmd+N"},
        {'E', kShift | kCmd, 0, "clip.extractStill", "Shift+Cmd+E"},
        {'T', kCmd | kShift, 0, "subtitle.add", "Cmd+Shift+T"},
        {'W', kCmd | kShift, 0, "view.scope", "Cmd+Shift+W"},
        {'A', 0, 0, "tool.select", "A"},
        {'T', 0, 0, "tool.trim", "T"},
        {'W', 0, 0, "tool.live", "W"},
        {'B', 0, 0, "tool.cut", "B"},
        {'R', 0, 0, "tool.range", "R"},
        {'H', 0, 0, "tool.hand", "H"},
        {'N', 0, 0, "magnet", "N"},
        {'D', kCmd, 0, "clip.duration", "Cmd+D"},
        {'D', kCtrl, 0, "clip.duration", "Control+D"},
        {'M', kCtrl, 0, "clip.mute", "Control+M"},
        {'R', kCtrl | kOpt, 0, "retime.custom", "Control+Option+R"},
        {'N', kShift, 0, "retime.normal", "Shift+N"},
        {'H', kShift, 0, "retime.hold", "Shift+H"},
        {'B', kShift, 0, "retime.blade", "Shift+B"},
        {'B', kOpt | kCmd, 0, "beats.cut.downbeats", "Option+Cmd+B"},
        {'B', kOpt | kShift | kCmd, 0, "beats.cut.beats", "Option+Shift+Cmd+B"},
        {'S', kCtrl | kShift, 0, "clip.detachAudio", "Control+Shift+S"},
        {'L', kCmd | kShift, kOpt | kCtrl, "pairs", "Cmd+Shift+L"},
        {'G', 0, 0, "tag", "G"},
        {'M', kOpt, kShift | kCtrl, "mark.delete", "Option+M"},
        {'I', kOpt | kCmd, kCtrl, "view.inspector", "Option+Cmd+I"},
        {'I', kCmd, kCtrl, "import", "Cmd+I"},
        {'I', kShift | kOpt | kCmd, kCtrl, "view.inspector-tall", "Shift+Option+Cmd+I"},
        {'P', kShift | kOpt | kCmd, kCtrl, "view.library-tall", "Shift+Option+Cmd+P"},
        {'P', kCmd, kOpt | kCtrl, "library", "Cmd+P"},
        {',', kOpt | kCmd, kCtrl, "movie.settings", "Option+Cmd+,"},
    };
    return rows;
}

int zoomDirection(const KeyEvent& k) {
    if (k.key == 334) return 1;
    if (k.key == 333) return -1;
    if (k.character == '+' || k.character == '=') return 1;
    if (k.character == '-') return -1;
    if (k.character == 0 && k.key == '=') return 1;
    if (k.character == 0 && k.key == '-') return -1;
    return 0;
}

std::optional<CommandBinding> commandBindingFor(const KeyEvent& key) {
    for (const CommandBinding& row : commandBindings())
        if (matches(key, row.key, row.modifiers, row.ignored)) return row;
    // Control+Cmd with a zoom key: the tracks' height.
    if (zoomRow(key) && (mods(key) & ~(kShift | kOpt)) == (kCtrl | kCmd))
        return CommandBinding{key.key, kCtrl | kCmd, kShift | kOpt, zoomDirection(key) > 0 ? "vzoom.in" : "vzoom.out",
                              "Control+Cmd+= / -"};
    return std::nullopt;
}

std::string runKeyBinding(QuorApp& app, const KeyEvent& key) {
    if (const std::optional<CommandBinding> row = commandBindingFor(key)) return app.command(row->command, row->label);
    for (const ActionBinding& row : actionBindings()) {
        const bool keyMatches = row.key == 0 ? (key.modifiers & ~(row.ignored | kLocks)) == row.modifiers
                                             : matches(key, row.key, row.modifiers, row.ignored);
        if (!keyMatches) continue;
        if (std::optional<std::string> text = row.act(app, key)) return *text;
    }
    return {};
}

}  // namespace quor
