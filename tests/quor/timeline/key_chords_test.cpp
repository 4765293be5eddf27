#include <gtest/gtest.h>

#include "quor/timeline/key_chords.h"

namespace {

using dravkit::ui::KeyEvent;

KeyEvent keyOf(int code, unsigned modifiers, unsigned character = 0) {
    KeyEvent k;
    k.key = code;
    k.modifiers = modifiers;
    k.character = character;
    return k;
}

constexpr unsigned S = 1, C = 2, O = 4, M = 8;
constexpr int kF1 = 290, kLeft = 263, kEsc = 256, kPadMinus = 333;

TEST(KeyChords, Names) {
    struct Case {
        int code;
        const char* name;
    } cases[] = {
        {'A', "A"}, {'5', "5"}, {kF1, "F1"}, {kF1 + 11, "F12"}, {kF1 + 12, "key 302"}, {335, "Enter"},
        {257, "Return"}, {kLeft, "←"}, {259, "⌫"}, {261, "⌦"}, {' ', "Space"}, {'\\', "\\"}, {'`', "`"},
        {266, "Page Up"}, {260, "key 260"},
    };
    for (const Case& c : cases) EXPECT_EQ(quor::keyName(keyOf(c.code, 0)), c.name) << c.code;
    // Modifiers in the order Control, Option, Shift, Command; Caps Lock is no modifier.
    EXPECT_EQ(quor::keyLabel(keyOf('A', S | C | O | M | 16)), "⌃⌥⇧⌘A");
    EXPECT_EQ(quor::keyLabel(keyOf(kLeft, S | M)), "⇧⌘←");
}

TEST(KeyChords, TheTimelineAndTheVideoWindowHaveTheirTables) {
    struct Case {
        int code;
        unsigned modifiers;
        unsigned character;
        bool timeline;
    } cases[] = {
        {'5', M, 0, true},             // the digit rule, though no row has 5
        {'9', M, 0, true},             // by its row
        {'5', 0, 0, false},
        {'9', O | S | M, 0, false},
        {kF1 + 2, O | S, 0, true},     // the F rule
        {kF1 + 2, S, 0, false},
        {kF1 + 8, O | M, 0, true},     // F9 by its row
        {kEsc, S | C | O | M, 0, true},
        {'=', M, '=', true},           // the plus rule
        {kPadMinus, M, 0, true},
        {'-', 0, '-', false},          // plus and minus need a modifier
        {'=', O | S, '=', true},
        {kLeft, C | S | M, 0, false},
        {kLeft, O | S | M, 0, true},
        {'M', 0, 0, true},
        {'F', 0, 0, false},
        {'E', O | C, 0, false},        // Control is no free extra
        {'K', C | M, 0, true},
        {'X', 0, 0, false},
        {'B', S | C | O | M, 0, false},
        {'E', 16 | 32, 0, true},       // Caps Lock and Num Lock are ignored
    };
    for (const Case& c : cases)
        EXPECT_EQ(quor::timelineTakesKey(keyOf(c.code, c.modifiers, c.character)), c.timeline)
            << c.code << " mods " << c.modifiers;

    struct VideoCase {
        int code;
        unsigned modifiers;
        bool taken;
    } video[] = {
        {'J', 0, true}, {'J', O, false}, {'K', O, true}, {'X', O, true}, {'X', 0, false},
        {kLeft, S, true}, {kLeft, M, false}, {'M', O, true}, {'/', O, true}, {';', S, false},
    };
    for (const VideoCase& c : video)
        EXPECT_EQ(quor::videoWindowTakesKey(keyOf(c.code, c.modifiers)), c.taken) << c.code << " " << c.modifiers;
}

}  // namespace
