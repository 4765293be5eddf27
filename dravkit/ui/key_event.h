#pragma once
// One key press as the toolkit hands it to panels and the app.

#include <cstdint>

namespace dravkit::ui {

// Key codes: printable keys by their US-layout character (letters upper
// case); Space 32, Esc 256, Return 257, Tab 258, Backspace 259, Insert 260,
// Forward Delete 261, Right 262, Left 263, Down 264, Up 265, Page Up 266,
// Page Down 267, Home 268, End 269, F1 to F24 290 to 313, keypad 0 to 9
// 320 to 329, keypad minus 333, plus 334, Enter 335.
enum KeyModifier : std::uint32_t {
    kModShift = 1,
    kModControl = 2,
    kModOption = 4,
    kModCmd = 8,
    kModCapsLock = 16,
    kModNumLock = 32,
};

struct KeyEvent {
    std::int32_t key = 0;
    std::int32_t scan = 0;
    std::uint32_t modifiers = 0;
    std::uint8_t repeat = 0;
    std::int32_t character = 0;  // lower case, 0 when the key types none
};

}  // namespace dravkit::ui
