#include "cq/text/text_layout.h"

#include "dravkit/log.h"
#include "layout_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace quor::motion;
using layouttest::document;
using layouttest::layout;

[[maybe_unused]] static const bool layoutFonts = layouttest::useLayoutFonts();

namespace {

std::vector<std::pair<int, int>> lineSpans(const TextLayout& l) {
    std::vector<std::pair<int, int>> out;
    for (const TextLine& line : l.lines) out.emplace_back(line.firstChar, line.charCount);
    return out;
}

std::vector<std::string> logSince(std::uint64_t before) {
    std::vector<std::string> out;
    for (const dravkit::LogEntry& e : dravkit::logLinesSince(std::size_t(dravkit::logCount() - before)))
        out.push_back(e.text);
    return out;
}

}  // namespace

TEST(TextLayout, ParagraphsAndWrappedLines) {
    struct Case {
        const char* text;
        bool box;
        double width;
        std::vector<std::pair<int, int>> lines;
    };
    const Case cases[] = {
        {"", false, 0, {{0, 0}}},
        {"a\r\nb", false, 0, {{0, 1}, {1, 1}}},
        {"a\n", false, 0, {{0, 1}, {1, 0}}},
        {"a\r\rb", false, 0, {{0, 1}, {1, 0}, {1, 1}}},
        {"ab cd", true, 0, {{0, 1}, {1, 2}, {3, 1}, {4, 1}}},  // a width of 0 wraps as 1: a word breaks inside
        {"ab cd", true, 1, {{0, 1}, {1, 2}, {3, 1}, {4, 1}}},
        {"ab cd ef", true, 100, {{0, 3}, {3, 3}, {6, 2}}},  // at the spaces, which hang
        {"ab cd", true, 10000, {{0, 5}}},
    };
    for (const Case& c : cases) {
        TextDocument d = document(c.text);
        d.box = c.box;
        d.boxWidth = c.width;
        auto l = layout(d);
        ASSERT_TRUE(l) << c.text;
        EXPECT_EQ(lineSpans(*l), c.lines) << c.text << " " << c.width;
        EXPECT_EQ(l->characters.size(), std::size_t(l->lines.back().firstChar + l->lines.back().charCount));
    }
    auto empty = layout(document(""));
    EXPECT_TRUE(empty->characters.empty() && empty->glyphs.empty());
    EXPECT_EQ(empty->left, 0);
    EXPECT_EQ(empty->right, 0);
    EXPECT_FLOAT_EQ(empty->top, float(-empty->ascent));
    EXPECT_FLOAT_EQ(empty->bottom, float(empty->descent));
    EXPECT_DOUBLE_EQ(layout(document("a", 0))->fontSize, 0.01);

    // Numbers that are not finite read as 0 and never reach the positions.
    TextDocument damaged = document("ab c", NAN);
    damaged.tracking = INFINITY;
    damaged.box = true;
    damaged.boxWidth = NAN;
    damaged.lineHeight = -INFINITY;
    auto d = layout(damaged);
    ASSERT_TRUE(d);
    EXPECT_DOUBLE_EQ(d->fontSize, 0.01);
    for (const TextChar& ch : d->characters) EXPECT_TRUE(std::isfinite(ch.x) && std::isfinite(ch.advance));
    EXPECT_TRUE(std::isfinite(d->left) && std::isfinite(d->right) && std::isfinite(d->bottom));
}

TEST(TextLayout, TrackingMovesEachCharacterButNeverTheLastAdvance) {
    auto plain = layout(document("Wave"));
    TextDocument d = document("Wave");
    d.tracking = 100;  // thousandths of an em at 50: 5 units
    auto tracked = layout(d);
    ASSERT_TRUE(plain && tracked);
    ASSERT_EQ(tracked->characters.size(), 4u);
    const float t = 5;
    EXPECT_DOUBLE_EQ(tracked->tracking, 5);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(tracked->characters[k].x - plain->characters[k].x, k * t, 1e-3) << k;
        EXPECT_NEAR(tracked->characters[k].advance - plain->characters[k].advance, k < 3 ? t : 0, 1e-3) << k;
    }
    EXPECT_NEAR((tracked->right - tracked->left) - (plain->right - plain->left), 3 * t, 1e-3);
    // Kerning stays on in lines: "Wa" kerns tighter than the sum of W and a alone.
    EXPECT_LT(plain->characters[1].x, layout(document("W"))->characters[0].advance);
}

