#pragma once
// The layout of a Motion Graphics text layer at one time: characters
// (grapheme clusters), words, lines and glyphs with their faces and
// outlines, made with HarfBuzz and ICU and kept in one process-wide cache
// that every thread shares. A layout never changes once returned.

#include "cq/text/text_services.h"
#include "quor/motion/glyph_outline.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

struct NVGcontext;


namespace quor::motion {

struct Composition;
struct TextDocument;

// A face kept alive by whoever holds the handle (one count of the face).
using HeldFace = std::shared_ptr<cq::text::Face>;
HeldFace held(cq::text::Face* face);  // takes a count of its own

struct TextFace {
    std::string key;   // faceKey at the layout's size
    std::string name;  // PostScript name, possibly empty
    bool colour = false;
    HeldFace face;
};

struct TextGlyph {
    std::int32_t faceIndex = 0;
    std::uint16_t glyphId = 0;
    float x = 0;  // from its character's x
    float y = 0;  // from its line's baseline, down positive
    std::shared_ptr<const GlyphOutline> outline;  // null for blanks and colour faces
};

struct TextChar {
    float x = 0, y = 0, advance = 0;
    std::int32_t index = 0, nonSpaceIndex = -1, wordIndex = -1, lineIndex = 0;
    bool whiteSpace = false;
    std::int32_t firstGlyph = 0, glyphCount = 0;
};

struct TextLine {
    std::int32_t firstChar = 0, charCount = 0;
    float left = 0, right = 0, baseline = 0;
};

struct TextLayout {
    std::vector<TextChar> characters;
    std::vector<TextGlyph> glyphs;
    std::vector<TextLine> lines;
    std::vector<TextFace> faces;  // the layer's own face first, then fallbacks
    std::int32_t nonSpaceCount = 0, wordCount = 0;
    double fontSize = 0.01, ascent = 0, descent = 0, tracking = 0;
    std::int32_t justification = 0;
    float left = 0, top = 0, right = 0, bottom = 0;
    std::string summary;
};

// A colour glyph picture of one canvas (see colour_glyphs.h).
struct PictureKey {
    NVGcontext* canvas = nullptr;
    std::string face;
    std::int32_t glyph = 0;
    std::int32_t px = 0;
    bool operator<(const PictureKey& o) const {
        return std::tie(canvas, face, glyph, px) < std::tie(o.canvas, o.face, o.glyph, o.px);
    }
};
struct PictureEntry {
    int image = 0;
    std::int32_t width = 0, height = 0;
    float x = 0, y = 0, w = 0, h = 0;  // in ems from the glyph origin, y down
    std::uint64_t bytes = 0;
    std::int64_t lastUse = 0;
};

// Everything below is guarded by `mutex`, which is not recursive.
struct TextCaches {
    static constexpr std::size_t kMaxLayouts = 256;
    static constexpr std::uint64_t kOutlineBudget = 48ull << 20;
    static constexpr std::uint64_t kPictureBudget = 64ull << 20;

    std::mutex mutex;
    struct LayoutEntry {
        std::shared_ptr<const TextLayout> layout;
        std::uint64_t lastUse = 0;
    };
    std::map<std::string, LayoutEntry> layouts;
    std::uint64_t useCounter = 0, layoutsMade = 0;
    std::map<std::string, std::shared_ptr<const GlyphOutline>> outlines;
    std::uint64_t outlineBytes = 0;
    std::map<PictureKey, PictureEntry> pictures;
    std::uint64_t pictureBytes = 0;
    std::int64_t picturesMade = 0;
    // Opened faces by reference, and the fallback face chosen for each set
    // of characters (empty when no installed face has them).
    std::map<std::string, HeldFace> faces;
    std::map<std::string, std::string> facesByFont;  // font text -> key in faces
    std::map<std::u32string, cq::text::FaceReference> fallbacks;
};
TextCaches& textCaches();

// The layout of a text layer's text, or null when no face can be had for its
// font (the caller then draws the text its own way). Any thread.
std::shared_ptr<const TextLayout> layoutText(const Composition& composition, const TextDocument& document);

// Grapheme cluster boundaries in UTF-16 units: first 0, last the length.
std::vector<std::int32_t> characterBoundaries(const std::u16string& text);

// PostScript name (or the face's address), "@size", then the axis values of
// a variable face as " tag=value" sorted by tag.
std::string faceKey(const cq::text::Face* face, double size);

}  // namespace quor::motion
