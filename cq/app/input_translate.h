#pragma once
// Pure translations from the window system's input to the app's units, kept
// free of GTK so they can be tested without a display.

#include <cstdint>
#include <string>
#include <vector>

namespace cq::app {

// X modifier state bits (Shift 1, Lock 2, Control 4, Mod1 8, Mod2 16,
// Mod5 128) to the app's bits.
unsigned modifierBits(unsigned xState);
bool isAltGr(unsigned xState);  // ISO_Level3_Shift (Mod5) held

// Scroll events to wheel notches: a positive dy turns away from the user, a
// positive dx to the left. `direction` 0 up, 1 down, 2 left, 3 right,
// 4 smooth with its deltas (touchpads give fractions).
struct WheelNotches {
    float dx = 0;
    float dy = 0;
};
WheelNotches wheelNotches(int direction, double deltaX, double deltaY);

// Typed text: whether a code point is kept (printable, no surrogates, not
// the private function-key range 0xF700-0xF8FF), and Ctrl chords are not
// text unless AltGr is held.
bool takesCodePoint(std::uint32_t codePoint);
bool isCtrlChord(unsigned xState);
void appendUtf8(std::string& out, std::uint32_t codePoint);
std::vector<std::uint32_t> decodeUtf8(const std::string& text);

// The CSS cursor name of a toolkit cursor kind.
const char* cursorName(int kind);

// Where a window's graphics start: the client size when it has one, else
// 1280 wide and 800 high (a height of `titleBar` or less counts as none).
struct PixelSize {
    int width = 0;
    int height = 0;
};
PixelSize graphicsStartSize(int clientWidth, int clientHeight, int titleBar);

}  // namespace cq::app
