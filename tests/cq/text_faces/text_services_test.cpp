#include "cq/text/text_services.h"
#include "tests/cq/text_faces/faces_env.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace cq::text;

namespace {

struct FaceHolder {
    Face* face;
    explicit FaceHolder(Face* f) : face(f) {}
    ~FaceHolder() { releaseFace(face); }
    Face* operator->() const { return face; }
    explicit operator bool() const { return face != nullptr; }
};

}  // namespace

TEST(TextServices, WeightValueFollowsItsCurve) {
    const std::pair<int, double> cases[] = {{50, -0.8}, {100, -0.8}, {250, -0.5}, {400, 0.0},
                                            {450, 0.115}, {700, 0.4}, {950, 0.7}, {1000, 0.7}};
    for (const auto& [weight, value] : cases) EXPECT_NEAR(weightValue(weight), value, 1e-9) << weight;
}

TEST(TextServices, ExactNamesFindOnlyThatFace) {
    ASSERT_EQ(unavailableReason(), "");
    FaceHolder bold(systemFaceByFullName("Quor Test Sans Bold"));
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->names.postScriptName, "QuorTestSans-Bold");
    EXPECT_EQ(bold->names.family, "Quor Test Sans");
    EXPECT_EQ(bold->names.style, "Bold");
    EXPECT_EQ(bold->weight, 700);
    EXPECT_DOUBLE_EQ(bold->weightValue, 0.4);
    EXPECT_FALSE(bold->ownFace);

    // The typographic family and subfamily win over the legacy names.
    FaceHolder condensed(systemFaceByPostScriptName("QuorTestSansCondensed-Condensed"));
    ASSERT_TRUE(condensed);
    EXPECT_EQ(condensed->names.family, "Quor Test Sans");
    EXPECT_EQ(condensed->stretch, 3);
    EXPECT_NEAR(condensed->widthValue, -0.2, 1e-12);

    // A named instance of a variable font reads as that instance.
    FaceHolder instance(systemFaceByFullName("Quor Test Variable Bold"));
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->weight, 700);
    EXPECT_EQ(instance->names.style, "Bold");

    // Never the nearest match that fontconfig would offer.
    EXPECT_EQ(systemFaceByFullName("Quor Test Sans Black"), nullptr);
    EXPECT_EQ(systemFaceByPostScriptName(""), nullptr);
    EXPECT_EQ(faceFromReference({"/nonexistent/font.ttf", 0, {}}, nullptr), nullptr);
}

TEST(TextServices, ClosestFacePrefersUprightAndNormalWidth) {
    // The italic and condensed faces are listed first and weigh the same as
    // the regular one, so either would win without its cost.
    FaceHolder regular(closestSystemFace("Quor Test Sans", 0.0, true));
    ASSERT_TRUE(regular);
    EXPECT_EQ(regular->names.postScriptName, "QuorTestSans-Regular");
    FaceHolder bold(closestSystemFace("quor test sans", 0.35, false));
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->names.postScriptName, "QuorTestSans-Bold");
    EXPECT_EQ(closestSystemFace("No Such Family", 0.0, true), nullptr);
    EXPECT_EQ(closestSystemFace("", 0.0, true), nullptr);
}

TEST(TextServices, VerticalMetricsInEms) {
    const VerticalMetrics none = verticalMetrics(nullptr);
    EXPECT_EQ(none.ascent, 0.8);
    EXPECT_EQ(none.descent, 0.2);
    EXPECT_EQ(none.lineGap, 0.0);
    FaceHolder dejavu(systemFaceByPostScriptName("DejaVuSans"));
    ASSERT_TRUE(dejavu);
    const VerticalMetrics m = verticalMetrics(dejavu.face);
    EXPECT_NEAR(m.ascent, 1901.0 / 2048, 1e-9);  // its hhea table
    EXPECT_NEAR(m.descent, 483.0 / 2048, 1e-9);
    EXPECT_EQ(m.lineGap, 0.0);
    FaceHolder bold(systemFaceByPostScriptName("QuorTestSans-Bold"));
    ASSERT_TRUE(bold);
    EXPECT_NEAR(verticalMetrics(bold.face).ascent, 0.8, 1e-9);  // hhea over OS/2
    // Without hhea values, OS/2's Windows metrics stay.
    FaceHolder italic(systemFaceByPostScriptName("QuorTestSans-Italic"));
    ASSERT_TRUE(italic);
    const VerticalMetrics os2 = verticalMetrics(italic.face);
    EXPECT_NEAR(os2.ascent, 0.9, 1e-9);
    EXPECT_NEAR(os2.descent, 0.3, 1e-9);
}

TEST(TextServices, FamilyNamesListEachFamilyOnce) {
    const std::vector<std::string> names = systemFamilyNames();
    for (const char* family : {"Quor Test Sans", "Quor Test Variable", "DejaVu Sans", "Noto Sans"})
        EXPECT_EQ(std::count(names.begin(), names.end(), family), 1) << family;
    for (const std::string& name : names) EXPECT_TRUE(name[0] != '@' && name[0] != '.') << name;
}

TEST(TextServices, CollectionCacheKeepsTheSixtyFourMostRecentlyUsed) {
    FaceHolder variable(systemFaceByFullName("Quor Test Variable Regular"));
    ASSERT_TRUE(variable);
    auto reference = [&](int wght) {
        return FaceReference{variable->filePath, variable->faceIndex, {{0x74686777u, float(wght)}}};
    };
    auto collection = [&](int wght) {
        FaceCollection c;
        EXPECT_TRUE(singleFaceCollection(reference(wght), c)) << wght;
        return c;
    };
    const FaceCollection first = collection(100), second = collection(101);
    EXPECT_EQ(first.family, "Quor Test Variable");
    for (int w = 102; w < 164; ++w) collection(w);  // 64 keys now
    EXPECT_EQ(collection(100).font, first.font);     // a hit, now the most recent
    collection(164);                                  // pushes out the least recently used: 101
    EXPECT_EQ(collection(100).font, first.font);
    EXPECT_NE(collection(101).font, second.font);
    FaceCollection none;
    EXPECT_FALSE(singleFaceCollection({"/nonexistent/font.ttf", 0, {}}, none));
    EXPECT_EQ(shapingFont(none), nullptr);
}
