#pragma once
// The three sizes of a document window the user can drag: the library's
// width, the inspector's width and the timeline's height, with the dividers
// that change them.

#include <functional>
#include <string>

#include "dravkit/ui/rect.h"
#include "quor/app/cursor_kind.h"

namespace quor {

using dravkit::ui::Rect;

// The library's tile size; a tile width of 0 (list views) has no tiles.
struct TileSize {
    std::string name;
    float tile = 0;
    float gap = 0;
    bool hasTiles() const { return tile > 0; }
};

constexpr float kLibraryMargin = 27;
int columnsFitting(const TileSize& size, float width);
int columnsNearest(const TileSize& size, float width);
float widthOfColumns(const TileSize& size, int columns);
// "%d column%s of %.0f".
std::string columnsText(const TileSize& size, int columns);

// Process-wide preferences shared by every window.
extern float libraryWidthPref;
extern float inspectorWidthPref;
extern std::function<void(float)> keepLibraryWidth;
extern std::function<void(float)> keepInspectorWidth;
extern TileSize rememberedTileSize;

struct Divider {
    Rect zone;  // width 0: not shown
    float pressOffset = 0;
    float sizeAtPress = 0;
    bool doubleClickPress = false;
    bool dragging = false;
    bool lit = false;
};

// What the toolkit reports of a divider's widget this frame.
struct DividerInput {
    bool hovered = false;
    bool pressed = false;
    bool active = false;
    bool doubleClick = false;
    bool released = false;  // the button went up this frame (the widget still active)
    float x = 0, y = 0;     // the pointer
};

// A window's layout state.
struct LayoutState {
    bool libraryShown = true;
    bool inspectorShown = true;
    bool libraryShowsLibrary = true;  // else the effects browser's segment
    TileSize tiles;                   // the library's current tile size
    float timelineShare = 0;          // 0: the default 0.46
    std::function<void()> keepLayout;
    Divider library, inspector, timeline;
    std::string libraryColumnsText;
    std::string splitsText;
    bool layoutLogged = false;
    bool scripted = false;  // scripted options or scripted actions

    bool tilesMode() const { return libraryShowsLibrary && tiles.hasTiles(); }
};

struct LayoutWidths {
    float library = 0;
    float inspector = 0;
};

// The cursor a divider asks for: 0 none.
struct DividerCursor {
    int kind = 0;
    std::string text;
};

// Per-window layout maths and the dividers' input handling.
class Layout {
public:
    LayoutState state;

    LayoutWidths layoutWidths(float windowWidth) const;
    // The timeline's height (toolbar included) in `area`; handles the
    // divider's input. `width` is the divider line's width.
    float timelineDivider(const Rect& area, float width, const DividerInput& input);
    // Follows a change of tile size, then handles both vertical dividers.
    void widthDividers(const Rect& area, const DividerInput& library, const DividerInput& inspector);
    void placeDividers(const Rect& library, const Rect& inspector);
    std::string describeLibraryColumns(float libraryWidth) const;
    // The dividers' states ("the library's at rest, ..."); logged when they
    // change in a scripted run.
    std::string splitStates();
    std::string describeSplits() const;
    DividerCursor dividerCursor() const;
    bool dividerTarget(const std::string& text, float& x, float& y, std::string& why) const;
    // Follows the library's tile size (the first step of widthDividers).
    void followTileSize();

private:
    void widthDivider(bool isLibrary, const Rect& area, const DividerInput& in, const LayoutWidths& widths);
};

}  // namespace quor
