// The overlay scroll bar: when it shows, its thumb, its press and drag, its
// fade with the lines and frames it asks for.

#include <gtest/gtest.h>

#include <algorithm>

#include "dravkit/log.h"
#include "dravkit/ui/ui.h"
#include "quor/app/frame_deadline.h"
#include "quor/timeline/overlay_scroll_bar.h"

namespace {

using dravkit::ui::Rect;

struct ScrollBarTest : ::testing::Test {
    dravkit::ui::Ui ui;
    dravkit::ui::Input input;
    quor::ScrollBar bar;
    Rect room{0, 0, 100, 200};
    float range = 600;
    float offset = 0;
    double now = 1000;
    bool changed = false;
    std::vector<std::string> lines;

    void SetUp() override {
        quor::drawFramesUntil = 0;
        dravkit::setLogListener([this](const char* tag, const std::string& text, bool) {
            if (std::string(tag) == "scroll") lines.push_back(text);
        });
    }
    void TearDown() override { dravkit::setLogListener(nullptr); }
    void frame() {
        ui.beginPanel(nullptr, &input, now);
        changed = bar.interact(ui, "inspector.scrollbar", "the inspector", room, range, offset, true);
        bar.draw(nullptr, room, range, offset, now);
        ui.endPanel();
        input.beginFrame();
    }
    void pressAt(float y) {
        input.pointerX = 96;
        input.pointerY = y;
        input.leftDown = input.leftPressed = true;
        input.pressX = 96;
        input.pressY = y;
    }
};

TEST_F(ScrollBarTest, ShowsOnlyForContentPastHalfAPointInARoomOf56) {
    struct Case {
        float range, roomHeight;
        bool shown;
    } cases[] = {{0.5f, 200, false}, {0.6f, 200, true}, {400, 55, false}, {400, 56, true}};
    for (const Case& c : cases) {
        bar = {};
        range = c.range;
        room.h = c.roomHeight;
        frame();
        float x = 0, y = 0;
        EXPECT_EQ(bar.pointAt(0.5f, x, y), c.shown) << c.range << " in " << c.roomHeight;
        EXPECT_EQ(bar.state, c.shown ? "at rest" : "none");
    }
}

TEST_F(ScrollBarTest, ThumbSizeAndPlace) {
    struct Case {
        float roomHeight, range, offset;
        Rect thumb;
    } cases[] = {
        {200, 10000, 0, {92, 0, 8, 28}},       // the least thumb
        {200, 200, 100, {92, 50, 8, 100}},     // half scrolled
        {200, 200, 900, {92, 100, 8, 100}},    // past the end: at the bottom
        {200, 0, 0, {92, 0, 8, 200}},          // nothing to scroll
        {20, 10000, 0, {92, 0, 8, 20}},        // never taller than the room
    };
    for (const Case& c : cases)
        EXPECT_EQ(quor::scrollThumb({0, 0, 100, c.roomHeight}, c.range, c.offset), c.thumb) << c.range;
}

TEST_F(ScrollBarTest, ScrollingLightsItThenItFadesAndAsksFramesOnlyUntilThen) {
    frame();
    EXPECT_EQ(bar.thumbRect.w, 3);
    EXPECT_EQ(quor::drawFramesUntil, 0);  // a new bar starts at rest
    offset = 120;
    frame();
    EXPECT_EQ(bar.thumbRect.w, 5);
    EXPECT_DOUBLE_EQ(quor::drawFramesUntil, now + 1.15);
    const double scrolled = now;
    now += 1.0;  // fading
    frame();
    EXPECT_GT(bar.thumbRect.w, 3);
    EXPECT_LT(bar.thumbRect.w, 5);
    now += 0.2;
    frame();
    EXPECT_EQ(bar.thumbRect.w, 3);
    EXPECT_DOUBLE_EQ(quor::drawFramesUntil, scrolled + 1.15);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "the scroll bar of the inspector at rest: 0 of 600 pt scrolled, the thumb y 1-49 of 0-200, 3 pt "
                        "wide, 18 % opaque");
    EXPECT_EQ(lines[1].rfind("the scroll bar of the inspector lit (scrolled): 120 of 600", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("5 pt wide, 45 % opaque"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2].rfind("the scroll bar of the inspector at rest: 120 of 600", 0), 0u) << lines[2];
}

TEST_F(ScrollBarTest, PressBelowTheThumbCentresItAndAPressOnItKeepsTheGrab) {
    frame();  // the thumb: y 0-50 of a 200-pt room
    pressAt(100);
    frame();
    EXPECT_TRUE(changed);
    EXPECT_EQ(offset, 300);
    const Rect thumb = quor::scrollThumb(room, range, offset);
    EXPECT_EQ(thumb.y + thumb.h / 2, 100);
    EXPECT_EQ(bar.state, "dragged");

    input.leftDown = false;
    input.leftReleased = true;
    frame();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "the scroll bar of the inspector let go: 300 of 600 pt scrolled (50 %)"),
              lines.end());

    pressAt(thumb.y + 10);
    frame();
    EXPECT_FALSE(changed);  // the grab point stays under the pointer
    input.pointerY += 0.1f;  // less than half a point of offset
    frame();
    EXPECT_FALSE(changed);
    EXPECT_EQ(offset, 300);
    input.pointerY += 15;
    frame();
    EXPECT_TRUE(changed);
    EXPECT_EQ(offset, 360);
}

TEST_F(ScrollBarTest, ScriptedPointIsTheStripOrTheThumbsMiddle) {
    offset = 600;
    frame();
    float x = 0, y = 0;
    ASSERT_TRUE(bar.pointAt(0.25f, x, y));
    EXPECT_EQ(x, 96);
    EXPECT_EQ(y, 50);
    ASSERT_TRUE(bar.pointAt(2, x, y));
    EXPECT_EQ(y, 200);
    ASSERT_TRUE(bar.pointAt(-1, x, y));
    EXPECT_EQ(y, 175);  // the drawn thumb 151-199
    range = 0;
    frame();
    EXPECT_FALSE(bar.pointAt(0.5f, x, y));
    EXPECT_EQ(lines.back(), "the scroll bar of the inspector gone (its content fits)");
}

}  // namespace
