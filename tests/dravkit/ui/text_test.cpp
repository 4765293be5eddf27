// Text drawing with face metrics, measuring with key names, and elision.
#include <gtest/gtest.h>

#include <algorithm>

#include "dravkit/translation.h"
#include "dravkit/ui/ui.h"
#include "tests/dravkit/ui/ui_env.h"

namespace uitest {
namespace {

const std::string kEllipsis = "\xE2\x80\xA6";

bool validUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

struct TextTest : ::testing::Test {
    Harness h;
    void SetUp() override { h.ui.beginPanel(h.rec.vg, &h.in, 0); }
    float w(const std::string& s) { return h.ui.textWidth(s, 13); }
};

TEST_F(TextTest, ElideCutsAtTheLongestFittingStart) {
    const std::string text = "abc def";
    EXPECT_EQ(h.ui.elide(text, w(text), 13), text);  // exactly as wide
    EXPECT_EQ(h.ui.elide(text, w("abc d" + kEllipsis) - 0.01f, 13), "abc" + kEllipsis);  // space dropped
    EXPECT_EQ(h.ui.elide(text, 1, 13), kEllipsis);  // narrower than the ellipsis
    EXPECT_EQ(h.ui.elide("", 0, 13), "");
    EXPECT_EQ(h.ui.elide("", -1, 13), kEllipsis);
}

TEST_F(TextTest, ElideMiddleKeepsBothEnds) {
    const std::string name = "abcdefghijklmnopqrst.mov";  // 24 bytes
    ASSERT_EQ(name.size(), 24u);
    EXPECT_EQ(h.ui.elideMiddle(name, w("abcdefgh" + kEllipsis + "qrst.mov"), 13), "abcdefgh" + kEllipsis + "qrst.mov");
    EXPECT_EQ(h.ui.elideMiddle(name, w("abcdefgh" + kEllipsis + "pqrst.mov"), 13),
              "abcdefgh" + kEllipsis + "pqrst.mov");  // 17 kept: the tail has the larger half
    EXPECT_EQ(h.ui.elideMiddle(name, w(name), 13), name);
}

TEST_F(TextTest, MultiByteTextIsCutBetweenCharacters) {
    const std::string text = "\xE2\x82\xAC\xCE\xB1\xE2\x82\xAC\xCE\xB1\xE2\x82\xAC\xCE\xB1\xE2\x82\xAC\xCE\xB1";  // €α×4
    const float full = w(text);
    for (float frac = 0.1f; frac < 1.0f; frac += 0.07f) {
        std::string end = h.ui.elide(text, full * frac, 13);
        std::string middle = h.ui.elideMiddle(text, full * frac, 13);
        EXPECT_TRUE(validUtf8(end)) << frac;
        EXPECT_TRUE(validUtf8(middle)) << frac;
        EXPECT_NE(end.find(kEllipsis), std::string::npos);
    }
}

TEST_F(TextTest, FaceMetricsScaleAndShiftTheBaseline) {
    // A face with no record draws at the nominal size and place.
    h.ui.setFont("sans");
    EXPECT_EQ(h.ui.metrics.scale, 1);
    EXPECT_EQ(h.ui.metrics.middleShift, 0);
    auto glyphTop = [&](const char* face) {
        h.rec.drawn.clear();
        nvgBeginFrame(h.rec.vg, 800, 600, 1);
        h.ui.setFont(face);
        h.ui.text(10, 100, "H", nvgRGB(255, 255, 255), 20, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
        nvgEndFrame(h.rec.vg);
        return h.rec.drawn.at(0).bounds[1];
    };
    dravkit::ui::setFaceMetrics("other", {1, 0, 0.05f, 0, 1});
    EXPECT_NEAR(glyphTop("other") - glyphTop("sans"), 1.0f, 0.01f);
    dravkit::ui::setFaceMetrics("other", {2, 0, 0, 0, 1});
    h.ui.setFont("other");
    const float doubled = h.ui.textWidth("Hello", 10);
    h.ui.setFont("sans");
    EXPECT_NEAR(doubled, h.ui.textWidth("Hello", 20), 0.01f);
}

TEST_F(TextTest, ShortcutGlyphsAreMeasuredAsKeyNames) {
    EXPECT_FLOAT_EQ(w("\xE2\x8C\x98S"), w("Ctrl+S"));
    EXPECT_GT(w("\xE2\x8C\x98S"), w("S") * 3);
}

TEST_F(TextTest, TextIsTranslatedWhereItIsMeasuredAndElidedButFieldsAreNot) {
    dravkit::setUiLanguage("de");
    EXPECT_FLOAT_EQ(w("Cancel"), w("Abbrechen"));
    EXPECT_EQ(h.ui.elide("Cancel", 1000, 13), "Abbrechen");
    EXPECT_EQ(h.ui.elide("Cancel", w("Abb" + kEllipsis), 13), "Abb" + kEllipsis);
    // A field shows the user's text as it is.
    std::string value = "Cancel";
    h.frame([&] { h.ui.textField(1, dravkit::ui::Rect{0, 0, 300, 24}, value, true, 64, false); });
    float glyphsRight = 0;
    for (const Drawn& d : h.rec.drawn)
        if (d.kind == 't') glyphsRight = std::max(glyphsRight, d.bounds[2]);
    dravkit::setUiLanguage("en");
    EXPECT_NEAR(glyphsRight, 8 + w("Cancel"), 2.0f);
}

TEST(UiFaceMetrics, FromTheFaceAndReferenceMetrics) {
    dravkit::FontFaceInfo face, ref;
    face.ascender = 0.75f, face.descender = -0.25f, face.lineGap = 0.1f;
    ref.ascender = 0.8f, ref.descender = -0.2f, ref.lineGap = 0.0f;
    auto m = dravkit::ui::faceMetricsFor(face, ref, 0.5f);
    EXPECT_FLOAT_EQ(m.scale, 0.5f);
    EXPECT_FLOAT_EQ(m.ascentShift, 0.8f - 0.375f);
    EXPECT_FLOAT_EQ(m.middleShift, 0.3f - 0.25f * 0.5f);
    EXPECT_FLOAT_EQ(m.descentShift, -0.2f + 0.125f);
    EXPECT_FLOAT_EQ(m.lineHeightRatio, 1.0f / (1.1f * 0.5f));
    auto neutral = dravkit::ui::faceMetricsFor(face, ref, 0);
    EXPECT_EQ(neutral.scale, 1);
    EXPECT_EQ(neutral.ascentShift, 0);
    EXPECT_EQ(neutral.lineHeightRatio, 1);
}

}  // namespace
}  // namespace uitest