TEST(TextLayout, AlignmentOfPointAndBoxText) {
    for (int j : {1, 4}) {
        TextDocument d = document("Right  ");
        d.justification = j;
        auto l = layout(d);
        const TextChar& last = l->characters.back();
        EXPECT_NEAR(last.x + last.advance, 0, 1e-3);  // trailing spaces count in point text
        EXPECT_NEAR(l->lines[0].right, 0, 1e-3);
    }
    TextDocument centred = document("Centre");
    centred.justification = 2;
    auto c = layout(centred);
    EXPECT_NEAR(c->left, -c->right, 1e-3);

    TextDocument box = document("Box  ");
    box.box = true;
    box.boxX = 10;
    box.boxWidth = 1000;
    box.justification = 1;
    auto b = layout(box);
    const TextChar& x = b->characters[2];
    EXPECT_NEAR(x.x + x.advance, 1010, 1e-2);  // the trailing spaces hang past the box
    EXPECT_GT(b->lines[0].baseline, 0);
}

TEST(TextLayout, CapitalsAndSmallCapitals) {
    TextDocument caps = document("stra\xC3\x9F" "e");
    caps.caps = 1;
    auto upper = layout(caps);
    auto reference = layout(document("STRASSE"));
    ASSERT_EQ(upper->characters.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(upper->glyphs[i].glyphId, reference->glyphs[i].glyphId) << i;

    TextDocument small = document("ab");
    small.caps = 2;
    auto smcp = layout(small);
    auto plain = layout(document("ab"));
    ASSERT_EQ(smcp->characters.size(), 2u);
    EXPECT_NE(smcp->glyphs[0].glyphId, plain->glyphs[0].glyphId);
    EXPECT_NE(smcp->glyphs[0].glyphId, layout(document("AB"))->glyphs[0].glyphId);
}

TEST(TextLayout, RightToLeftRunInsideLatinText) {
    // "ab " + shalom (4 Hebrew letters) + " cd", in a face that has Hebrew.
    auto l = layout(document("ab \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D cd", 40, "DejaVu Sans\x1Fregular"));
    ASSERT_TRUE(l);
    ASSERT_EQ(l->characters.size(), 10u);
    ASSERT_EQ(l->faces.size(), 1u);
    const auto& ch = l->characters;
    // In text order the Hebrew letters run leftward, between the spaces.
    for (int i = 3; i < 6; ++i) EXPECT_GT(ch[i].x, ch[i + 1].x) << i;
    EXPECT_NEAR(ch[6].x, ch[2].x + ch[2].advance, 1e-3);
    EXPECT_NEAR(ch[3].x + ch[3].advance, ch[7].x, 1e-3);
    EXPECT_LT(ch[7].x, ch[8].x);
    for (int i = 3; i < 7; ++i) {
        EXPECT_EQ(ch[i].glyphCount, 1);
        EXPECT_NEAR(l->glyphs[std::size_t(ch[i].firstGlyph)].x, 0, 1e-3);  // a glyph starts at its character
        EXPECT_EQ(ch[i].wordIndex, 1);
    }
    EXPECT_EQ(ch[8].wordIndex, 2);
    EXPECT_EQ(l->wordCount, 3);
    EXPECT_EQ(l->nonSpaceCount, 8);
}

TEST(TextLayout, MissingCharactersComeFromAFallbackFaceAndAreLogged) {
    for (int i = 0; i < 5; ++i) layout(document("warm up " + std::to_string(i)));
    std::uint64_t before = dravkit::logCount();
    auto plain = layout(document("no fallback here"));
    for (const std::string& line : logSince(before)) EXPECT_EQ(line.find("no fallback here"), std::string::npos);

    before = dravkit::logCount();
    auto l = layout(document("a\xE4\xB8\xAD"));  // a, then a CJK ideograph Noto Sans lacks
    ASSERT_TRUE(l);
    ASSERT_EQ(l->faces.size(), 2u);
    EXPECT_EQ(l->faces[0].name, "NotoSans-Regular");
    EXPECT_EQ(l->summary, "NotoSans-Regular; " + l->faces[1].name + " (FreeType and HarfBuzz's fallback)");
    EXPECT_NE(l->faces[1].name.find("CJK"), std::string::npos);
    EXPECT_EQ(l->glyphs[1].faceIndex, 1);
    EXPECT_TRUE(l->glyphs[1].outline);
    bool logged = false;
    for (const std::string& line : logSince(before))
        logged = logged || line.rfind("text \"a\xE4\xB8\xAD\" laid out by FreeType and HarfBuzz in ", 0) == 0;
    EXPECT_TRUE(logged);
}

TEST(TextLayout, AxisValuesMakeTheirOwnLayoutAndAreLogged) {
    using dravkit::sequence::Json;
    for (int i = 0; i < 5; ++i) layout(document("axes warm up " + std::to_string(i)));
    TextDocument d = document("l", 100, "QuorTestVariable-Regular");
    auto regular = layout(d);
    Json va = Json::makeObject();
    va.members.emplace_back("wght", Json::makeNumber(900));
    d.extras = Json::makeObject();
    d.extras.members.emplace_back("va", va);
    const std::uint64_t before = dravkit::logCount();
    auto heavy = layout(d);
    ASSERT_TRUE(regular && heavy);
    ASSERT_NE(regular, heavy);
    EXPECT_EQ(heavy->summary, "QuorTestVariable-Regular (axes wght 900)");
    EXPECT_NE(heavy->faces[0].key.find("@100.000 "), std::string::npos);
    EXPECT_NE(heavy->faces[0].key.find(" 77676874=900.00"), std::string::npos);  // "wght", first letter high
    const GlyphOutline& wide = *heavy->glyphs[0].outline;
    const GlyphOutline& narrow = *regular->glyphs[0].outline;
    EXPECT_GT(wide.maxX - wide.minX, narrow.maxX - narrow.minX);
    bool logged = false;
    for (const std::string& line : logSince(before))
        logged = logged || line.find("(axes wght 900)") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST(TextLayout, CacheHitsEvictionAndSharedOutlines) {
    TextDocument d = document("cached");
    auto first = layout(d);
    d.extras = dravkit::sequence::Json::makeObject();
    d.extras.members.emplace_back("fc", dravkit::sequence::Json::makeString("#ff0000"));  // a colour
    EXPECT_EQ(layout(d), first);
    d.extras.members.emplace_back("middle", dravkit::sequence::Json::makeBool(true));
    EXPECT_NE(layout(d), first);

    // Two texts in one face and size share the outline of a glyph.
    EXPECT_EQ(layout(document("ab"))->glyphs[0].outline, layout(document("ba"))->glyphs[1].outline);
    EXPECT_FALSE(layout(document("a b"))->glyphs[1].outline);  // a space has no outline

    // Least recently used: "kept" is asked for between new keys, "dropped" never.
    auto kept = layout(document("kept"));
    auto dropped = layout(document("dropped"));
    for (int i = 0; i < 256; ++i) {
        layout(document("filler " + std::to_string(i)));
        EXPECT_EQ(layout(document("kept")), kept);
    }
    EXPECT_NE(layout(document("dropped")), dropped);
    TextCaches& caches = textCaches();
    std::lock_guard<std::mutex> lock(caches.mutex);
    EXPECT_LE(caches.layouts.size(), TextCaches::kMaxLayouts);
}

TEST(TextLayout, OutlineCacheDropsPastItsBudget) {
    layout(document("budget"));
    TextCaches& caches = textCaches();
    {
        std::lock_guard<std::mutex> lock(caches.mutex);
        caches.outlineBytes = TextCaches::kOutlineBudget + 1;
    }
    auto l = layout(document("Q", 77));  // a size no other test uses: a new outline
    std::lock_guard<std::mutex> lock(caches.mutex);
    EXPECT_EQ(caches.outlines.size(), 1u);
    EXPECT_LT(caches.outlineBytes, 4096u);
    EXPECT_TRUE(l->glyphs[0].outline);
}

TEST(TextLayout, UnknownFontIsLaidOutOnceInTheStandInFace) {
    const std::uint64_t before = dravkit::logCount();
    auto l = layout(document("x", 30, "NoSuchFace-Bold"));
    auto again = layout(document("x", 30, "NoSuchFace-Bold"));
    EXPECT_EQ(l, again);
    int lines = 0;
    for (const std::string& line : logSince(before)) lines += line.find("NoSuchFace") != std::string::npos;
    EXPECT_LE(lines, 2);  // the stand-in's own line and the layout's, never one per request
}

TEST(TextLayout, ThreadsGetTheSingleThreadLayouts) {
    const std::vector<std::string> texts = {"Quor", "a\xE4\xB8\xAD b", "ab \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "fi fl",
                                            "line\nbreak", "tab\there"};
    std::vector<std::shared_ptr<const TextLayout>> single;
    for (const std::string& t : texts) single.push_back(layout(document(t, 31)));
    std::vector<std::thread> threads;
    std::vector<std::vector<std::shared_ptr<const TextLayout>>> got(6);
    for (int k = 0; k < 6; ++k)
        threads.emplace_back([&, k] {
            for (std::size_t i = 0; i < texts.size(); ++i) {
                TextDocument d = document(texts[(i + std::size_t(k)) % texts.size()], 31);
                d.boxHeight = 1 + k;  // in the key only: every thread makes its own layouts
                got[std::size_t(k)].push_back(layout(d));
            }
        });
    for (std::thread& t : threads) t.join();
    for (std::size_t k = 0; k < 6; ++k)
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const TextLayout& a = *single[(i + k) % texts.size()];
            const TextLayout& b = *got[k][i];
            ASSERT_NE(&a, &b);
            ASSERT_EQ(a.characters.size(), b.characters.size());
            ASSERT_EQ(a.glyphs.size(), b.glyphs.size());
            EXPECT_EQ(a.summary, b.summary);
            for (std::size_t c = 0; c < a.characters.size(); ++c) EXPECT_EQ(a.characters[c].x, b.characters[c].x);
            for (std::size_t g = 0; g < a.glyphs.size(); ++g) EXPECT_EQ(a.glyphs[g].glyphId, b.glyphs[g].glyphId);
        }
}
