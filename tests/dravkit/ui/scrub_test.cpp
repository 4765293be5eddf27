// Number scrub fields: drag steps, typing, Escape and the drag serial.
#include <gtest/gtest.h>

#include <mutex>

#include "dravkit/log.h"
#include "dravkit/ui/ui.h"
#include "tests/dravkit/ui/ui_env.h"

namespace uitest {
namespace {

using namespace dravkit::ui;

struct ScrubTest : ::testing::Test {
    Harness h;
    const Rect r{100, 0, 80, 20};
    double value = 0.5;
    bool changed = false;
    std::vector<std::string> lines;
    std::mutex mutex;

    void SetUp() override {
        h.ui.setScrubbing(true, "inspector");
        dravkit::setLogListener([this](const char* tag, const std::string& text, bool) {
            std::lock_guard<std::mutex> lock(mutex);
            if (std::string(tag) == "inspector") lines.push_back(text);
        });
    }
    void TearDown() override { dravkit::setLogListener({}); }
    void draw(double min = 0, double max = 1, int decimals = 2) {
        h.frame([&] { changed = h.ui.scrubField("inspector.Gain", r, &value, min, max, decimals, true); });
    }
    // Press at 120, move by each step in turn, release.
    void drag(std::initializer_list<float> moves, uint32_t mods = 0, double min = 0, double max = 1, int decimals = 2) {
        h.in.modifiers = mods;
        h.press(120, 10);
        draw(min, max, decimals);
        float x = 120;
        for (float m : moves) {
            h.move(x += m, 10);
            draw(min, max, decimals);
        }
        h.release();
        draw(min, max, decimals);
        h.in.modifiers = 0;
    }
};

TEST(UiScrubStep, ValuePerPoint) {
    struct Case {
        double step, min, max;
        int decimals;
        double expected;
    } cases[] = {
        {0.5, 0, 1, 2, 0.5}, {0, 0, 1, 2, 0.01},    {0, 0, 1000, 0, 1},  {0, 0, 50000, 1, 0.1},
        {0, 0, 500, 1, 5},   {0, 0, 10000, 2, 0.1}, {0, 0, 0.001, 2, 0.01},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(scrubStepPerPoint(c.step, c.min, c.max, c.decimals), c.expected) << c.max << " " << c.decimals;
    EXPECT_EQ(formatFixed(1.005, 1), "1.0");
}

TEST_F(ScrubTest, DragStepsWithFineAndCoarseModifiers) {
    drag({3, 1});
    EXPECT_DOUBLE_EQ(value, 0.54);
    value = 0.5;
    drag({3, 4}, kShift);  // 0.007 before rounding
    EXPECT_DOUBLE_EQ(value, 0.51);
    value = 0.5;
    drag({3, 1}, kShift);  // 0.004: too little to show
    EXPECT_DOUBLE_EQ(value, 0.5);
    value = 0.5;
    drag({-3}, kCtrl);
    EXPECT_DOUBLE_EQ(value, 0.2);
    drag({-30});
    EXPECT_DOUBLE_EQ(value, 0);  // clamped
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "scrub Gain 0.50 \xE2\x86\x92 0.54 (0.01 a point)");
}

TEST_F(ScrubTest, EachDragHasItsOwnSerialUntilTheFrameAfterItEnds) {
    h.press(120, 10);
    draw();
    EXPECT_EQ(h.ui.scrubSerial, 0u);  // pressed, not moved
    h.move(125, 10);
    draw();
    const uint64_t first = h.ui.scrubSerial;
    EXPECT_NE(first, 0u);
    EXPECT_TRUE(h.ui.scrubHovered);
    h.move(130, 10);
    draw();
    EXPECT_EQ(h.ui.scrubSerial, first);  // one drag, one serial
    h.release();
    draw();
    EXPECT_EQ(h.ui.scrubSerial, first);  // still there in the frame it ended
    draw();
    EXPECT_EQ(h.ui.scrubSerial, 0u);
    drag({5});
    EXPECT_GT(h.ui.scrubSerial, first);
}

TEST_F(ScrubTest, EscapeDuringADragRestoresAndIsTakenOut) {
    h.press(120, 10);
    draw();
    h.move(130, 10);
    draw();
    EXPECT_DOUBLE_EQ(value, 0.6);
    h.move(140, 10);
    h.key(kKeyEscape);
    size_t keysLeft = 9;
    h.frame([&] {
        h.ui.scrubField("inspector.Gain", r, &value, 0, 1, 2, true);
        keysLeft = h.in.keyEvents.size();
    });
    EXPECT_EQ(keysLeft, 0u);
    EXPECT_DOUBLE_EQ(value, 0.5);
    h.move(160, 10);
    draw();
    EXPECT_DOUBLE_EQ(value, 0.5);
    h.release();
    draw();
    EXPECT_EQ(h.ui.focusedId, 0u);  // not a click
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "scrub Gain 0.50 \xE2\x86\x92 0.60, Esc: 0.50 again");
}

TEST_F(ScrubTest, AShortDragIsAClickThatStartsTyping) {
    drag({2});
    EXPECT_EQ(h.ui.focusedId, widgetId("inspector.Gain"));
    EXPECT_EQ(h.ui.editBuffer, "0.50");
    EXPECT_TRUE(h.ui.allSelected);
    struct Case {
        std::string typed;
        double min, max;
        double expected;
    } cases[] = {
        {"1,5", 0, 10, 1.5},
        {"-3", 0, 10, 3},
        {"-3", -10, 10, -3},
        {"12345678901", 0, 1e12, 1234567890},
        {"abc", 0, 10, 0.5},
        {"99", 0, 10, 10},
    };
    for (const Case& c : cases) {
        value = 0.5;
        h.ui.focusedId = widgetId("inspector.Gain");
        h.ui.editBuffer = "0.50";
        h.ui.allSelected = true;
        h.type(c.typed);
        h.key(kKeyEnter);
        draw(c.min, c.max, 2);
        EXPECT_DOUBLE_EQ(value, c.expected) << c.typed;
        EXPECT_EQ(h.ui.focusedId, 0u);
    }
}

}  // namespace
}  // namespace uitest
