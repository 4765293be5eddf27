#pragma once
// One key press as the toolkit hands it to panels and the app.

#include <cstdint>

namespace dravkit::ui {

// Modifier bits of the input record and key events. The Ctrl key is the
// app's command modifier; the app's own names for the same bits follow.
enum Modifier : std::uint32_t { kShift = 1, kAlt = 4, kCtrl = 8, kCapsLock = 16, kNumLock = 32 };
enum KeyModifier : std::uint32_t {
    kModShift = kShift,
    kModControl = 2,  // no key sets it on this platform
    kModOption = kAlt,
    kModCmd = kCtrl,
    kModCapsLock = kCapsLock,
    kModNumLock = kNumLock,
};

// Key codes: printable keys by their US-layout ASCII code, the rest below.
enum Key : std::int32_t {
    kKeyEscape = 256,
    kKeyEnter = 257,
    kKeyTab = 258,
    kKeyBackspace = 259,
    kKeyInsert = 260,
    kKeyDelete = 261,
    kKeyRight = 262,
    kKeyLeft = 263,
    kKeyDown = 264,
    kKeyUp = 265,
    kKeyPageUp = 266,
    kKeyPageDown = 267,
    kKeyHome = 268,
    kKeyEnd = 269,
    kKeyF1 = 290,
    kKeyPad0 = 320,
    kKeyPadMinus = 333,
    kKeyPadPlus = 334,
    kKeyPadEnter = 335,
};

struct KeyEvent {
    std::int32_t key = 0;
    std::int32_t scanCode = 0;
    std::uint32_t modifiers = 0;  // sampled at the press
    bool repeat = false;
    std::uint32_t character = 0;  // lower-case character the key types, 0 when none

    // +1 for the keys that raise, -1 for those that lower, else 0.
    int plusMinus() const;
};

}  // namespace dravkit::ui
