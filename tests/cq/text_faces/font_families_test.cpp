#include "cq/text/font_families.h"
#include "cq/text/text_services.h"
#include "dravkit/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace cq::text;

namespace {

// Where a face comes from: "own <file> <index>" or "system <full name>".
std::string origin(Face* face) {
    if (!face) return "none";
    std::string out = face->ownFace ? "own " + std::filesystem::path(face->filePath).filename().string() + " " +
                                          std::to_string(face->faceIndex)
                                    : "system " + face->names.fullName;
    releaseFace(face);
    return out;
}

std::string lowered(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

TEST(FontFamilies, WeightWords) {
    const std::pair<const char*, const char*> cases[] = {
        {"Heavy", "black"}, {"ExtraBlack", "black"}, {"SemiBold", "bold"}, {"Demi Bold", "bold"},
        {"ExtraBold", "bold"}, {"Medium", "medium"}, {"Semi Light", "medium"}, {"UltraLight", "light"},
        {"thin", "light"}, {"Book", "regular"}, {"Roman", "regular"}, {"", "regular"}};
    for (const auto& [style, word] : cases) EXPECT_EQ(weightName(style), word) << style;
    EXPECT_EQ(weightValueOfName("black"), 0.62);
    EXPECT_EQ(weightValueOfName("Bold"), 0.0);  // the words are exact
}

TEST(FontFamilies, SpecsResolveInTheirOrder) {
    const std::uint64_t before = dravkit::logCount();
    const std::pair<std::string, std::string> cases[] = {
        // No installed face of that PostScript name: the Mac row's own face.
        {"Avenir-Medium\x1e" "Avenir\x1e" "Medium", "own NunitoSans.ttc 3"},
        // Futura has no light face: the nearest slot is Futura Medium.
        {"Futura\x1flight", "own Jost.ttc 0"},
        {"futura\x1f" "black", "own Jost.ttc 2"},
        {"Helvetica Neue\x1f" "black", "own Archivo.ttc 4"},
        // Nothing named: Avenir's bold slot, Avenir Heavy.
        {"", "own NunitoSans.ttc 6"},
        {"NoSuchFont-Bold", "own NunitoSans.ttc 6"},
        // An unknown name with a Mac family and style: that family's slot.
        {"NoSuchFont\x1e" "Futura\x1e" "Bold", "own Jost.ttc 1"},
        {"NoSuchFont\x1eNo Family\x1eLight", "own NunitoSans.ttc 1"},
        // Installed faces named exactly, and a family by weight.
        {"QuorTestSans-Italic\x1eQuor Test Sans\x1eItalic", "system Quor Test Sans Italic"},
        {"Quor Test Sans\x1f" "bold", "system Quor Test Sans Bold"},
        // Not installed and no Mac family: Avenir at that weight.
        {"No Family\x1f" "black", "own NunitoSans.ttc 7"},
    };
    for (const auto& [fontSpec, expected] : cases) EXPECT_EQ(origin(faceForSpec(fontSpec)), expected) << fontSpec;
    for (const dravkit::LogEntry& line : dravkit::logLinesSince(std::size_t(dravkit::logCount() - before)))
        EXPECT_EQ(line.text.find("in its place"), std::string::npos) << line.text;
}

TEST(FontFamilies, FamiliesAndFaceNames) {
    const std::vector<std::string> families = fontFamilies();
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end(), [](const std::string& a, const std::string& b) {
        return lowered(a) != lowered(b) ? lowered(a) < lowered(b) : a < b;
    }));
    EXPECT_EQ(std::adjacent_find(families.begin(), families.end()), families.end());
    for (const char* family : {"Avenir Next", "Menlo", "Quor Test Sans", "DejaVu Sans"})
        EXPECT_EQ(std::count(families.begin(), families.end(), family), 1) << family;
    std::string listed;
    EXPECT_TRUE(hasFontFamily("avenir next", &listed));
    EXPECT_EQ(listed, "Avenir Next");
    EXPECT_FALSE(hasFontFamily("Avenir Nex"));

    std::string ps, family, style;
    ASSERT_TRUE(faceNamesForWeightName("Quor Test Sans", "bold", ps, family, style));
    EXPECT_EQ(ps + "|" + family + "|" + style, "QuorTestSans-Bold|Quor Test Sans|Bold");
    // Not installed: the Mac rows, normal width before condensed.
    ASSERT_TRUE(faceNamesForWeight("Futura", 0.6, ps, family, style));
    EXPECT_EQ(ps, "Futura-Bold");
    EXPECT_FALSE(faceNamesForWeight("No Family", 0.0, ps, family, style));

    EXPECT_DOUBLE_EQ(weightValueOfFace("QuorTestSans-Bold"), 0.4);
    EXPECT_DOUBLE_EQ(weightValueOfFace("Avenir-Heavy"), 0.56);
    EXPECT_EQ(weightValueOfFace("NoSuchFont"), 0.0);
}

TEST(FontFamilies, MeasureTextsAddsTrackingBetweenGlyphs) {
    std::vector<double> plain, tracked;
    double ascent = 0, descent = 0;
    const std::vector<std::string> texts{"Hello", "H", "", "fi"};
    ASSERT_TRUE(measureTexts("DejaVuSans", 20, 0, texts, plain, ascent, descent));
    EXPECT_NEAR(ascent, 20 * 1901.0 / 2048, 1e-9);
    EXPECT_NEAR(descent, 20 * 483.0 / 2048, 1e-9);
    ASSERT_TRUE(measureTexts("DejaVuSans", 20, 2, texts, tracked, ascent, descent));
    ASSERT_EQ(plain.size(), 4u);
    ASSERT_EQ(tracked.size(), 4u);
    EXPECT_GT(plain[0], 40.0);
    EXPECT_NEAR(tracked[0] - plain[0], 8.0, 1e-9);  // five glyphs
    EXPECT_NEAR(tracked[1], plain[1], 1e-9);         // one glyph
    EXPECT_EQ(tracked[2], 0.0);
    EXPECT_NEAR(tracked[3] - plain[3], 2.0, 1e-9);  // "fi" stays two glyphs: no ligature

    std::vector<double> twice;
    ASSERT_TRUE(measureTexts("DejaVuSans", 40, 0, texts, twice, ascent, descent));
    EXPECT_NEAR(twice[0], 2 * plain[0], 1e-6);

    EXPECT_FALSE(measureTexts("DejaVuSans", 0, 0, texts, plain, ascent, descent));
    EXPECT_TRUE(plain.empty());
    EXPECT_EQ(ascent, 0.0);
}
