#pragma once
// One face of a font file with its vertical metrics, as fractions of the
// face's ascender minus descender.

#include <string>

namespace dravkit {

struct FontFaceInfo {
    int faceIndex = 0;
    std::string fullName;
    float ascender = 0.8f;
    float descender = -0.2f;  // negative
    float lineGap = 0;
    float capHeight = 0.6f;
};

}  // namespace dravkit
