#pragma once
// Shortcut texts are written with Mac key glyphs and modifier words; these
// calls rewrite them into the key names a PC keyboard shows ("Ctrl+",
// "Alt+", "Shift+", "Backspace", ...). All are pure and thread-safe.

#include <string>
#include <string_view>

namespace dravkit {

// The glyph pass, then the word pass where a chord of words remains.
std::string windowsKeyNames(std::string_view text);

// Cheap checks (no allocation) that tell whether a rewrite would change
// anything.
bool hasMacKeys(std::string_view text);
bool hasMacKeyGlyphs(std::string_view text);
bool hasMacKeyWords(std::string_view text);

// The word pass alone ("Command+S" -> "Ctrl+S").
std::string windowsKeyWords(std::string_view text);

}  // namespace dravkit
