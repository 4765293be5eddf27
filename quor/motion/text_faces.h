#pragma once
// Which font a text layer names, and the variation axes a face offers it.

#include <cstdint>
#include <string>

namespace quor::motion {

struct Composition;

// One variation axis of a layer's face: its range, default and the value
// the layer uses.
struct FontAxis {
    std::string tag;   // four characters
    std::string name;  // the axis's own name, or the tag
    double min = 0, max = 0, defaultValue = 0, value = 0;
};

// The font spec of a layer's font name: the name itself when it already is a
// family and weight spec (holds 0x1F) or names no font of the composition;
// else the font's name, family and style joined by 0x1E.
std::string fontSpec(const Composition& composition, const std::string& fontName);

// A tag's four bytes from the lowest, each one character.
std::string axisTagText(std::uint32_t tag);

}  // namespace quor::motion
