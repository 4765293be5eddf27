#pragma once
// Colours typed as "#RRGGBB" or by the name of one of the eleven swatches.
#include <string>

namespace quor {

struct Swatch {
    const char* name;
    const char* colour;
};
// White, Yellow, Orange, Red, Pink, Purple, Blue, Teal, Green, Grey, Black.
extern const Swatch kSwatches[11];

// "#" and six hex digits in upper case, or a swatch's colour for its name in
// any case; empty for anything else.
std::string parseColourName(const std::string& text);

}  // namespace quor
