// A document window's regions and the choices of its frame.

#include "quor/window_frame.h"

#include <algorithm>

#include "dravkit/host.h"
#include "dravkit/log.h"
#include "quor/quor_app.h"

namespace quor {

bool libraryWholeHeight = false;
bool inspectorWholeHeight = false;

namespace {
constexpr double kPlainMessageShownSeconds = 4.0;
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

    const bool inspectorWhole = st.inspectorShown && inspectorWholeHeight;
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
