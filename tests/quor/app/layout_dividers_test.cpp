#include <gtest/gtest.h>

#include "app_test_support.h"
#include "quor/app/layout_dividers.h"

namespace {

using quor::DividerInput;
using quor::Layout;
using quor::Rect;
using quor::TileSize;

const TileSize kSmall{"Small", 63, 6}, kMedium{"Medium", 87, 6}, kLarge{"Large", 132, 8};

// The preferences are process-wide: each test starts from the defaults.
class Dividers : public ::testing::Test {
protected:
    void SetUp() override {
        quor::libraryWidthPref = 300;
        quor::inspectorWidthPref = 300;
        quor::rememberedTileSize = {};
    }
};

TEST_F(Dividers, WidthsForAWindow) {
    Layout l;
    struct Case {
        float window;
        bool library, inspector;
        float libraryWidth, inspectorWidth;
    } cases[] = {
        {1000, true, true, 300, 300},
        {700, true, true, 240, 280},  // too narrow: the viewer's 360 is not kept
        {1000, false, true, 0, 300},
        {700, true, false, 300, 0},
        {2000, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        l.state.libraryShown = c.library;
        l.state.inspectorShown = c.inspector;
        const quor::LayoutWidths w = l.layoutWidths(c.window);
        EXPECT_EQ(w.library, c.libraryWidth) << c.window;
        EXPECT_EQ(w.inspector, c.inspectorWidth) << c.window;
    }
}

TEST_F(Dividers, TilesSnapTheLibraryToWholeColumns) {
    Layout l;
    const std::pair<TileSize, float> cases[] = {{kMedium, 300}, {kLarge, 299}, {kSmall, 297}};
    for (const auto& [tiles, width] : cases) {
        l.state.tiles = tiles;
        EXPECT_EQ(l.layoutWidths(1600).library, width) << tiles.name;
    }
    l.state.libraryShowsLibrary = false;  // the effects browser has no tiles
    EXPECT_EQ(l.layoutWidths(1600).library, 300);

    l.state.libraryShowsLibrary = true;
    l.state.tiles = kMedium;
    EXPECT_EQ(l.describeLibraryColumns(300), "3 columns of 87");
    EXPECT_EQ(l.describeLibraryColumns(200), "1 column of 87, 3 in a wider window");
}

TEST_F(Dividers, ANewTileSizeKeepsTheCountOfColumns) {
    Layout l;
    l.state.tiles = kMedium;
    l.followTileSize();
    EXPECT_EQ(quor::libraryWidthPref, 300);
    apptest::LogTap tap("layout");
    l.state.tiles = kSmall;
    l.followTileSize();
    EXPECT_EQ(quor::libraryWidthPref, 228);
    EXPECT_EQ(tap.lines(), (std::vector<std::string>{
                               "the library's tiles Medium -> Small: its column 300 -> 228 pt wide, 3 -> 3 columns of "
                               "63 (the same count across); not kept (no preferences)"}));
}

TEST_F(Dividers, TimelineHeightFromItsShare) {
    Layout l;
    const DividerInput none;
    struct Case {
        float area, share, height;
    } cases[] = {{700, 0.9f, 460}, {700, 0.1f, 260}, {450, 0.9f, 260}, {450, 0.1f, 260}, {1000, 0, 460}};
    for (const Case& c : cases) {
        l.state.timelineShare = c.share;
        EXPECT_EQ(l.timelineDivider(Rect{0, 34, 1000, c.area}, 1000, none), c.height) << c.area << " " << c.share;
    }
    // The zone lies 4 pt above the lanes, under the 34-pt toolbar.
    EXPECT_EQ(l.state.timeline.zone, (Rect{0, 34 + 1000 - (460 - 34) - 4, 1000, 4}));
}

TEST_F(Dividers, DraggingTheTimelineDividerAndDoubleClickingIt) {
    Layout l;
    l.state.scripted = true;
    const Rect area{0, 34, 1000, 700};
    apptest::LogTap tap("layout");
    DividerInput in;
    EXPECT_EQ(l.timelineDivider(area, 1000, in), 322);  // round(700 x 0.46)
    const float lanesTop = 34 + 700 - (322 - 34);
    in = {true, true, true, false, false, 500, lanesTop + 2};
    EXPECT_EQ(l.timelineDivider(area, 1000, in), 322);
    in.pressed = false;
    in.y -= 100;
    EXPECT_EQ(l.timelineDivider(area, 1000, in), 422);
    in.released = true;
    EXPECT_EQ(l.timelineDivider(area, 1000, in), 422);
    EXPECT_NEAR(l.state.timelineShare, 422.0 / 700, 1e-6);

    in = {true, true, true, true, false, 500, 0};
    EXPECT_EQ(l.timelineDivider(area, 1000, in), 322);
    EXPECT_EQ(l.state.timelineShare, 0);
    const auto lines = tap.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "the timeline's divider pressed at y 448 (the timeline 322 pt tall)");
    EXPECT_EQ(lines[1], "the timeline's divider dragged to y 348: the timeline 422 pt tall");
    EXPECT_EQ(lines[2],
              "the timeline's divider dragged: the timeline 322 -> 422 pt tall (60.3 % of the window under the top "
              "bar), the viewer, the library and the inspector 278 pt above it (at least 260 pt and 240 pt); not kept "
              "(an automation run)");
    EXPECT_EQ(lines[3].rfind("the timeline's divider double-clicked, the default again: the timeline 422 -> 322", 0), 0u);
}

TEST_F(Dividers, DraggingTheLibraryDivider) {
    Layout l;
    const Rect area{0, 34, 1000, 700};
    l.placeDividers(Rect{0, 34, 300, 500}, Rect{700, 34, 300, 500});
    apptest::LogTap tap("layout");
    DividerInput in{true, true, true, false, false, 301, 100};
    l.widthDividers(area, in, {});
    in.pressed = false;
    in.x = 401;  // 340 is as wide as the viewer's 360 allows
    l.widthDividers(area, in, {});
    EXPECT_EQ(quor::libraryWidthPref, 340);
    EXPECT_EQ(l.dividerCursor().kind, quor::kCursorResizeLeftRight);
    in.released = true;
    l.widthDividers(area, in, {});
    const auto lines = tap.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "the library's divider pressed at x 301 (the library 300 pt wide)");
    EXPECT_EQ(lines[1],
              "the library's divider dragged: the library 300 -> 340 pt wide (at least 240, at most 600 pt, the viewer "
              "at least 360 pt); not kept (no preferences)");
}

