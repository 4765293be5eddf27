#pragma once
// A colour as the descriptions write it: "#RRGGBB".

#include <string>

#include "compat/nanovg/nanovg.h"

namespace quor {

// Red, green and blue each clamped to [0, 1] and rounded from x 255, in
// upper-case hex; the alpha is left out.
std::string formatHexColour(const NVGcolor& colour);

}  // namespace quor
