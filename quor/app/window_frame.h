#pragma once
// The regions of a document window and the choices its frame makes from what
// the panels report: the status bar's left text and the pointer's cursor.

#include <cstdint>
#include <string>

#include "dravkit/ui/rect.h"
#include "quor/app/cursor_kind.h"

namespace quor {

using dravkit::ui::Rect;

// The library's header switches this (the inspector's is its `tall`
// preference): the column then runs from the top bar to the bottom strip.
extern bool libraryWholeHeight;

constexpr float kTopBarAtLeast = 34;
constexpr float kBottomStrip = 22;
constexpr float kToolbarStrip = 34;

// A hidden panel's rectangle is {0, 0, 0, 0}.
struct WindowRegions {
    Rect topBar, bottom, library, inspector, timeline, toolbar, viewer;
};

// What the status bar's left text is chosen from, first to last.
struct StatusBarSources {
    bool dropHint = false;
    bool dropAccepted = false;
    std::string dropAcceptText, dropRefusalText;
    bool itemDragOutsideLanes = false;
    std::string timelineDragText;
    std::string statusLineHint, topBarHint, toolbarHoverText, inspectorHint, hoverHint;
};

struct StatusBarLeft {
    std::string text;
    bool elideAtEnd = false;  // the status line's own hint; others keep start and end
    bool failure = false;     // a status message of a kind other than 0 is shown
};

// What the panels reported this frame for the cursor.
struct CursorSources {
    bool dragging = false;  // library records, outside files or a browser entry
    bool dropHint = false;
    bool dropAccepted = false;
    std::string dropAcceptText, dropRefusalText;
    bool numberFieldScrub = false;  // held and dragged 3 pt, not cancelled
    bool numberFieldHovered = false;
    bool buttonHovered = false;
};

// The frame's members that carry over between frames.
struct FrameState {
    double frameTime = 0;
    float uiScale = 1;
    float windowWidth = 0, windowHeight = 0;
    Rect windowRect;
    int cursorKind = 0;
    std::string cursorText;
    int appliedCursor = 0;
    std::string cursorLine;
    bool tooltipsLogged = false;
    bool libraryHasKeys = false;
    std::string hoverHint;
    Rect feedbackBubble;  // width 0: none
    std::int64_t playhead = 0;  // frame of the open timeline
};

// How long the window's frames take to draw, in milliseconds.
struct DrawStats {
    double firstMs = 0;
    long long count = 0;
    double sumMs = 0, maxMs = 0;

    // Before the automation checks counted a frame, the time is the first
    // frame's; afterwards it goes into the statistics.
    void add(double ms, bool framesCounted);
    double meanMs() const { return count > 0 ? sumMs / double(count) : 0; }
};

struct Rgba {
    unsigned char r = 0, g = 0, b = 0, a = 255;
};

// The colours the frame draws with: the theme's, handed in by whoever holds
// the theme (its indexed colours 1, 2, 7, 8, 9 and 24, and two text colours).
struct FramePalette {
    Rgba ground;    // 1: the status bar
    Rgba line;      // 2: the status bar's top line, resting dividers
    Rgba text;      // 7
    Rgba label;     // 8: the version label, lit dividers
    Rgba dragging;  // 9: a divider being dragged
    Rgba error;     // 24: a failure's status message
    Rgba secondaryText{146, 151, 160, 255};
    Rgba dimText{92, 97, 106, 255};
    Rgba bannerText;  // the theme's text colour
};

// The memory banner's ground.
constexpr Rgba kMemoryBanner{150, 40, 30, 255};

// The product's name and version at the status bar's right end.
constexpr const char* kVersionLabel = "Cadrell Quor 27.0";

}  // namespace quor
