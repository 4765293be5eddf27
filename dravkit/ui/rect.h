#pragma once
// A rectangle in points, and the cuts that lay a window out.

namespace dravkit::ui {

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;

    float right() const { return x + w; }
    float bottom() const { return y + h; }
    // Left and top edges inside, right and bottom edges outside.
    bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }

    // Each cut takes a strip of `size` (at most what is there) off one side
    // and answers it; this rectangle keeps the rest.
    Rect takeTop(float size) {
        const float s = clampSize(size, h);
        Rect r{x, y, w, s};
        y += s;
        h -= s;
        return r;
    }
    Rect takeBottom(float size) {
        const float s = clampSize(size, h);
        h -= s;
        return Rect{x, y + h, w, s};
    }
    Rect takeLeft(float size) {
        const float s = clampSize(size, w);
        Rect r{x, y, s, h};
        x += s;
        w -= s;
        return r;
    }
    Rect takeRight(float size) {
        const float s = clampSize(size, w);
        w -= s;
        return Rect{x + w, y, s, h};
    }

    bool operator==(const Rect&) const = default;

private:
    static float clampSize(float size, float have) { return size < 0 ? 0 : (size > have ? (have > 0 ? have : 0) : size); }
};

}  // namespace dravkit::ui
