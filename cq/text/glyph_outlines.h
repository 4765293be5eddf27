#pragma once
// A glyph's outline read through FreeType.

#include "quor/motion/glyph_outline.h"

#include <cstdint>
#include <memory>

namespace cq::text {
struct Face;
}

namespace quor::motion {

// The glyph unhinted at `emSize` (one unit per unit of the em size) with the
// face's variations applied, y down, quadratic curves raised exactly to
// cubics; null when the glyph cannot be read or has no contours (a space).
// The face is used by this thread only for the call.
std::shared_ptr<const GlyphOutline> glyphOutline(cq::text::Face* face, float emSize, std::uint32_t glyphId);

}  // namespace quor::motion
