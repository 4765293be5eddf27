#pragma once
// A parsed Motion Graphics composition: what the sequence model looks at so
// far (its size, timing and top-level layers). Read once, then shared
// read-only.

#include "dravkit/sequence/json.h"

#include <string>
#include <vector>

namespace quor::motion {

struct Layer {
    int kind = 3;     // the layer type 0..15; anything else is kept as 3, a null layer
    int rawKind = 3;  // "ty" as the file gave it
    std::string name;
    int index = 0;                    // "ind"
    dravkit::sequence::Json extras;  // the members the reader did not take
};

// An entry of the composition's font list ("fonts" "list").
struct Font {
    std::string name;    // "fName", the name text layers use
    std::string family;  // "fFamily"
    std::string style;   // "fStyle"
};

// A text layer's text at one time: the fields its layout reads.
struct TextDocument {
    std::string text;
    std::string fontName;
    double size = 0;
    double lineHeight = 0;
    double tracking = 0;  // thousandths of an em
    double baselineShift = 0;
    int justification = 0;
    int caps = 0;  // 0 none, 1 all capitals, 2 small capitals
    bool box = false;
    double boxX = 0, boxY = 0, boxWidth = 0, boxHeight = 0;
    dravkit::sequence::Json extras;  // the editor's own settings ("middle", "va")
};

struct Composition {
    std::string version;
    std::string name;
    double width = 0;
    double height = 0;
    double frameRate = 30;
    double inPoint = 0;
    double outPoint = 0;
    std::vector<Layer> layers;  // top layer first
    std::string baseFolder;
    std::vector<Font> fonts;

    // The font whose name equals `name` byte for byte, or null.
    const Font* fontByName(const std::string& name) const;
};

// Fills `composition` from the root value of a composition text; false with
// the reason when the root is no composition.
bool readComposition(const dravkit::sequence::Json& root, const std::string& baseFolder, Composition& composition,
                     std::string& error);

}  // namespace quor::motion
