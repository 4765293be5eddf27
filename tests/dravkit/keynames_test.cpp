#include "dravkit/keynames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Rewrite {
    const char* text;
    const char* expected;
};

class KeyNames : public testing::TestWithParam<Rewrite> {};

TEST_P(KeyNames, RewritesToWindowsNames) {
    const Rewrite& r = GetParam();
    EXPECT_EQ(dravkit::windowsKeyNames(r.text), r.expected) << r.text;
}

INSTANTIATE_TEST_SUITE_P(
    Glyphs, KeyNames,
    testing::Values(Rewrite{"⇧⌥⌘K", "Ctrl+Alt+Shift+K"}, Rewrite{"⌥⇧⌘↑", "Ctrl+Alt+Shift+Up"},
                    Rewrite{"Add to Library (⌘I)", "Add to Library (Ctrl+I)"},
                    Rewrite{"⌥⌘V", "Ctrl+Alt+V"}, Rewrite{"⌃⌘F", "Ctrl+Shift+F"},
                    Rewrite{"⌘⇧F9 Out", "Ctrl+Shift+F9 Out"}, Rewrite{"⌫", "Backspace"},
                    Rewrite{"↑", "↑"}, Rewrite{"Copy: ⌘", "Copy: Ctrl"},
                    Rewrite{"(⌥⌘)", "(Ctrl+Alt)"}, Rewrite{"⌘, then", "Ctrl, then"},
                    Rewrite{"⌘;", "Ctrl+;"}, Rewrite{"⌘-click", "Ctrl+-click"},
                    Rewrite{"⌘⌘S", "Ctrl+S"}, Rewrite{"⌃", "Ctrl"}, Rewrite{"⌃⌘", "Ctrl+Shift"},
                    Rewrite{"⎋ closes, ⏎ or ↩ confirms, ⇥ ␣ ⌦", "Esc closes, Enter or Enter confirms, Tab Space Delete"},
                    Rewrite{"⌘← and →", "Ctrl+Left and →"}, Rewrite{"", ""},
                    Rewrite{"plain text", "plain text"}));

INSTANTIATE_TEST_SUITE_P(
    Words, KeyNames,
    testing::Values(Rewrite{"Command+S", "Ctrl+S"}, Rewrite{"Command-Shift-Z", "Ctrl+Shift+Z"},
                    Rewrite{"Option-drag", "Alt+drag"}, Rewrite{"Control-click", "Ctrl+click"},
                    Rewrite{"Cmd+Shift", "Ctrl+Shift"}, Rewrite{"Control+Command+F", "Ctrl+Shift+F"},
                    Rewrite{"Shift+A", "Shift+A"}, Rewrite{"Command+s", "Command+s"},
                    Rewrite{"MyCommand+S", "MyCommand+S"}, Rewrite{"Commander", "Commander"},
                    Rewrite{"Press Command in a sentence", "Press Command in a sentence"},
                    Rewrite{"Option-dragging copies", "Alt+dragging copies"},
                    Rewrite{"Option-dragon", "Option-dragon"},
                    Rewrite{"Shift+Command, then", "Ctrl+Shift, then"},
                    Rewrite{"⌘K or Command+K", "Ctrl+K or Ctrl+K"}));

TEST(KeyNamesDetect, TellsGlyphsFromWordsAndPlainArrows) {
    struct Case {
        const char* text;
        bool glyphs;
        bool words;
    } cases[] = {
        {"", false, false},        {"↑ arrow", false, false}, {"⌘", true, false},
        {"⌫", true, false},        {"Command+S", false, true}, {"Shift+A", false, false},
        {"Command alone", false, false}, {"Ctrl+Shift+K", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dravkit::hasMacKeyGlyphs(c.text), c.glyphs) << c.text;
        EXPECT_EQ(dravkit::hasMacKeyWords(c.text), c.words) << c.text;
        EXPECT_EQ(dravkit::hasMacKeys(c.text), c.glyphs || c.words) << c.text;
    }
}

TEST(KeyNamesDetect, TruncatedGlyphIsCopiedByteForByte) {
    std::string cut = std::string("Save ") + "\xE2\x8C";  // first two bytes of a glyph
    EXPECT_FALSE(dravkit::hasMacKeys(cut));
    EXPECT_EQ(dravkit::windowsKeyNames(cut), cut);
    std::string afterRun = std::string("⌘") + "\xE2\x8C";
    EXPECT_EQ(dravkit::windowsKeyNames(afterRun), std::string("Ctrl+") + "\xE2\x8C");
}

TEST(KeyNamesDetect, WordPassAloneLeavesGlyphs) {
    EXPECT_EQ(dravkit::windowsKeyWords("⌘ and Option-click"), "⌘ and Alt+click");
}

}  // namespace
