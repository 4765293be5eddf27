#pragma once
// A text clip's look as the "params" object of its title part keeps it.
#include <string>

#include "dravkit/sequence/json.h"

namespace quor::motion {

struct TextClipStyle {
    std::string text = "Title";
    std::string font = "Avenir";
    std::string weight = "bold";
    std::string color = "#FFFFFF";
    std::string align = "center";
    double size = 9, x = 50, y = 50, scale = 1, rotationDeg = 0, opacity = 1;
};

// Each member of the right type read, the default otherwise.
TextClipStyle textStyleOf(const dravkit::sequence::Json& params);
// "text" always; every other key only while it differs from its default.
void writeTextStyle(const TextClipStyle& style, dravkit::sequence::Json& params);

}  // namespace quor::motion
