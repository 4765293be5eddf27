// Buttons, segmented controls, sliders and text fields: pointer and key rules.
#include <gtest/gtest.h>

#include "dravkit/host.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "tests/dravkit/ui/ui_env.h"

using dravkit::ui::Rect;

namespace uitest {
namespace {

using namespace dravkit::ui;

bool strokedWith(const std::vector<Drawn>& drawn, NVGcolor c) {
    for (const Drawn& d : drawn)
        if (d.kind == 's' && sameColor(d.color, c)) return true;
    return false;
}

TEST(UiButton, DisabledButtonsNeitherClickNorHoverAndKeepTheirPlainBorder) {
    Harness h;
    const Rect r{10, 10, 80, 24};
    bool clicked = true;
    h.press(20, 20);
    h.frame([&] { clicked = h.ui.buttonAt(1, r, "Go", false, true); });
    EXPECT_FALSE(clicked);
    EXPECT_FALSE(h.ui.buttonHovered);
    EXPECT_TRUE(strokedWith(h.rec.drawn, withAlpha(theme()[14], 0.5f)));
    EXPECT_FALSE(strokedWith(h.rec.drawn, theme()[9]));
    h.release();
    h.frame([&] { clicked = h.ui.buttonAt(1, r, "Go", false, true); });
    EXPECT_FALSE(clicked);
    // Enabled: pressed and released over it.
    h.press(20, 20);
    h.frame([&] { clicked = h.ui.buttonAt(1, r, "Go"); });
    EXPECT_TRUE(h.ui.buttonHovered);
    h.release();
    h.frame([&] { clicked = h.ui.buttonAt(1, r, "Go"); });
    EXPECT_TRUE(clicked);
}

TEST(UiSegmented, ChoosingSegmentsAndTheBitSetsLimit) {
    Harness h;
    std::vector<std::string> names(40);
    std::vector<const char*> labels;
    for (int i = 0; i < 40; ++i) names[i] = std::to_string(i), labels.push_back(names[i].c_str());
    const Rect r{0, 0, 400, 20};  // 10 points a segment
    int selected = 0;
    auto clickAt = [&](float x, uint32_t disabled) {
        bool changed = false;
        h.press(x, 10);
        h.frame([&] { changed |= h.ui.segmented(100, r, labels.data(), 40, &selected, true, disabled, ~0u); });
        h.release();
        h.frame([&] { changed |= h.ui.segmented(100, r, labels.data(), 40, &selected, true, disabled, ~0u); });
        return changed;
    };
    EXPECT_FALSE(clickAt(5, 0));  // the selected one
    EXPECT_TRUE(clickAt(25, 0));
    EXPECT_EQ(selected, 2);
    EXPECT_FALSE(clickAt(35, 1u << 3));  // disabled bit
    EXPECT_EQ(selected, 2);
    EXPECT_TRUE(clickAt(355, ~0u));  // segment 35: past the bit sets
    EXPECT_EQ(selected, 35);
    // Segments past 32 are drawn undimmed though every dimmed bit is set.
    h.frame([&] { h.ui.segmented(100, r, labels.data(), 40, &selected, true, 0, ~0u); });
    int plain = 0, dimmed = 0;
    for (const Drawn& d : h.rec.drawn) {
        if (d.kind != 't') continue;
        if (sameColor(d.color, theme()[6])) ++plain;
        if (sameColor(d.color, theme()[8])) ++dimmed;
    }
    EXPECT_GT(plain, 0);
    EXPECT_GT(dimmed, 0);
}

TEST(UiSlider, PressesSnapFineModeAndDoubleClickReset) {
    Harness h;
    const Rect r{0, 0, 514, 20};  // track 7 .. 507, 500 points
    double v = 0.8;
    auto at = [&](double t) { return float(7 + 500 * t); };
    h.press(at(0.374), 10);
    h.frame([&] { h.ui.slider(1, r, &v, 0, 1, 0.01, 0.001, 0.5, true); });
    EXPECT_DOUBLE_EQ(v, 0.37);
    h.release();
    h.frame([&] { h.ui.slider(1, r, &v, 0, 1, 0.01, 0.001, 0.5, true); });
    // Shift: the press leaves the value where it was.
    h.in.modifiers = kShift;
    h.press(at(0.9), 10);
    bool changed = true;
    h.frame([&] { changed = h.ui.slider(1, r, &v, 0, 1, 0.01, 0.001, 0.5, true); });
    EXPECT_FALSE(changed);
    EXPECT_DOUBLE_EQ(v, 0.37);
    h.release();
    h.in.modifiers = 0;
    h.frame([&] { h.ui.slider(1, r, &v, 0, 1, 0.01, 0.001, 0.5, true); });
    // Double click: the default exactly, and a 3-point wobble keeps it.
    h.press(at(0.2), 10, 2);
    h.frame([&] { h.ui.slider(1, r, &v, 0, 1, 0.01, 0.001, 0.123456, true); });
    EXPECT_EQ(v, 0.123456);
    h.move(at(0.2) + 3, 10);
    h.frame([&] { h.ui.slider(1, r, &v, 0, 1, 0.01, 0.001, 0.123456, true); });
    EXPECT_EQ(v, 0.123456);
    h.move(at(0.2) + 10, 10);
    h.frame([&] { h.ui.slider(1, r, &v, 0, 1, 0.01, 0.001, 0.123456, true); });
    EXPECT_DOUBLE_EQ(v, 0.22);
}

TEST(UiSlider, FillRunsFromZeroInsideTheRangeElseFromTheLeftEnd) {
    Harness h;
    const Rect r{0, 0, 214, 20};  // track 7 .. 207
    auto fillBounds = [&](double min, double v) {
        h.frame([&] { h.ui.slider(1, r, &v, min, 1, 0, 0, 0, true); });
        for (const Drawn& d : h.rec.drawn)
            if (d.kind == 'f' && sameColor(d.color, withAlpha(theme()[9], 0.85f)))
                return std::pair<float, float>(d.bounds[0], d.bounds[2]);
        return std::pair<float, float>(-1, -1);
    };
    auto [a, b] = fillBounds(-1, 0.5);
    EXPECT_NEAR(a, 107 - 1, 0.01);
    EXPECT_NEAR(b, 157 + 1, 0.01);
    std::tie(a, b) = fillBounds(0, 0.5);
    EXPECT_NEAR(a, 7 - 1, 0.01);
    EXPECT_NEAR(b, 107 + 1, 0.01);
    EXPECT_DOUBLE_EQ(snapValue(0.125, 0, 1, 0.05), 0.15);  // half away from zero
    EXPECT_DOUBLE_EQ(snapValue(3, 0, 1, 0), 1);
}

struct FieldTest : ::testing::Test {
    Harness h;
    const Rect r{0, 0, 300, 24};
    std::string value = "hello world";
    bool changed = false;
    void draw(std::size_t maxLength = 512, bool refuseEmpty = false) {
        h.frame([&] { changed = h.ui.textField(5, r, value, true, maxLength, refuseEmpty); });
    }
    void edit(const std::string& start) {
        value = start;
        h.ui.beginEdit(5, start);
        h.ui.caret = h.ui.anchor = start.size();
    }
};

TEST_F(FieldTest, AClickStartsEditingWithEverythingSelected) {
    h.press(50, 10);
    draw();
    h.release();
    draw();
    EXPECT_EQ(h.ui.focusedId, 5u);
    EXPECT_EQ(h.ui.anchor, 0u);
    EXPECT_EQ(h.ui.caret, value.size());
    // Typed letters replace the selection and reach no other panel.
    h.type("x");
    h.key('K');
    draw();
    EXPECT_EQ(h.ui.editBuffer, "x");
    EXPECT_TRUE(h.in.typedText.empty() && h.in.keyEvents.empty());
}

TEST_F(FieldTest, MaximumLengthsCutAtCharacterStarts) {
    edit("abcdef");
    h.type("\xC3\xA9");  // two bytes into one free byte
    draw(7);
    EXPECT_EQ(h.ui.editBuffer, "abcdef");
    h.type("gh");
    draw(7);
    EXPECT_EQ(h.ui.editBuffer, "abcdefg");
    // Pasted line breaks become spaces; other control bytes go.
    edit("");
    dravkit::setClipboardText("one\ntwo\tthree\x01!");
    h.key('V', kCtrl);
    draw();
    EXPECT_EQ(h.ui.editBuffer, "one two three!");
}

TEST_F(FieldTest, CommitTrimsAndCancelKeeps) {
    struct Case {
        std::string typed;
        int key;
        bool refuseEmpty;
        std::string expected;
        bool changed;
    } cases[] = {
        {"  new name  ", kKeyEnter, false, "new name", true},
        {"   ", kKeyEnter, true, "old", false},
        {"   ", kKeyTab, false, "", true},
        {"other", kKeyEscape, false, "old", false},
        {"old", kKeyPadEnter, false, "old", false},
    };
    for (const Case& c : cases) {
        edit("old");
        h.ui.editBuffer.clear();
        h.ui.caret = h.ui.anchor = 0;
        h.type(c.typed);
        h.key(c.key);
        draw(512, c.refuseEmpty);
        EXPECT_EQ(value, c.expected) << c.typed;
        EXPECT_EQ(changed, c.changed) << c.typed;
        EXPECT_EQ(h.ui.focusedId, 0u);
    }
}

TEST_F(FieldTest, WordAndLineDeletes) {
    struct Case {
        int key;
        uint32_t mods;
        size_t caret;
        std::string expected;
    } cases[] = {
        {kKeyBackspace, kCtrl, 11, ""},
        {kKeyBackspace, kAlt, 11, "hello "},
        {kKeyBackspace, 0, 11, "hello worl"},
        {kKeyBackspace, kAlt, 6, "world"},
        {kKeyDelete, kCtrl, 5, "hello"},
        {kKeyDelete, kAlt, 5, "hello"},
        {kKeyDelete, kAlt, 0, " world"},
        {kKeyDelete, 0, 0, "ello world"},
    };
    for (const Case& c : cases) {
        edit("hello world");
        h.ui.caret = h.ui.anchor = c.caret;
        h.key(c.key, c.mods);
        draw();
        EXPECT_EQ(h.ui.editBuffer, c.expected) << c.key << " " << c.mods << " " << c.caret;
    }
}

TEST_F(FieldTest, CaretMovesAndSelections) {
    edit("ab cd");
    h.key(kKeyHome);
    h.key(kKeyRight, kAlt | kShift);
    draw();
    EXPECT_EQ(h.ui.anchor, 0u);
    EXPECT_EQ(h.ui.caret, 2u);
    h.key(kKeyLeft);  // collapses to the start
    draw();
    EXPECT_EQ(h.ui.caret, 0u);
    EXPECT_EQ(h.ui.anchor, 0u);
    h.key(kKeyEnd, kShift);
    h.key('C', kCtrl);
    draw();
    EXPECT_EQ(dravkit::clipboardText(), "ab cd");
}

TEST_F(FieldTest, DoubleAndTripleClicksSelectWordsAndAll) {
    edit("alpha  beta");
    const float x0 = 8;
    auto clickAtByte = [&](size_t i, int clicks) {
        h.press(x0 + h.ui.literalWidth(h.ui.editBuffer.substr(0, i), 13), 10, clicks);
        draw();
        h.release();
        draw();
    };
    clickAtByte(2, 2);
    EXPECT_EQ(h.ui.anchor, 0u);
    EXPECT_EQ(h.ui.caret, 5u);
    clickAtByte(5, 2);  // just after the word
    EXPECT_EQ(h.ui.anchor, 0u);
    EXPECT_EQ(h.ui.caret, 5u);
    clickAtByte(6, 2);  // between the two spaces: the one character after
    EXPECT_EQ(h.ui.anchor, 6u);
    EXPECT_EQ(h.ui.caret, 7u);
    clickAtByte(3, 3);
    EXPECT_EQ(h.ui.anchor, 0u);
    EXPECT_EQ(h.ui.caret, 11u);
}

TEST_F(FieldTest, FocusEndsWhenNotDrawnOrDisabledAndAClickAwayCommits) {
    edit("abc");
    h.type("d");
    draw();
    h.frame([] {});
    EXPECT_EQ(h.ui.focusedId, 0u);
    EXPECT_EQ(value, "abc");
    edit("abc");
    h.type("d");
    h.frame([&] { h.ui.textField(5, r, value, false, 512, false); });
    EXPECT_EQ(h.ui.focusedId, 0u);
    EXPECT_EQ(value, "abc");
    edit("abc");
    h.type("d");
    draw();
    h.press(500, 10);
    draw();
    EXPECT_TRUE(changed);
    EXPECT_EQ(value, "abcd");
}

}  // namespace
}  // namespace uitest
