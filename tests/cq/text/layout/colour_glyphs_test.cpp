#include "cq/text/colour_glyphs.h"

#include "compat/nanovg/nanovg.h"
#include "cq/text/text_services.h"
#include "layout_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace quor::motion;

namespace {

// A canvas whose back end keeps the RGBA pictures it is given.
struct Backend {
    std::map<int, std::vector<std::uint8_t>> images;
    std::map<int, std::pair<int, int>> sizes;
    int next = 1, rgbaMade = 0, deleted = 0;
};

NVGcontext* makeCanvas(Backend& b) {
    NVGparams p{};
    p.userPtr = &b;
    p.renderCreate = [](void*) { return 1; };
    p.renderCreateTexture = [](void* u, int type, int w, int h, int, const unsigned char* data) {
        auto& be = *static_cast<Backend*>(u);
        const int id = be.next++;
        if (type == NVG_TEXTURE_RGBA && data) {
            be.images[id].assign(data, data + std::size_t(w) * std::size_t(h) * 4);
            be.sizes[id] = {w, h};
            ++be.rgbaMade;
        }
        return id;
    };
    p.renderDeleteTexture = [](void* u, int image) { return int(static_cast<Backend*>(u)->images.erase(image)); };
    p.renderUpdateTexture = [](void*, int, int, int, int, int, const unsigned char*) { return 1; };
    p.renderGetTextureSize = [](void* u, int image, int* w, int* h) {
        auto& be = *static_cast<Backend*>(u);
        *w = be.sizes[image].first;
        *h = be.sizes[image].second;
        return 1;
    };
    p.renderViewport = [](void*, float, float, float) {};
    p.renderCancel = [](void*) {};
    p.renderFlush = [](void*) {};
    p.renderFill = [](void*, NVGpaint*, NVGcompositeOperationState, NVGscissor*, float, const float*, const NVGpath*,
                      int) {};
    p.renderStroke = [](void*, NVGpaint*, NVGcompositeOperationState, NVGscissor*, float, float, const NVGpath*,
                        int) {};
    p.renderTriangles = [](void*, NVGpaint*, NVGcompositeOperationState, NVGscissor*, const NVGvertex*, int,
                           float) {};
    p.renderDelete = [](void* u) { ++static_cast<Backend*>(u)->deleted; };
    return nvgCreateInternal(&p);
}

// A COLR v0 font: "A" is a red square (palette 0) under a smaller square in
// the text's own colour (0xFFFF); the space has no contours.
std::string layeredFont() {
    const std::string dir = std::string(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") + "/colr";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/Layered.ttf";
    std::ofstream(dir + "/make.py") << R"(import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.colorLib.builder import buildCOLR, buildCPAL
def square(x0, y0, x1, y1):
    p = TTGlyphPen(None)
    p.moveTo((x0, y0)); p.lineTo((x0, y1)); p.lineTo((x1, y1)); p.lineTo((x1, y0)); p.closePath()
    return p.glyph()
order = [".notdef", "space", "A", "outer", "inner"]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(order)
fb.setupCharacterMap({0x20: "space", 0x41: "A"})
fb.setupGlyf({".notdef": square(0, 0, 500, 700), "space": TTGlyphPen(None).glyph(), "A": square(0, 0, 800, 800),
              "outer": square(0, 0, 800, 800), "inner": square(300, 300, 500, 500)})
fb.setupHorizontalMetrics({g: (1000, 300 if g == "inner" else 0) for g in order})  # side bearing = xMin
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Layered", "styleName": "Regular", "psName": "Layered-Regular"})
fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
fb.setupPost()
fb.font["COLR"] = buildCOLR({"A": [("outer", 0), ("inner", 0xFFFF)]})
fb.font["CPAL"] = buildCPAL([[(1.0, 0.0, 0.0, 1.0)]])
fb.save(sys.argv[1])
)";
    // The system interpreter, which has python3-fonttools.
    const std::string command = "/usr/bin/python3 " + dir + "/make.py " + path;
    return std::system(command.c_str()) == 0 ? path : std::string();
}

// A one-face layout over a face of our own, as the renderer would hold it.
TextLayout layoutOf(cq::text::Face* face, double size) {
    TextLayout l;
    l.fontSize = size;
    l.faces.push_back({faceKey(face, size), face->names.postScriptName, true, held(face)});
    return l;
}

struct Pixel {
    int r, g, b, a;
};
Pixel pixelAt(const Backend& be, int image, int x, int y) {
    const auto& px = be.images.at(image);
    const int w = be.sizes.at(image).first;
    const std::size_t i = (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
    return {px[i], px[i + 1], px[i + 2], px[i + 3]};
}

}  // namespace

TEST(ColourGlyphs, PowerOfTwoPixelSizes) {
    const std::pair<double, int> cases[] = {{1, 32}, {20, 32}, {32, 32}, {33, 64}, {256, 256}, {257, 512}, {1000, 512}};
    for (const auto& [s, px] : cases) EXPECT_EQ(picturePixelsPerEm(s), px) << s;
}

TEST(ColourGlyphs, ColrLayersInPaletteColoursAndTheTextColourBlack) {
    const std::string path = layeredFont();
    ASSERT_FALSE(path.empty());
    cq::text::Face* face = cq::text::faceFromReference({path, 0, {}}, nullptr);
    ASSERT_TRUE(face);
    const TextLayout l = layoutOf(face, 32);  // at 32 units an em the rectangle is in pixels
    cq::text::releaseFace(face);
    Backend be;
    NVGcontext* canvas = makeCanvas(be);
    TextGlyph a;
    a.glyphId = 2;
    float rect[4];
    const int image = colourGlyphPicture(canvas, l, a, 20, 1, rect);
    ASSERT_NE(image, 0);
    // The outer square spans 0 to 25.6 pixels, the inner one 9.6 to 16 (y up).
    const auto at = [&](double gx, double gy) { return pixelAt(be, image, int(gx - rect[0]), int(gy - rect[1])); };
    const Pixel red = at(4, -4), black = at(12.8, -12.8), outside = at(-1, 2);
    EXPECT_EQ(std::vector<int>({red.r, red.g, red.b, red.a}), std::vector<int>({255, 0, 0, 255}));
    EXPECT_EQ(std::vector<int>({black.r, black.g, black.b, black.a}), std::vector<int>({0, 0, 0, 255}));
    EXPECT_EQ(outside.a, 0);
    EXPECT_NEAR(rect[2], float(be.sizes[image].first), 1e-4);

    // A glyph without colour layers is pictured black from its outline.
    TextGlyph plain;
    plain.glyphId = 0;
    const int plainImage = colourGlyphPicture(canvas, l, plain, 20, 1, rect);
    ASSERT_NE(plainImage, 0);
    const Pixel inside = pixelAt(be, plainImage, int(8 - rect[0]), int(-8 - rect[1]));
    EXPECT_EQ(std::vector<int>({inside.r, inside.g, inside.b, inside.a}), std::vector<int>({0, 0, 0, 255}));

    // A blank glyph has no picture, and asking again rasterises nothing.
    TextGlyph space;
    space.glyphId = 1;
    EXPECT_EQ(colourGlyphPicture(canvas, l, space, 20, 1, rect), 0);
    const int made = be.rgbaMade;
    EXPECT_EQ(colourGlyphPicture(canvas, l, space, 20, 2, rect), 0);
    EXPECT_EQ(be.rgbaMade, made);
    {
        TextCaches& caches = textCaches();
        std::lock_guard<std::mutex> lock(caches.mutex);
        EXPECT_EQ(caches.pictures.count({canvas, "Layered-Regular", 1, 32}), 1u);
    }
    nvgDeleteInternal(canvas);
}

TEST(ColourGlyphs, EmojiInColourPerCanvasAndDroppedWithItsCanvas) {
    auto l = layouttest::layout(layouttest::document("\xF0\x9F\x98\x80", 48));  // a grinning face
    ASSERT_TRUE(l);
    ASSERT_EQ(l->glyphs.size(), 1u);
    const TextGlyph& glyph = l->glyphs[0];
    ASSERT_EQ(l->faces.size(), 2u);
    EXPECT_TRUE(l->faces[std::size_t(glyph.faceIndex)].colour);
    EXPECT_FALSE(glyph.outline);

    // A joined sequence (man, ZWJ, woman, ZWJ, girl) is one character in one colour glyph.
    auto family = layouttest::layout(layouttest::document(
        "a\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 48));
    ASSERT_EQ(family->characters.size(), 2u);
    EXPECT_EQ(family->characters[1].glyphCount, 1);
    EXPECT_TRUE(family->faces[std::size_t(family->glyphs.back().faceIndex)].colour);

    Backend one, two;
    NVGcontext* first = makeCanvas(one);
    NVGcontext* second = makeCanvas(two);
    float rect[4];
    const int image = colourGlyphPicture(first, *l, glyph, 60, 1, rect);
    ASSERT_NE(image, 0);
    EXPECT_NEAR(rect[2], 48.0f * float(one.sizes[image].first) / 64.0f, 1e-3);  // made at 64, sized by the font
    int yellow = 0;
    const auto& px = one.images[image];
    for (std::size_t i = 0; i < px.size(); i += 4)
        yellow += px[i + 3] > 200 && px[i] > 200 && px[i + 1] > 120 && px[i + 2] < 90;
    EXPECT_GT(yellow, 100);
    EXPECT_NE(colourGlyphPicture(second, *l, glyph, 60, 1, rect), 0);
    EXPECT_EQ(one.rgbaMade, 1);
    EXPECT_EQ(two.rgbaMade, 1);

    nvgDeleteInternal(first);
    EXPECT_EQ(one.deleted, 1);  // the back end's own teardown still runs
    {
        TextCaches& caches = textCaches();
        std::lock_guard<std::mutex> lock(caches.mutex);
        for (const auto& [key, entry] : caches.pictures) EXPECT_NE(key.canvas, first);
    }
    Backend three;
    NVGcontext* third = makeCanvas(three);  // may well reuse the first's address
    EXPECT_NE(colourGlyphPicture(third, *l, glyph, 60, 2, rect), 0);
    EXPECT_EQ(three.rgbaMade, 1);
    nvgDeleteInternal(second);
    nvgDeleteInternal(third);
}

TEST(ColourGlyphs, PastTheBudgetOnlyThisCanvassOlderPicturesGo) {
    const std::string path = layeredFont();
    ASSERT_FALSE(path.empty());
    cq::text::Face* face = cq::text::faceFromReference({path, 0, {}}, nullptr);
    ASSERT_TRUE(face);
    const TextLayout l = layoutOf(face, 32);
    cq::text::releaseFace(face);
    Backend mine, other;
    NVGcontext* canvas = makeCanvas(mine);
    NVGcontext* second = makeCanvas(other);
    TextGlyph a;
    a.glyphId = 2;
    float rect[4];
    const int old = colourGlyphPicture(canvas, l, a, 20, 1, rect);     // frame 1
    const int shown = colourGlyphPicture(canvas, l, a, 40, 5, rect);   // frame 5
    const int elsewhere = colourGlyphPicture(second, l, a, 20, 1, rect);
    ASSERT_TRUE(old && shown && elsewhere);
    TextCaches& caches = textCaches();
    std::uint64_t saved = 0;
    {
        std::lock_guard<std::mutex> lock(caches.mutex);
        saved = caches.pictureBytes;
        caches.pictureBytes = TextCaches::kPictureBudget + 1;
    }
    EXPECT_NE(colourGlyphPicture(canvas, l, a, 100, 5, rect), 0);  // a miss in frame 5
    EXPECT_EQ(mine.images.count(old), 0u);
    EXPECT_EQ(mine.images.count(shown), 1u);
    EXPECT_EQ(other.images.count(elsewhere), 1u);
    {
        std::lock_guard<std::mutex> lock(caches.mutex);
        EXPECT_EQ(caches.pictures.count({canvas, "Layered-Regular", 2, 32}), 0u);
        caches.pictureBytes = saved;
    }
    nvgDeleteInternal(canvas);
    nvgDeleteInternal(second);
}
