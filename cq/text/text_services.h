#pragma once
// The text services on FreeType, HarfBuzz and fontconfig: face records made
// from installed fonts or from the program's own collections, their names,
// metrics and weights, the installed families, and single-face collections
// (cached, shared by every thread) that texts are shaped with.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FT_FaceRec_;
struct hb_font_t;

namespace cq::text {

struct MacFace;

// An axis tag holds its first character in the lowest byte ("wght" is
// 0x74686777), the reverse of FreeType's and HarfBuzz's order.
struct AxisValue {
    std::uint32_t tag = 0;
    float value = 0;
};

// Which face a record or a collection is made of: a file, the face's index in
// it (a named instance in bits 16 and up) and axis values over the defaults.
struct FaceReference {
    std::string path;
    int index = 0;
    std::vector<AxisValue> axes;
};

struct FaceNames {
    std::string postScriptName, family, style, fullName;
};

// A face shared by a count: whoever is handed one owns one count and gives it
// back with releaseFace. The FreeType face belongs to one thread at a time.
struct Face {
    std::atomic<int> count{1};
    FaceNames names;
    std::string filePath;
    int faceIndex = 0;
    int weight = 400;  // 1 to 1000
    int stretch = 5;   // width class, 1 to 9
    bool italic = false;
    bool ownFace = false;  // from the program's own collections
    double weightValue = 0;
    double widthValue = 0;
    FaceReference reference;
    FT_FaceRec_* ftFace = nullptr;
    hb_font_t* hbFont = nullptr;
};

// Why no text can be laid out (FreeType or fontconfig failed to start);
// empty when they work.
std::string unavailableReason();

// Each returns a face with one count for the caller, or null.
Face* faceFromReference(const FaceReference& reference, const MacFace* row);
Face* faceFromFile(const MacFace& row);  // the row's own face
Face* systemFaceByFullName(const std::string& name);
Face* systemFaceByPostScriptName(const std::string& name);
// The installed face of a family nearest a weight value: upright before
// italic, and with `preferNormalWidth` normal width before condensed.
Face* closestSystemFace(const std::string& family, double weightValue, bool preferNormalWidth);
void releaseFace(Face* face);
const FaceNames* faceNames(const Face* face);

// A name of the face's name table in English (US) when it has one, else the
// first: 1 family, 2 subfamily, 4 full name, 6 PostScript name, 16 and 17
// the typographic family and subfamily.
std::string nameText(const Face* face, int nameId);

struct VerticalMetrics {
    double ascent = 0.8, descent = 0.2, lineGap = 0;  // in ems, descent positive
};
VerticalMetrics verticalMetrics(const Face* face);

// An OpenType weight (100 to 950, clamped) on the scale -0.8 to 0.7.
double weightValue(int weight);

// The installed face that fontconfig ranks first for `family` among those
// holding every character of `chars`, a colour face first with `colour`
// (emoji); false when none holds them all.
bool fallbackReference(const std::u32string& chars, const std::string& family, bool colour, FaceReference& out);

// Every installed family once, in fontconfig's order; none begins with "@"
// or ".".
std::vector<std::string> systemFamilyNames();

// A face ready for shaping; immutable, so any thread may shape with it.
struct ShapingFont;
struct FaceCollection {
    std::shared_ptr<const ShapingFont> font;
    std::string family;
    int weight = 400;
    int style = 0;  // 0 upright, 2 italic
    int stretch = 5;
};
hb_font_t* shapingFont(const FaceCollection& collection);  // null when empty
std::string faceReferenceKey(const FaceReference& reference);
// From the cache of the 64 most recently used, else built and cached.
bool singleFaceCollection(const FaceReference& reference, FaceCollection& out);
bool buildSingleFaceCollection(const FaceReference& reference, FaceCollection& out);

// One line of text shaped in one face, ligatures off.
struct GlyphRun {
    std::shared_ptr<const ShapingFont> font;
    float emSize = 0;
    std::vector<std::uint32_t> glyphs;
    std::vector<float> advances;
    std::vector<std::pair<float, float>> offsets;  // along the line and upward
    std::vector<std::uint32_t> clusters;           // the byte each glyph starts at
    std::uint32_t textPosition = 0, textLength = 0;
    float originX = 0, originY = 0;
};
struct TextFormat {
    FaceCollection collection;
    double size = 0;
};
TextFormat makeTextFormat(const FaceCollection& collection, double size);
// False without a font; the run's advances sum to the text's width.
bool shapeText(const TextFormat& format, const std::string& text, GlyphRun& run);

}  // namespace cq::text
