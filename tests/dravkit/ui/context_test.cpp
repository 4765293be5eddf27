// The context's hit test, rectangle cuts, input frames and the theme.
#include <gtest/gtest.h>

#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "tests/dravkit/ui/ui_env.h"

using dravkit::ui::Rect;
using dravkit::ui::Ui;

namespace uitest {
namespace {

struct Cut {
    char side;
    float amount;
    Rect strip, rest;
};

TEST(UiRect, CutsTakeAStripAndLeaveTheRest) {
    const Cut cuts[] = {
        {'l', 10, {0, 0, 10, 20}, {10, 0, 20, 20}},
        {'l', 50, {0, 0, 30, 20}, {30, 0, 0, 20}},  // limited to the width
        {'r', 10, {20, 0, 10, 20}, {0, 0, 20, 20}},
        {'t', 5, {0, 0, 30, 5}, {0, 5, 30, 15}},
        {'b', 5, {0, 15, 30, 5}, {0, 0, 30, 15}},
        {'b', 99, {0, 0, 30, 20}, {0, 0, 30, 0}},
    };
    for (const Cut& c : cuts) {
        Rect r{0, 0, 30, 20};
        Rect s = c.side == 'l' ? r.takeLeft(c.amount)
                 : c.side == 'r' ? r.takeRight(c.amount)
                 : c.side == 't' ? r.takeTop(c.amount)
                                 : r.takeBottom(c.amount);
        EXPECT_EQ(std::vector<float>({s.x, s.y, s.w, s.h}), std::vector<float>({c.strip.x, c.strip.y, c.strip.w, c.strip.h}))
            << c.side << c.amount;
        EXPECT_EQ(std::vector<float>({r.x, r.y, r.w, r.h}), std::vector<float>({c.rest.x, c.rest.y, c.rest.w, c.rest.h}))
            << c.side << c.amount;
    }
    Rect r{10, 10, 5, 5};
    EXPECT_TRUE(r.contains(10, 10));
    EXPECT_FALSE(r.contains(15, 12));
    EXPECT_FALSE(r.contains(12, 15));
}

TEST(UiContext, TheFirstDrawnWidgetTakesThePressAndKeepsItUntilRelease) {
    Harness h;
    const Rect a{0, 0, 100, 30}, b{50, 0, 100, 30};
    Ui::Interaction ia, ib;
    h.press(60, 10);
    h.frame([&] { ia = h.ui.interact(1, a, true), ib = h.ui.interact(2, b, true); });
    EXPECT_TRUE(ia.pressed && ia.active && ia.hovered);
    EXPECT_FALSE(ib.pressed || ib.hovered);
    // Dragged off onto the other widget and released there: no click for either.
    h.move(140, 10);
    h.frame([&] { ia = h.ui.interact(1, a, true), ib = h.ui.interact(2, b, true); });
    EXPECT_TRUE(ia.active);
    EXPECT_FALSE(ia.hovered || ib.hovered);
    h.release();
    h.frame([&] { ia = h.ui.interact(1, a, true), ib = h.ui.interact(2, b, true); });
    EXPECT_FALSE(ia.clicked || ib.clicked);
    EXPECT_EQ(h.ui.activeId, 0u);
    EXPECT_TRUE(ib.hovered);
}

TEST(UiContext, ClicksDoubleClicksDisablingAndPressesWithoutAPosition) {
    Harness h;
    const Rect r{0, 0, 100, 30};
    Ui::Interaction it;
    for (int clicks : {1, 2, 3}) {
        h.press(10, 10, clicks);
        h.frame([&] { it = h.ui.interact(7, r, true); });
        EXPECT_EQ(it.doubleClick, clicks > 1);
        h.release();
        h.frame([&] { it = h.ui.interact(7, r, true); });
        EXPECT_TRUE(it.clicked);
    }
    // The shell gave no press position: the pointer's counts.
    h.move(20, 20);
    h.in.leftDown = h.in.leftPressed = true;
    h.frame([&] { it = h.ui.interact(7, r, true); });
    EXPECT_TRUE(it.pressed);
    // Drawn disabled while held: the pointer is free at once.
    h.frame([&] {
        it = h.ui.interact(7, r, false);
        EXPECT_EQ(h.ui.activeId, 0u);
    });
    EXPECT_FALSE(it.active);
    // A widget that stops being drawn while held frees the pointer at the
    // first frame end with no button down.
    h.press(10, 10);
    h.frame([&] { h.ui.interact(8, r, true); });
    EXPECT_EQ(h.ui.activeId, 8u);
    h.release();
    h.frame([] {});
    EXPECT_EQ(h.ui.activeId, 0u);
}

TEST(UiContext, ClipAndHoverFlags) {
    Harness h;
    const Rect r{0, 0, 100, 30};
    Ui::Interaction it;
    h.move(80, 10);
    h.frame([&] {
        h.ui.clipOn = true;
        h.ui.clipRect = Rect{0, 0, 50, 30};
        it = h.ui.interactRect(3, r, true);
        EXPECT_FALSE(h.ui.buttonHovered);
        h.ui.clipOn = false;
        it = h.ui.interactRect(3, r, true);
        EXPECT_TRUE(h.ui.buttonHovered);
    });
    h.frame([&] { EXPECT_FALSE(h.ui.buttonHovered || h.ui.clipOn); });
}

TEST(UiInput, BeginFrameClearsEventsAndKeepsState) {
    dravkit::ui::Input in;
    in.pointerX = 5, in.leftDown = in.leftPressed = in.rightPressed = true, in.modifiers = 8;
    in.pressX = 3, in.clickCount = 2, in.wheelY = 1, in.typedText = "a", in.keyEvents.push_back({});
    in.beginFrame();
    EXPECT_TRUE(in.leftDown);
    EXPECT_FALSE(in.leftPressed || in.rightPressed);
    EXPECT_EQ(in.pointerX, 5);
    EXPECT_EQ(in.modifiers, 8u);
    EXPECT_EQ(in.pressX, -1);
    EXPECT_EQ(in.clickCount, 0);
    EXPECT_EQ(in.wheelY, 0);
    EXPECT_TRUE(in.typedText.empty() && in.keyEvents.empty());
}

TEST(UiInput, PlusMinusKeys) {
    struct Case {
        int key;
        uint32_t character;
        int expected;
    } cases[] = {{334, 0, 1}, {333, 0, -1}, {'=', '+', 1}, {'=', '=', 1}, {'-', '-', -1},
                 {'=', 0, 1}, {'-', 0, -1},  {'A', 'a', 0}, {'-', 'x', 0}};
    for (const Case& c : cases) {
        dravkit::ui::KeyEvent e{c.key, 0, 0, false, c.character};
        EXPECT_EQ(e.plusMinus(), c.expected) << c.key << " " << c.character;
    }
}

TEST(UiIds, FnvOfTheNameNeverZero) {
    EXPECT_EQ(dravkit::ui::widgetId(""), 0x811c9dc5u);
    EXPECT_EQ(dravkit::ui::widgetId("a"), 0xe40c292cu);
    EXPECT_EQ(dravkit::ui::widgetId("foobar"), 0xbf9cf968u);
}

TEST(UiTheme, SlotsAndTagLists) {
    const auto& t = dravkit::ui::theme();
    EXPECT_EQ(&t, &dravkit::ui::theme());
    EXPECT_TRUE(sameColor(t[37], t[9]));
    EXPECT_TRUE(sameColor(t[0], nvgRGB(22, 24, 28)));
    EXPECT_TRUE(sameColor(t[38], nvgRGB(46, 186, 122)));
    const std::pair<int, int> alphas[] = {{5, 22}, {18, 70}, {19, 235}, {20, 170}, {21, 255}};
    for (auto [slot, alpha] : alphas) EXPECT_FLOAT_EQ(t[slot].a, alpha / 255.f) << slot;
    EXPECT_EQ(dravkit::ui::findTagColor(t.groupColors, "Teal"), nullptr);
    ASSERT_NE(dravkit::ui::findTagColor(t.groupColors, "Cyan"), nullptr);
    EXPECT_TRUE(sameColor(*dravkit::ui::findTagColor(t.groupColors, "Cyan"), nvgRGB(40, 166, 190)));
    EXPECT_TRUE(sameColor(*dravkit::ui::findTagColor(t.clipColors, "Teal"), nvgRGB(51, 160, 170)));
    ASSERT_EQ(t.groupColors.size(), 8u);
    EXPECT_STREQ(t.groupColors[0].name, "Orange");
    EXPECT_STREQ(t.groupColors[7].name, "Yellow");
}

}  // namespace
}  // namespace uitest
