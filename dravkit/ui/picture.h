#pragma once
// A decoded picture for stills and tools: upright, rows top to bottom with
// no padding. 8-bit RGBA, or one "l10r" word a pixel, or 16-bit
// premultiplied RGBA (8 bytes a pixel, only from the still reader).

#include <cstdint>
#include <vector>

namespace dravkit::ui {

struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    bool tenBit = false;
    bool sixteenBit = false;

    void clear() { *this = Picture(); }
};

}  // namespace dravkit::ui
