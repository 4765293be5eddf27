#pragma once
// Where palette frames open and how large their bodies are: the place the
// user last left one and the body size last given to each scope and effect,
// kept in "palettes.json" in the data folder across runs.

#include <map>
#include <string>
#include <utility>

namespace cq::app {

struct PaletteLayout {
    bool loaded = false;  // the file was looked at (read or found missing)
    // The remembered top-left of a palette frame in points in the document
    // window's client area; -1, -1 when nothing is remembered.
    int placeX = -1;
    int placeY = -1;
    // Body sizes in points by "scope:N", "effect:ID" or "effect:default".
    std::map<std::string, std::pair<float, float>> sizes;
};

// The process's layout, read from the file on the first call.
PaletteLayout& paletteLayout();
// The file's path; empty when the data folder is unknown.
std::string paletteLayoutPath();
// Writes the whole layout to the file (a temporary file moved into place;
// a failure is logged and leaves the previous file).
void savePaletteLayout();

// The file's text read into a layout (defaults for what does not read), and
// the text written for one.
PaletteLayout parsePaletteLayout(const std::string& text);
std::string paletteLayoutText(const PaletteLayout& layout);
// Reads `path` into `layout` (marking it loaded); writes `layout` to `path`.
void readPaletteLayout(const std::string& path, PaletteLayout& layout);
bool writePaletteLayout(const std::string& path, const PaletteLayout& layout);

}  // namespace cq::app
