#include "quor/motion/glyph_outline.h"

#include <gtest/gtest.h>

using quor::motion::GlyphOutline;
using quor::motion::OutlineSink;

namespace {

// A square drawn clockwise or counter-clockwise, its sides as straight
// cubics when asked.
void square(OutlineSink& sink, double x, double y, double side, bool clockwise, bool cubic = false) {
    const double px[] = {x, x + side, x + side, x};
    const double py[] = {y, y, y + side, y + side};
    sink.beginFigure(px[0], py[0]);
    for (int k = 1; k <= 4; ++k) {
        const int i = clockwise ? k % 4 : (4 - k) % 4;
        const int prev = clockwise ? (k - 1) % 4 : (4 - k + 1) % 4;
        if (cubic)
            sink.addBezier(px[prev] + (px[i] - px[prev]) / 3, py[prev] + (py[i] - py[prev]) / 3,
                           px[prev] + 2 * (px[i] - px[prev]) / 3, py[prev] + 2 * (py[i] - py[prev]) / 3, px[i], py[i]);
        else
            sink.addLine(px[i], py[i]);
    }
    sink.endFigure();
}

}  // namespace

TEST(GlyphOutline, HolesWindAgainstTheLargestTouchingContour) {
    struct Case {
        const char* what;
        void (*draw)(OutlineSink&);
        std::vector<std::uint8_t> holes;
    };
    const Case cases[] = {
        {"counter inside, drawn with cubics",
         [](OutlineSink& s) {
             square(s, 0, 0, 10, true, true);
             square(s, 2, 2, 6, false, true);
         },
         {0, 1}},
        {"counter first: the larger one still rules",
         [](OutlineSink& s) {
             square(s, 2, 2, 6, false);
             square(s, 0, 0, 10, true);
         },
         {1, 0}},
        {"apart: each its own group, whatever the winding",
         [](OutlineSink& s) {
             square(s, 0, 0, 10, true);
             square(s, 20, 0, 2, false);
         },
         {0, 0}},
        {"boxes touching at an edge are one group",
         [](OutlineSink& s) {
             square(s, 0, 0, 10, true);
             square(s, 10, 0, 2, false);
         },
         {0, 1}},
        {"a chain of touching boxes",
         [](OutlineSink& s) {
             square(s, 0, 0, 2, false);
             square(s, 2, 0, 2, false);
             square(s, 4, 0, 10, true);
         },
         {1, 1, 0}},
    };
    for (const Case& c : cases) {
        GlyphOutline outline;
        OutlineSink sink(outline);
        c.draw(sink);
        ASSERT_TRUE(sink.finish()) << c.what;
        EXPECT_EQ(outline.holes, c.holes) << c.what;
    }
}

TEST(GlyphOutline, OpenFigureIsClosedAndBoxCoversControlPoints) {
    GlyphOutline outline;
    OutlineSink sink(outline);
    square(sink, 0, 0, 10, true);
    sink.beginFigure(3, 3);  // left open: the next figure or the end closes it
    sink.addBezier(3, -5, 7, -5, 7, 3);
    sink.addLine(3, 3);
    ASSERT_TRUE(sink.finish());
    EXPECT_EQ(outline.verbs, (std::vector<std::uint8_t>{0, 1, 1, 1, 1, 3, 0, 2, 1, 3}));
    EXPECT_EQ(outline.holes.size(), 2u);
    EXPECT_EQ(outline.minY, -5.0f);
    EXPECT_EQ(outline.maxX, 10.0f);
    EXPECT_EQ(outline.points.size(), 2u * (5 + 5));

    GlyphOutline empty;
    OutlineSink none(empty);
    EXPECT_FALSE(none.finish());
}
