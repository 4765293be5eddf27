#pragma once
// A vector-drawing context over a back end that only records what it is
// handed, with the interface face loaded, and helpers that feed a Ui one
// frame of input at a time.

#include <string>
#include <vector>

#include "compat/nanovg/nanovg.h"
#include "dravkit/ui/ui.h"

namespace uitest {

struct Drawn {
    char kind = 0;  // 'f' fill, 's' stroke, 't' glyph triangles
    NVGcolor color{};
    float strokeWidth = 0;
    float bounds[4] = {0, 0, 0, 0};  // fills: the front end's bounds; glyphs: their box
    std::vector<NVGvertex> vertices;  // fills: the outline of every path
};

class Recording {
public:
    // With the faces "sans" and "other" unless `withFaces` is false.
    explicit Recording(bool withFaces = true);
    ~Recording();
    NVGcontext* vg = nullptr;
    std::vector<Drawn> drawn;  // since the last clear, flushed at frame end
};

// A Ui bound to a recording context, with helpers for one frame each.
struct Harness {
    Recording rec;
    dravkit::ui::Ui ui;
    dravkit::ui::Input in;
    double clock = 0;

    // beginPanel, draw(), endPanel, Input::beginFrame; what was drawn stays in rec.
    template <class F>
    void frame(F&& draw) {
        rec.drawn.clear();
        nvgBeginFrame(rec.vg, 800, 600, 1);
        ui.beginPanel(rec.vg, &in, clock);
        draw();
        ui.endPanel();
        nvgEndFrame(rec.vg);
        in.beginFrame();
    }
    void move(float x, float y) { in.pointerX = x, in.pointerY = y; }
    void press(float x, float y, int clicks = 1) {
        move(x, y);
        in.leftDown = in.leftPressed = true;
        in.pressX = x, in.pressY = y;
        in.clickCount = clicks;
    }
    void release() { in.leftDown = false, in.leftReleased = true; }
    void key(int code, uint32_t mods = 0) { in.keyEvents.push_back({code, 0, mods, false, 0}); }
    void type(const std::string& s) { in.typedText += s; }
};

bool sameColor(NVGcolor a, NVGcolor b);
const char* sansPath();

}  // namespace uitest
