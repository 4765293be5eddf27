#pragma once
// The chrome of tool windows drawn with cairo and Pango: a palette frame
// (caption, border, close box, corner button, title) and the picture of a
// Motion Editor window's title bar and menu bar, used on screen and in
// scripted snapshots. Sizes are in the cairo context's units times `scale`.

#include <string>

typedef struct _cairo cairo_t;

namespace cq::app {

// A palette frame of w x h units; `corner` draws the effect palette's "≡▾".
void paintPaletteFrame(cairo_t* cr, double width, double height, double scale, const std::string& title, bool corner);

// A decorated window's frame as the desktop shows it, dark: a title bar of
// `titleBar` points with the title and the caption buttons drawn as lines,
// and a menu bar of `menuBar` points holding "Layer".
void paintToolWindowFrameImage(cairo_t* cr, double width, double height, double scale, const std::string& title,
                               double titleBar, double menuBar);

}  // namespace cq::app
