#pragma once
// The whole X screen as a screenshot program sees it, for the window tests.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtk/gtk.h>

namespace cq::app::testing {

struct Pixel {
    int r = -1, g = -1, b = -1;
    bool operator<(const Pixel& o) const { return r != o.r ? r < o.r : g != o.g ? g < o.g : b < o.b; }
};

inline Pixel pixelAt(GdkPixbuf* pb, int x, int y) {
    Pixel p;
    if (!pb || x < 0 || y < 0 || x >= gdk_pixbuf_get_width(pb) || y >= gdk_pixbuf_get_height(pb)) return p;
    const guchar* row = gdk_pixbuf_get_pixels(pb) + y * gdk_pixbuf_get_rowstride(pb);
    const guchar* px = row + x * gdk_pixbuf_get_n_channels(pb);
    p.r = px[0];
    p.g = px[1];
    p.b = px[2];
    return p;
}

// Null when the screen could not be taken; the caller unrefs it.
inline GdkPixbuf* grabScreen() {
    const std::filesystem::path shot = std::filesystem::path(std::getenv("HOME")) / "screen.png";
    std::filesystem::remove(shot);
    const std::string command = "import -window root '" + shot.string() + "'";
    if (std::system(command.c_str()) != 0) return nullptr;
    return gdk_pixbuf_new_from_file(shot.c_str(), nullptr);
}

inline Pixel screenPixel(int x, int y) {
    GdkPixbuf* pb = grabScreen();
    const Pixel p = pixelAt(pb, x, y);
    if (pb) g_object_unref(pb);
    return p;
}

}  // namespace cq::app::testing
