#pragma once
// The faces of a TrueType or OpenType font file or collection, with their
// full names and vertical metrics scaled to the face height.
#include <string>
#include <utility>
#include <vector>

namespace cq::text {

struct FontFace {
    int index = 0;
    std::string name;
    float ascender = 0.8f;
    float descender = -0.2f;
    float lineGap = 0.0f;
    float capHeight = 0.6f;
};

// Empty when the file cannot be opened.
std::vector<FontFace> fontFileFaces(const std::string& path);

// The faces of a known path: for each (index, name), in that order, the face
// read with that index under the given name; others are left out.
std::vector<FontFace> selectKnownFaces(const std::vector<FontFace>& faces,
                                       const std::vector<std::pair<int, std::string>>& known);

} // namespace cq::text
