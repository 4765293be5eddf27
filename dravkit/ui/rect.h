#pragma once
// A rectangle in points, and the cuts that lay a window and its panels out.

namespace dravkit::ui {

// Left and top edges are inside, right and bottom not.
struct Rect {
    float x = 0, y = 0, w = 0, h = 0;

    float right() const { return x + w; }
    float bottom() const { return y + h; }
    bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    // Cut a strip off one side and return it; the rect keeps the rest. The
    // amount is limited to what the rect has.
    Rect takeLeft(float width);
    Rect takeRight(float width);
    Rect takeTop(float height);
    Rect takeBottom(float height);

    bool operator==(const Rect&) const = default;
};

}  // namespace dravkit::ui
