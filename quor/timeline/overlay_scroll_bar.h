#pragma once
// The thin vertical scroll bar drawn over the right edge of a panel whose
// content is taller than its room (the inspector, the Motion Editor's
// panels). It lights while the content scrolls and fades afterwards, widens
// under the pointer, and is pressed and dragged in an 8-pt strip. The panel
// keeps its own scroll offset; the bar reads it and, while dragged, writes it.

#include <string>

#include "compat/nanovg/nanovg.h"
#include "dravkit/ui/rect.h"

namespace dravkit::ui {
class Ui;
}

namespace quor {

// The thumb in a room for a scroll range (content height minus room) and
// an offset, in points.
dravkit::ui::Rect scrollThumb(const dravkit::ui::Rect& room, float range, float offset);

struct ScrollBar {
    static constexpr float kStripWidth = 8;
    static constexpr float kShownAbove = 0.5f;  // range, points
    static constexpr float kLeastRoom = 56;
    static constexpr double kLitSeconds = 0.8;
    static constexpr double kFadeSeconds = 0.35;

    float lastOffset = -1;
    float lastRange = -1;
    double lastActivity = -100;  // when the offset or range last changed
    bool hovered = false;
    bool dragged = false;
    float grabOffset = 0;  // where in the thumb the pointer holds it
    dravkit::ui::Rect thumbRect;
    dravkit::ui::Rect stripRect;
    std::string name;  // "the inspector"
    bool logStates = false;
    std::string state;  // the last logged one

    static bool shown(const dravkit::ui::Rect& room, float range) {
        return range > kShownAbove && room.h >= kLeastRoom;
    }
    // Before the panel draws its content: the pointer's press and drag;
    // true when it changed `offset`.
    bool interact(dravkit::ui::Ui& ui, const std::string& idText, const std::string& panelName,
                  const dravkit::ui::Rect& room, float range, float& offset, bool log);
    // After the content, over it; `now` on the monotonic clock, seconds.
    void draw(NVGcontext* vg, const dravkit::ui::Rect& room, float range, float offset, double now);
    // Where a scripted press aims: the fraction down the strip (0-1), or
    // with a negative fraction the thumb's middle; false while hidden.
    bool pointAt(float fraction, float& x, float& y) const;
};

}  // namespace quor