TEST_F(Dividers, ADragThatEndsWhereItBeganLogsOnlyThePress) {
    Layout l;
    l.placeDividers(Rect{0, 34, 300, 500}, Rect{700, 34, 300, 500});
    apptest::LogTap tap("layout");
    DividerInput in{true, true, true, false, false, 700, 100};
    l.widthDividers(Rect{0, 34, 1000, 700}, {}, in);
    in.pressed = false;
    in.released = true;
    l.widthDividers(Rect{0, 34, 1000, 700}, {}, in);
    EXPECT_EQ(tap.lines(), (std::vector<std::string>{"the inspector's divider pressed at x 700 (the inspector 300 pt wide)"}));
}

TEST_F(Dividers, PlacesAndTargetsByName) {
    Layout l;
    l.placeDividers(Rect{0, 34, 300, 500}, Rect{});
    l.timelineDivider(Rect{0, 34, 1000, 700}, 1000, {});
    EXPECT_EQ(l.describeSplits(), "library x 300 y 34-534, timeline y 446 x 0-1000");
    float x = 0, y = 0;
    std::string why;
    ASSERT_TRUE(l.dividerTarget("library+40", x, y, why));
    EXPECT_EQ(x, 340);
    EXPECT_EQ(y, 284);
    ASSERT_TRUE(l.dividerTarget("timeline-20", x, y, why));
    EXPECT_EQ(x, 500);
    EXPECT_EQ(y, 424);
    EXPECT_FALSE(l.dividerTarget("viewer", x, y, why));
    EXPECT_EQ(why, "a divider is library, inspector or timeline (+N / -N along its drag): viewer");
    EXPECT_FALSE(l.dividerTarget("inspector", x, y, why));
    EXPECT_EQ(why, "the inspector's divider is not shown");

    Layout none;
    EXPECT_EQ(none.describeSplits(), "none");
}

}  // namespace
