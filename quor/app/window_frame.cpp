// A document window's regions and the choices of its frame.

#include "quor/app/window_frame.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "dravkit/host.h"
#include "dravkit/log.h"
#include "dravkit/ui/menu.h"
#include "dravkit/ui/ui.h"
#include "quor/app/clock.h"
#include "quor/app/quor_app.h"
#include "quor/audio/app_playback.h"
#include "quor/export/deferred_panels.h"
#include "quor/inspector/feedback_bubble.h"
#include "quor/viewer/scope_viewer.h"
#include "quor/viewer/sequence_viewer.h"

namespace quor {

bool libraryWholeHeight = false;

namespace {
// Nothing pressed, turned or typed, and the pointer far outside the window.
void setInputAside(dravkit::ui::Input& input) {
    constexpr float kFarAway = -100000;
    input.leftPressed = input.leftReleased = input.leftDown = false;
    input.middlePressed = input.middleReleased = input.middleDown = false;
    input.rightPressed = input.rightReleased = input.rightDown = false;
    input.wheelX = input.wheelY = 0;
    input.keyEvents.clear();
    input.typedText.clear();
    input.pointerX = input.pointerY = input.pressX = input.pressY = kFarAway;
}

constexpr double kPlainMessageShownSeconds = 4.0;

// A panel's description, or what its room holds while the panel is not there.
std::string described(const std::function<std::string()>& slot, const char* missing) {
    return slot ? slot() : std::string(missing);
}
}

void QuorApp::drawWindow(float width, float height, float scale, double time) {
    const double started = nowSeconds();
    // The scripted actions write into the input record the panels read.
    runActions();
    beginFrame(width, height, scale, time);
    noteInputWindow();
    // A held window's panels get no input: the sheet alone takes it, last.
    const bool held = exportRunning();
    dravkit::ui::Input* input = ui ? ui->input : nullptr;
    dravkit::ui::Input aside;
    if (held && input) {
        aside = *input;
        setInputAside(*input);
    }
    if (held) controls.frameKeys.clear();
    timeline.thumbnailCache.beginFrame();
    if (!topBar.pendingTopBarCommand.empty()) {
        // Moved out first: the command may draw nothing but must run once.
        const std::string name = std::exchange(topBar.pendingTopBarCommand, {});
        const std::string label = std::exchange(topBar.pendingTopBarLabel, {});
        runTopBarCommand(name, label);
    }
    // The dividers take their input from the toolkit's widgets; without them
    // they stay at rest.
    regions = layoutWindow(width, height, kTopBarAtLeast, {}, {}, {});
    const std::string columns = layout.describeLibraryColumns(regions.library.w);
    if (columns != layout.state.libraryColumnsText) {
        layout.state.libraryColumnsText = columns;
        layout.state.layoutLogged = false;
    }
    followPlayback();
    const std::int64_t playheadAtStart = playhead;
    drawTopBar(regions.topBar);
    drawViewer(regions.viewer);
    frame.hoverHint.clear();
    const ToolbarFrame bar = toolbarFrame();
    drawToolbar(bar);
    {
        // A press on the open chooser belongs to it, not to the tracks under it.
        dravkit::ui::Input* input = ui ? ui->input : nullptr;
        const bool pressHeld = input && input->leftPressed &&
                               toolbar.chooserPopupRect(bar).contains(input->pointerX, input->pointerY);
        if (pressHeld) input->leftPressed = false;
        drawTimelinePanel();
        if (pressHeld) input->leftPressed = true;
    }
    rulerPlayback(*this, playheadAtStart);
    drawToolsChooser(bar);
    if (regions.inspector.w > 0) drawInspector(regions.inspector);
    // Over the panels: the scope a colour control's drag shows beside the picture.
    if (sequenceViewer && sequenceViewer->scopes && ui)
        sequenceViewer->scopes->drawWhileDragging(*ui, regions.library, regions.viewer);
    drawSplits();
    placeFeedbackBubble(regions.bottom);
    StatusBarSources sources;
    sources.hoverHint = frame.hoverHint;
    sources.toolbarHoverText = toolbar.statusHint;
    sources.topBarHint = topBar.topBarStatus;
    toolbar.drawTooltip(bar);
    drawStatusBar(regions.bottom, sources);
    drawFeedbackBubble(vg, frame.feedbackBubble);
    drawStartDialog(Rect{0, 0, width, height});
    drawRetimeDialog(Rect{0, 0, width, height});
    drawPasteSettings(Rect{0, 0, width, height});
    drawMarkerDialog({0, 0, width, height});
    drawTopBarTooltip();
    drawPopupMenu();
    if (held) {
        if (input) *input = aside;
        drawExportSheet(Rect{0, 0, width, height});
        if (input) {
            input->keyEvents.clear();
            input->typedText.clear();
        }
        controls.frameKeys.clear();
    }
    chooseCursor({});
    logLayout(regions, readyLastFrame);
    updateTitle();
    closeUnseenTyping();
    runFrameKeys();
    drawStats.add((nowSeconds() - started) * 1000.0, framesChecked > 0);
    updateSettled();
    readyLastFrame = docwin.ready;
}

void QuorApp::runAfterFrame() {
    // What the panels queued while drawing; an action may queue more for
    // the next frame.
    std::vector<std::function<void()>> actions;
    actions.swap(deferredActions);
    for (auto& action : actions) action();
    // A system file panel runs its own loop: never inside a frame's drawing.
    openDeferredPanel(*this);
}

void QuorApp::drawPopupMenu() {
    if (!ui || !menus.window || !menus.window->isOpen) return;
    dravkit::ui::PopupMenu& popup = *menus.window;
    // Over everything else: the menu takes the frame's presses first.
    if (ui->input) {
        const int id = popup.handleInput(*ui, *ui->input);
        if (id > 0) {
            popup.isOpen = false;
            menuItemChosen(id);
            return;
        }
    }
    if (!popup.isOpen) return;
    popup.layout(*ui);
    popup.draw(*ui);
}

void QuorApp::beginFrame(float width, float height, float scale, double time) {
    frame.frameTime = time;
    frame.uiScale = scale;
    frame.windowWidth = width;
    frame.windowHeight = height;
    frame.windowRect = Rect{0, 0, width, height};
    frame.cursorKind = 0;
    frame.cursorText.clear();
}

WindowRegions QuorApp::layoutWindow(float width, float height, float topBarAsked, const DividerInput& libraryInput,
                                    const DividerInput& inspectorInput, const DividerInput& timelineInput) {
    const LayoutState& st = layout.state;
    WindowRegions r;
    Rect rest{0, 0, width, height};
    r.topBar = rest.takeTop(std::max(topBarAsked, kTopBarAtLeast));
    r.bottom = rest.takeBottom(kBottomStrip);
    layout.widthDividers(rest, libraryInput, inspectorInput);
    const LayoutWidths widths = layout.layoutWidths(rest.w);

    const bool inspectorWhole = st.inspectorShown && inspectorPrefs().tall;
    const bool libraryWhole = st.libraryShown && libraryWholeHeight;
    if (inspectorWhole) r.inspector = rest.takeRight(widths.inspector);
    if (libraryWhole) r.library = rest.takeLeft(widths.library);

    const bool inspectorBeside = st.inspectorShown && !inspectorWhole;
    const float dividerWidth = rest.w - (inspectorBeside ? widths.inspector : 0);
    const float timelineHeight = layout.timelineDivider(rest, dividerWidth, timelineInput);
    r.timeline = rest.takeBottom(timelineHeight - kToolbarStrip);
    if (inspectorBeside) r.inspector = rest.takeRight(widths.inspector);
    r.toolbar = rest.takeBottom(kToolbarStrip);
    if (st.libraryShown && !libraryWhole) r.library = rest.takeLeft(widths.library);
    r.viewer = rest;
    layout.placeDividers(r.library, r.inspector);
    return r;
}

void DrawStats::add(double ms, bool framesCounted) {
    if (!framesCounted) {
        firstMs = ms;
        return;
    }
    ++count;
    sumMs += ms;
    maxMs = std::max(maxMs, ms);
}

void QuorApp::followPlayback() {
    if (!slotOn(services.audioPlaying) || slotOn(services.clipViewPlaying) || slotOn(services.audioSeekPending) ||
        !services.audioPositionAt)
        return;
    const double refresh = std::max(dravkit::displayRefreshRate(), 30.0);
    const double t = services.audioPositionAt(now() + 1.0 / refresh);
    const Sequence& seq = document.live;
    const double fps = seq.rate.den > 0 ? double(seq.rate.num) / double(seq.rate.den) : 25.0;
    frame.playhead = std::clamp<std::int64_t>(std::llround(t * fps), 0, seq.endFrame());
    playhead = frame.playhead;
    if (services.revealFrame) services.revealFrame(frame.playhead);
}

StatusBarLeft QuorApp::statusBarLeft(const StatusBarSources& s) const {
    StatusBarLeft left;
    const bool messageShown =
        !status.text.empty() && (status.kind != 0 || now() - status.shownAt < kPlainMessageShownSeconds);
    left.failure = messageShown && status.kind != 0;
    if (s.dropHint) {
        left.text = s.dropAccepted ? s.dropAcceptText : s.dropRefusalText;
    } else if (s.itemDragOutsideLanes) {
        left.text = s.timelineDragText;
    } else if (!s.statusLineHint.empty()) {
        left.text = s.statusLineHint;
        left.elideAtEnd = true;
    } else if (!s.topBarHint.empty()) {
        left.text = s.topBarHint;
    } else if (!s.toolbarHoverText.empty()) {
        left.text = s.toolbarHoverText;
    } else if (!s.inspectorHint.empty()) {
        left.text = s.inspectorHint;
    } else if (!s.hoverHint.empty()) {
        left.text = s.hoverHint;
    } else if (!s.timelineDragText.empty()) {
        left.text = s.timelineDragText;
    } else if (messageShown) {
        left.text = status.text;
    } else if (memory.dormant) {
        left.text = "Not loaded yet: its media load when the window is in front";
    } else if (!document.filePath.empty()) {
        left.text = document.filePath;
        if (!options.snapshot.dir.empty()) left.text = left.text.substr(left.text.find_last_of('/') + 1);
    } else if (!document.sourcePath.empty()) {
        left.text = (document.importReport ? "untitled: imported from " : "untitled: migrated from ") + document.sourcePath;
    } else {
        left.text = "untitled";
    }
    return left;
}

float QuorApp::statusBarRight(const Rect& bar) const {
    return frame.feedbackBubble.w > 0 ? frame.feedbackBubble.x - 10 : bar.right() - 12;
}

void QuorApp::noteKeyboardOwner(bool press, bool popupOpen, bool libraryShowsLibrary, const Rect& library, float x,
                                float y) {
    if (!press || popupOpen) return;
    const bool has = libraryShowsLibrary && library.contains(x, y);
    if (has == frame.libraryHasKeys) return;
    frame.libraryHasKeys = has;
    dravkit::logMessage("library", "%s",
                        has ? "the library has the keys (a press in it): Select All selects its sources"
                            : "the timeline has the keys again (a press outside the library)");
}

void QuorApp::logLayout(const WindowRegions& r, bool ready) {
    LayoutState& st = layout.state;
    if (!st.layoutLogged && ready) {
        st.layoutLogged = true;
        const auto wholeHeight = [&](const Rect& column) {
            return dravkit::formatString(" y %.0f-%.0f (the window's whole height: the timeline x %.0f-%.0f)", column.y,
                                         column.bottom(), r.timeline.x, r.timeline.right());
        };
        std::string library = "library hidden";
        if (st.libraryShown) {
            const std::string whole = libraryWholeHeight ? wholeHeight(r.library) : std::string();
            if (!st.libraryShowsLibrary)
                library = dravkit::formatString("library column x %.0f-%.0f%s: the %s", r.library.x, r.library.right(),
                                                whole.c_str(), askSlot(services.browserSegmentName).c_str());
            else {
                const std::string columns = st.libraryColumnsText.empty() ? "" : " (" + st.libraryColumnsText + ")";
                library = dravkit::formatString("library x %.0f-%.0f%s%s", r.library.x, r.library.right(),
                                                columns.c_str(), whole.c_str());
            }
        }
        std::string inspector = "inspector hidden";
        if (st.inspectorShown) {
            const std::string whole =
                inspectorPrefs().tall ? dravkit::formatString(" (the window's whole height: the timeline x %.0f-%.0f)",
                                                             r.timeline.x, r.timeline.right())
                                     : std::string();
            inspector = dravkit::formatString("inspector x %.0f-%.0f y %.0f-%.0f%s", r.inspector.x, r.inspector.right(),
                                              r.inspector.y, r.inspector.bottom(), whole.c_str());
        }
        dravkit::logMessage("layout",
                            "window %.0fx%.0f pt; %s; toolbar x %.0f-%.0f y %.0f-%.0f (%s); %s; %s; top bar: %s; the "
                            "splits (a line, a grip): %s",
                            frame.windowWidth, frame.windowHeight, library.c_str(), r.toolbar.x, r.toolbar.right(),
                            r.toolbar.y, r.toolbar.bottom(), described(services.toolbarDescription, "no toolbar in this build").c_str(), inspector.c_str(),
                            described(services.timelineLayoutDescription, "no timeline panel in this build").c_str(),
                            described(services.topBarDescription, "no top bar in this build").c_str(),
                            layout.describeSplits().c_str());
    }
    if (!frame.tooltipsLogged) {
        frame.tooltipsLogged = true;
        dravkit::logMessage("tooltips",
                            "the toolbar's: %s; the top bar's: %s; the viewer's: viewer.playpause \"Play / Pause  Space\"",
                            askSlot(services.toolbarTooltips).c_str(), askSlot(services.topBarTooltips).c_str());
    }
}

void QuorApp::chooseCursor(const CursorSources& s) {
    int& kind = frame.cursorKind;
    std::string& text = frame.cursorText;
    if (s.dragging) {
        kind = kCursorDragCopy;
        text = "a drop";
    }
    if (s.dropHint) {
        kind = s.dropAccepted ? kCursorDragCopy : kCursorOperationNotAllowed;
        text = s.dropAccepted ? s.dropAcceptText : s.dropRefusalText;
    }
    const DividerCursor divider = layout.dividerCursor();
    if (divider.kind != 0) {
        kind = divider.kind;
        text = divider.text;
    }
    const bool unsetOrArrow = kind == 0 || kind == kCursorArrow;
    if (s.numberFieldScrub) {
        kind = kCursorResizeLeftRight;
        text = "a number field's scrub";
    } else if (s.numberFieldHovered && unsetOrArrow) {
        kind = kCursorResizeLeftRight;
        text = "a number field: drag it sideways to change it, click to type";
    }
    if (s.buttonHovered && (kind == 0 || kind == kCursorArrow)) {
        kind = kCursorPointingHand;
        text = text.empty() ? "a button" : "a button, " + text;
    }
    if (kind != frame.appliedCursor) {
        frame.appliedCursor = kind;
        dravkit::setCursor(kind);
    }
    std::string line = dravkit::cursorName(kind);
    if (!text.empty()) line += " (" + text + ")";
    if (line != frame.cursorLine && layout.state.scripted) {
        frame.cursorLine = line;
        dravkit::logMessage("cursor", "%s", line.c_str());
    }
}

}  // namespace quor
