#include "cq/text/font_axes.h"
#include "cq/text/glyph_outlines.h"
#include "cq/text/text_services.h"
#include "dravkit/sequence/json.h"
#include "quor/motion/composition.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

using dravkit::sequence::Json;
using quor::motion::GlyphOutline;

namespace {

struct FaceHolder {
    cq::text::Face* face;
    explicit FaceHolder(cq::text::Face* f) : face(f) {}
    ~FaceHolder() { cq::text::releaseFace(face); }
};

std::shared_ptr<const GlyphOutline> outlineOf(cq::text::Face* face, char c, float emSize = 100) {
    return quor::motion::glyphOutline(face, emSize, FT_Get_Char_Index(face->ftFace, FT_ULong(c)));
}

int contours(const GlyphOutline& o) { return int(std::count(o.verbs.begin(), o.verbs.end(), GlyphOutline::Move)); }

Json parsed(const char* text) {
    Json value;
    std::string error;
    EXPECT_TRUE(Json::parse(text, value, error)) << error;
    return value;
}

}  // namespace

TEST(GlyphOutlines, ContoursAndHolesOfLetters) {
    FaceHolder dejavu(cq::text::systemFaceByPostScriptName("DejaVuSans"));
    ASSERT_NE(dejavu.face, nullptr);

    const auto l = outlineOf(dejavu.face, 'l');
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->holes, std::vector<std::uint8_t>{0});
    EXPECT_EQ(l->verbs.front(), GlyphOutline::Move);
    EXPECT_EQ(l->verbs.back(), GlyphOutline::Close);
    // y down in em-size units: the stem rises 1556 of 2048 units above the baseline.
    EXPECT_NEAR(l->minY, -100 * 1556.0 / 2048, 0.01);
    EXPECT_NEAR(l->maxY, 0.0, 0.01);

    const auto o = outlineOf(dejavu.face, 'o');
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->holes.size(), 2u);
    EXPECT_EQ(o->holes[0] + o->holes[1], 1);
    // Curves arrive as cubics: TrueType's quadratics raised to them.
    EXPECT_NE(std::find(o->verbs.begin(), o->verbs.end(), GlyphOutline::Cubic), o->verbs.end());

    const auto i = outlineOf(dejavu.face, 'i');
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(contours(*i), 2);
    EXPECT_EQ(i->holes, (std::vector<std::uint8_t>{0, 0}));

    EXPECT_EQ(outlineOf(dejavu.face, ' '), nullptr);
    EXPECT_EQ(quor::motion::glyphOutline(dejavu.face, 100, 0xFFFFFF), nullptr);
    EXPECT_EQ(quor::motion::glyphOutline(nullptr, 100, 1), nullptr);
}

TEST(FontAxes, LayerValuesSetOnlyVariableAxes) {
    FaceHolder variable(cq::text::systemFaceByFullName("Quor Test Variable Regular"));
    ASSERT_NE(variable.face, nullptr);
    struct Case {
        const char* va;
        const char* description;
    };
    const Case cases[] = {
        {R"({"wght": 2000})", "wght 900"},
        {R"({"wght": 650.4, "wdth": 80})", "wght 650, wdth 80"},
        {R"({"wdth": 10, "opsz": 12})", "wdth 75"},  // an axis the font lacks
        {R"({"weight": 700})", ""},
        {R"({"wght": "700"})", ""},
        {R"({})", ""},
        {R"([1])", ""},
    };
    for (const Case& c : cases) {
        std::string description;
        const Json va = parsed(c.va);
        const auto reference = quor::motion::applyFontAxes(variable.face, &va, description);
        ASSERT_TRUE(reference.has_value());
        EXPECT_EQ(description, c.description) << c.va;
        EXPECT_EQ(reference->axes.empty(), description.empty()) << c.va;
    }

    // The reference opens at those values: heavier, with the wider stem.
    std::string description;
    const Json heavy = parsed(R"({"wght": 2000})");
    const auto reference = quor::motion::applyFontAxes(variable.face, &heavy, description);
    FaceHolder applied(cq::text::faceFromReference(*reference, nullptr));
    ASSERT_NE(applied.face, nullptr);
    EXPECT_EQ(applied.face->weight, 900);
    const auto wide = outlineOf(applied.face, 'l', 1000), narrow = outlineOf(variable.face, 'l', 1000);
    ASSERT_TRUE(wide && narrow);
    EXPECT_NEAR(narrow->maxX, 200, 0.01);
    EXPECT_NEAR(wide->maxX, 300, 0.01);

    // A static face keeps its own reference.
    FaceHolder dejavu(cq::text::systemFaceByPostScriptName("DejaVuSans"));
    description.clear();
    const auto same = quor::motion::applyFontAxes(dejavu.face, &heavy, description);
    ASSERT_TRUE(same.has_value());
    EXPECT_TRUE(same->axes.empty());
    EXPECT_EQ(description, "");
    EXPECT_FALSE(quor::motion::applyFontAxes(nullptr, &heavy, description).has_value());
}

TEST(FontAxes, ListsTheAxesOfTheLayersFace) {
    quor::motion::Composition composition;
    composition.fonts = {{"QuorTestVariable-Regular", "Quor Test Variable", "Regular"},
                         {"DejaVuSans", "DejaVu Sans", "Book"}};
    quor::motion::TextDocument document;
    document.fontName = "QuorTestVariable-Regular";
    document.extras = parsed(R"({"va": {"wght": 2000, "wdth": "80"}})");
    const auto axes = quor::motion::fontAxes(composition, document);
    ASSERT_EQ(axes.size(), 2u);
    EXPECT_EQ(axes[0].tag, "wght");
    EXPECT_EQ(axes[0].name, "Weight");
    EXPECT_EQ(axes[0].min, 100);
    EXPECT_EQ(axes[0].max, 900);
    EXPECT_EQ(axes[0].defaultValue, 400);
    EXPECT_EQ(axes[0].value, 900);  // clamped
    EXPECT_EQ(axes[1].tag, "wdth");
    EXPECT_EQ(axes[1].value, 100);  // a text is no value

    document.fontName = "DejaVuSans";
    EXPECT_TRUE(quor::motion::fontAxes(composition, document).empty());
}
