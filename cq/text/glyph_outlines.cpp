#include "cq/text/glyph_outlines.h"

#include "cq/text/text_services.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace quor::motion {

namespace {

struct Walk {
    OutlineSink* sink;
    double scale;  // outline units to em-size units
    double x = 0, y = 0;
};

int moveTo(const FT_Vector* to, void* user) {
    Walk& w = *static_cast<Walk*>(user);
    w.x = to->x * w.scale;
    w.y = -to->y * w.scale;
    w.sink->beginFigure(w.x, w.y);
    return 0;
}

int lineTo(const FT_Vector* to, void* user) {
    Walk& w = *static_cast<Walk*>(user);
    w.x = to->x * w.scale;
    w.y = -to->y * w.scale;
    w.sink->addLine(w.x, w.y);
    return 0;
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    Walk& w = *static_cast<Walk*>(user);
    const double cx = control->x * w.scale, cy = -control->y * w.scale;
    const double ex = to->x * w.scale, ey = -to->y * w.scale;
    // The cubic that traces the quadratic exactly.
    w.sink->addBezier(w.x + 2.0 / 3.0 * (cx - w.x), w.y + 2.0 / 3.0 * (cy - w.y), ex + 2.0 / 3.0 * (cx - ex),
                      ey + 2.0 / 3.0 * (cy - ey), ex, ey);
    w.x = ex;
    w.y = ey;
    return 0;
}

int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    Walk& w = *static_cast<Walk*>(user);
    w.x = to->x * w.scale;
    w.y = -to->y * w.scale;
    w.sink->addBezier(c1->x * w.scale, -c1->y * w.scale, c2->x * w.scale, -c2->y * w.scale, w.x, w.y);
    return 0;
}

}  // namespace

std::shared_ptr<const GlyphOutline> glyphOutline(cq::text::Face* face, float emSize, std::uint32_t glyphId) {
    if (!face || !face->ftFace) return nullptr;
    FT_Face ft = face->ftFace;
    // At one pixel per design unit, so that no precision is lost to the
    // 26.6 grid whatever the em size.
    const FT_UShort units = ft->units_per_EM ? ft->units_per_EM : 1000;
    if (FT_IS_SCALABLE(ft) == 0 || FT_Set_Char_Size(ft, 0, FT_F26Dot6(units) * 64, 72, 72) != 0) return nullptr;
    if (FT_Load_Glyph(ft, glyphId, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return nullptr;
    auto outline = std::make_shared<GlyphOutline>();
    OutlineSink sink(*outline);
    Walk walk{&sink, double(emSize) / (64.0 * units)};
    const FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
    if (FT_Outline_Decompose(&ft->glyph->outline, &funcs, &walk) != 0) return nullptr;
    if (!sink.finish()) return nullptr;
    return outline;
}

}  // namespace quor::motion
