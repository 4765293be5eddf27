#include "cq/app/shortcut_chords.h"

#include <gtest/gtest.h>

namespace {

using cq::app::KeyChord;

TEST(ShortcutChords, ParseAndPrint) {
    struct Case {
        const char* text;
        int key;
        bool ctrl, alt, shift;
        const char* printed;
    } cases[] = {
        {"Ctrl+Shift+S", 83, true, false, true, "Ctrl+Shift+S"},
        {"Shift+F10", 121, false, false, true, "Shift+F10"},
        {"F24", 135, false, false, false, "F24"},
        {"F25", 0, false, false, false, ""},
        {"F0", 0, false, false, false, ""},
        {"Ctrl+=", 187, true, false, false, "Ctrl+="},
        {"Ctrl++", 0, true, false, false, ""},
        {"ctrl+S", 83, false, false, false, "S"},
        {"Ctrl+Alt+Shift+b", 66, true, true, true, "Ctrl+Alt+Shift+B"},
        {"Alt+Del", 46, false, true, false, "Alt+Del"},
        {"Ctrl+[", 219, true, false, false, "Ctrl+["},
        {"Ctrl+,", 188, true, false, false, "Ctrl+,"},
        {"Shift+Space", 32, false, false, true, "Shift+Space"},
        {"Esc", 27, false, false, false, "Esc"},
        {"Ctrl+Tab", 0, true, false, false, ""},
        {"Ctrl+/", 0, true, false, false, ""},
        {"", 0, false, false, false, ""},
    };
    for (const auto& c : cases) {
        KeyChord k = cq::app::parseShortcut(c.text);
        EXPECT_EQ(k.virtualKey, c.key) << c.text;
        EXPECT_EQ(k.ctrl, c.ctrl) << c.text;
        EXPECT_EQ(k.alt, c.alt) << c.text;
        EXPECT_EQ(k.shift, c.shift) << c.text;
        EXPECT_EQ(cq::app::shortcutText(k), c.printed) << c.text;
    }
}

TEST(ShortcutChords, MatchesOnlyTheExactModifiers) {
    KeyChord k = cq::app::parseShortcut("Ctrl+S");
    EXPECT_TRUE(k.matches(83, {true, false, false}));
    EXPECT_FALSE(k.matches(83, {true, false, true}));
    EXPECT_FALSE(k.matches(83, {false, false, false}));
    EXPECT_FALSE(k.matches(84, {true, false, false}));
    EXPECT_FALSE(KeyChord{}.matches(0, {}));
}

TEST(KeyTranslation, KeyCodes) {
    struct Case {
        int vk, scan;
        bool extended;
        int code;
    } cases[] = {
        {13, 28, false, 257},  {13, 28, true, 335},  {17, 29, false, 343}, {17, 29, true, 347},
        {16, 42, false, 340},  {16, 54, false, 344}, {18, 56, true, 346},  {91, 91, true, -1},
        {92, 92, true, -1},    {112, 59, false, 290}, {135, 0, false, 313}, {96, 82, false, 320},
        {110, 83, false, 330}, {65, 16, false, 'Q'}, {0, 86, false, 162},  {0, 41, false, '`'},
        {0, 0, false, -1},     {90, 0, true, 'Z'},   {40, 80, true, 264},   {27, 1, false, 256},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cq::app::keyCodeOf(c.vk, c.scan, c.extended), c.code) << c.vk << " " << c.scan;
}

TEST(KeyTranslation, LinuxKeysInPcTerms) {
    // X key symbols and hardware key codes (evdev + 8) of a US keyboard.
    struct Case {
        unsigned sym, hw;
        int vk, scan;
        bool extended;
        int code;
    } cases[] = {
        {0x61, 38, 65, 30, false, 'A'},          // A
        {0x61, 24, 81, 16, false, 'Q'},          // the Q key, whatever it types
        {0xffe4, 105, 17, 29, true, 347},        // right Control
        {0xffe3, 37, 17, 29, false, 343},        // left Control
        {0xffe2, 62, 16, 54, false, 344},        // right Shift
        {0xfe03, 108, 18, 56, true, 346},        // AltGr is the right Alt key
        {0xff8d, 104, 13, 28, true, 335},        // keypad Enter
        {0xff0d, 36, 13, 28, false, 257},        // Enter
        {0xffb7, 79, 103, 71, false, 327},       // keypad 7 with Num Lock
        {0xff95, 79, 36, 71, false, 268},        // keypad Home without it
        {0xff50, 110, 36, 71, true, 268},        // Home
        {0xffc9, 76, 121, 68, false, 299},       // F10
        {0xffeb, 133, 91, 91, true, -1},         // the Super key
        {0x3c, 94, 226, 86, false, 162},         // the key beside left Shift
        {0x2c, 59, 188, 51, false, ','},
    };
    for (const auto& c : cases) {
        cq::app::PhysicalKey k = cq::app::physicalKeyOf(c.sym, c.hw);
        EXPECT_EQ(k.virtualKey, c.vk) << c.hw;
        EXPECT_EQ(k.scan, c.scan) << c.hw;
        EXPECT_EQ(k.extended, c.extended) << c.hw;
        EXPECT_EQ(cq::app::keyCodeOf(k.virtualKey, k.scan, k.extended), c.code) << c.hw;
    }
}

TEST(KeyTranslation, Characters) {
    struct Case {
        unsigned sym;
        std::uint32_t ch;
    } cases[] = {{0x41, 'a'}, {0x61, 'a'}, {0x20, ' '}, {0xffe1, 0}, {0xff0d, 0}, {0xff1b, 0},
                 {0xc9, 0xe9}, {0x10020ac, 0x20ac}, {0xffb3, '3'}, {0xffaf, '/'}, {0xfe51, 0}};
    for (const auto& c : cases) EXPECT_EQ(cq::app::keyCharacter(c.sym, 0), c.ch) << c.sym;
}

}  // namespace
