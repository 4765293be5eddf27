#pragma once
// Pictures of colour glyphs (emoji, COLR layers) for the Motion Graphics
// renderer: premultiplied RGBA nanovg images at a power-of-two size, cached
// per canvas in the text caches under their mutex.

#include "cq/text/text_layout.h"

#include <cstdint>
#include <vector>

struct NVGcontext;

namespace quor::motion {

// One layer of a picture: a grey coverage in one colour, or (from a colour
// bitmap font) premultiplied RGBA pixels of its own.
struct GlyphLayer {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;  // from the glyph origin, y down
    std::vector<std::uint8_t> alpha;                       // width x height
    float r = 0, g = 0, b = 0, a = 1;                      // not premultiplied
    std::vector<std::uint8_t> rgba;                        // width x height x 4 when not empty
};

// The smallest of 32, 64, 128, 256 and 512 pixels an em that is at least
// `pixelsPerEm` (512 for anything larger).
int picturePixelsPerEm(double pixelsPerEm);

// The glyph's picture for drawing at `pixelsPerEm` on `canvas`, with its
// rectangle in layer units from the glyph origin in `out` (x, y, w, h); 0
// when there is nothing to draw. `frame` marks the entry as in use, so the
// byte budget never drops what is on screen. Call on the canvas's thread.
int colourGlyphPicture(NVGcontext* canvas, const TextLayout& layout, const TextGlyph& glyph, double pixelsPerEm,
                       std::int64_t frame, float out[4]);

// The layers of a glyph at `px` pixels an em, in drawing order: COLR layers
// in palette 0's colours (the text colour drawn black), a colour bitmap
// scaled from its nearest size, else the plain glyph in black.
std::vector<GlyphLayer> colourGlyphLayers(cq::text::Face* face, std::uint32_t glyph, float px);

}  // namespace quor::motion
