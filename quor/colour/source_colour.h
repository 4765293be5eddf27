#pragma once
// What a media source's own colour metadata says: the input transform it
// implies (Auto) and the phrase that names where that came from, and the
// text of what a picture's tone mapping does.

#include <string>
#include <string_view>

#include "cq/color/space.h"

namespace cadrell {
struct MediaSource;
}

namespace dravkit::ui {
struct Lut;
}

namespace quor {

// The ASCII letters and digits of `text`, lower-cased; every other byte dropped.
std::string alnumLower(std::string_view text);

// The input transform (space, range; never a LUT) the source's metadata
// implies: a still's PQ or HLG tag, a camera's log curve and gamut, a movie's
// HLG, PQ or sRGB tags; Rec.709 video range otherwise.
cq::color::PictureColour transformFromMetadata(const cadrell::MediaSource& source);

// "its PQ tag (a still)", "the camera's metadata (…)", "no colour metadata", …
std::string describeSourceColour(const cadrell::MediaSource& source);

// A LUT's tables: "1D 1024", "3D 33", "1D 1024 + 3D 33".
std::string lutDescription(const dravkit::ui::Lut& lut);

// What the tone mapping of `colour` does, with a few sample points; empty
// when nothing is tone-mapped.
std::string toneMapText(const cq::color::PictureColour& colour);

}  // namespace quor
