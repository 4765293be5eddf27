#include "cq/app/frame_paint.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "cq/app/menu_rows.h"

namespace cq::app {
namespace {

void rgb(cairo_t* cr, int r, int g, int b) { cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0); }

// Text in `font` with its left edge at x, centred on the line y; elided to
// `width` when that is above 0, or centred between x and x + width when
// `centred`.
void text(cairo_t* cr, const std::string& s, const char* font, double size, double x, double y, double width,
          bool centred) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = pango_font_description_from_string(font);
    pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_text(layout, s.c_str(), -1);
    if (width > 0 && !centred) {
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        pango_layout_set_width(layout, int(std::max(1.0, width) * PANGO_SCALE));
    }
    int tw = 0, th = 0;
    pango_layout_get_pixel_size(layout, &tw, &th);
    cairo_move_to(cr, centred ? x + (width - tw) / 2 : x, y - th / 2.0);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(desc);
    g_object_unref(layout);
}

}  // namespace

void paintPaletteFrame(cairo_t* cr, double w, double h, double s, const std::string& title, bool corner) {
    rgb(cr, 37, 37, 41);
    cairo_paint(cr);
    rgb(cr, 60, 60, 66);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
    cairo_stroke(cr);
    cairo_rectangle(cr, 0, 26 * s - 1, w, 1);
    cairo_fill(cr);
    rgb(cr, 170, 170, 178);
    const double mid = 13 * s;
    text(cr, "\u2715", "Noto Sans Symbols 2", 13 * s, 4 * s, mid, 20 * s, true);
    if (corner) text(cr, "\u2261\u25BE", "Noto Sans Symbols 2", 13 * s, w - 34 * s, mid, 28 * s, true);
    rgb(cr, 236, 236, 240);
    text(cr, title, "Noto Sans SemiBold", 12 * s, 30 * s, mid, w - (38 + (corner ? 40 : 0)) * s, false);
}

void paintToolWindowFrameImage(cairo_t* cr, double w, double h, double s, const std::string& title, double titleBar,
                               double menuBar) {
    const double tb = titleBar * s, mb = menuBar * s;
    rgb(cr, 32, 32, 32);
    cairo_paint(cr);
    rgb(cr, 230, 230, 230);
    text(cr, title, "Noto Sans", 12 * s, 12 * s, tb / 2, std::max(1.0, w - 12 * s - 3 * 46 * s), false);
    // The caption buttons, 46 points wide each: minimise, maximise, close.
    cairo_set_line_width(cr, std::max(1.0, s));
    const double cy = tb / 2, half = 5 * s;
    for (int i = 0; i < 3; ++i) {
        const double cx = w - (2.5 - i) * 46 * s;
        if (i == 0) {
            cairo_move_to(cr, cx - half, cy);
            cairo_line_to(cr, cx + half, cy);
        } else if (i == 1) {
            cairo_rectangle(cr, cx - half, cy - half, 2 * half, 2 * half);
        } else {
            cairo_move_to(cr, cx - half, cy - half);
            cairo_line_to(cr, cx + half, cy + half);
            cairo_move_to(cr, cx + half, cy - half);
            cairo_line_to(cr, cx - half, cy + half);
        }
        cairo_stroke(cr);
    }
    rgb(cr, 30, 30, 30);
    cairo_rectangle(cr, 0, tb, w, mb);
    cairo_fill(cr);
    rgb(cr, 230, 230, 230);
    text(cr, menuLabel("&Layer"), "Noto Sans", 12 * s, 8 * s, tb + mb / 2, 0, false);
    rgb(cr, 60, 60, 66);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
    cairo_stroke(cr);
}

}  // namespace cq::app
