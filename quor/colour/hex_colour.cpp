#include "quor/colour/hex_colour.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quor {

std::string formatHexColour(const NVGcolor& colour) {
    const auto byte = [](float v) {
        // NaN reads as 0 rather than as an undefined conversion.
        const float c = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
        return unsigned(std::lround(c * 255.0f));
    };
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(colour.r), byte(colour.g), byte(colour.b));
    return text;
}

}  // namespace quor
