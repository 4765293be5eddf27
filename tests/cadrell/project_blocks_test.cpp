// Blocks of the engine project: looks, grades, stabilization settings and
// effect stacks, written as text and read back.
#include <gtest/gtest.h>

#include <deque>

#include "cadrell/effect_stack_json.h"
#include "cadrell/json.h"
#include "cadrell/project_blocks.h"
#include "dravkit/sequence/grade_json.h"

namespace {

using cadrell::Json;

Json parsed(const std::string& text) {
    Json v;
    std::string error;
    EXPECT_TRUE(cadrell::parseJson(text, v, error)) << error << "\n" << text;
    return v;
}

// The readers take a value that may be missing; this keeps a parsed one
// alive for the run so a case can pass its address inline.
const Json* held(Json v) {
    static std::deque<Json> values;
    values.push_back(std::move(v));
    return &values.back();
}

TEST(EngineBlocks, ClipLookWritesEveryMemberAndReadsBack) {
    const cadrell::ClipLook plain;
    EXPECT_EQ(cadrell::writeClipLook(plain),
              R"("scale": 1, "positionPct": [0, 0], "rotationDeg": 0, "flipH": false, "flipV": false, )"
              R"("desqueeze": 1, "fit": "movie", "skipHeadSec": null, "color": null)");
    const cadrell::ClipLook back = cadrell::readClipLook(held(parsed("{" + cadrell::writeClipLook(plain) + "}")));
    EXPECT_TRUE(cadrell::sameLook(back, plain));
    EXPECT_TRUE(cadrell::isPlain(back));

    cadrell::ClipLook look;
    look.fit = cadrell::ClipLook::kHeight;
    look.scale = 1.25;
    look.x = -10;
    look.y = 33.5;
    look.rotationDeg = 90;
    look.flipV = true;
    look.desqueeze = 2;
    look.skipHeadSec = 0;
    look.hasColor = true;
    look.color.gammaRgb[0] = 1.2;
    const std::string text = "{" + cadrell::writeClipLook(look) + "}";
    const cadrell::ClipLook again = cadrell::readClipLook(held(parsed(text)));
    EXPECT_TRUE(cadrell::sameLook(again, look)) << text;
    EXPECT_FALSE(cadrell::isPlain(again));
    cadrell::ClipLook onlySkip;
    onlySkip.skipHeadSec = 0;
    EXPECT_FALSE(cadrell::isPlain(onlySkip));
}

TEST(EngineBlocks, ClipLookReadsOddFormsAsDefaults) {
    struct Case {
        const char* text;
        double x, y;
        int32_t fit;
        bool hasColor;
    } cases[] = {
        {R"({"positionPct": [1, 2, 3]})", 0, 0, 0, false},
        {R"({"positionPct": [1]})", 0, 0, 0, false},
        {R"({"positionPct": ["a", "b"]})", 0, 0, 0, false},
        {R"({"positionPct": [5, "b"], "fit": "width"})", 5, 0, 1, false},
        {R"({"positionPct": {"x": 1}, "fit": "none", "color": {}})", 0, 0, 3, true},
        {R"({"fit": "cover", "color": "red"})", 0, 0, 0, false},
        {R"([1, 2])", 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const cadrell::ClipLook l = cadrell::readClipLook(held(parsed(c.text)));
        EXPECT_EQ(l.x, c.x);
        EXPECT_EQ(l.y, c.y);
        EXPECT_EQ(l.fit, c.fit);
        EXPECT_EQ(l.hasColor, c.hasColor);
    }
    EXPECT_EQ(cadrell::readClipLook(nullptr).scale, 1);
}

TEST(EngineBlocks, GradeWritesTheBasicsAndWhatDiffers) {
    const std::string basics = R"("exposureEv": 0, "contrast": 0, "saturation": 1, "temperature": 0, "tint": 0)";
    dravkit::ui::ColorGrade g;
    EXPECT_EQ(cadrell::writeColorGrade(g), "{" + basics + "}");

    g.gammaRgb[0] = 1.2;
    EXPECT_EQ(cadrell::writeColorGrade(g), "{" + basics + R"(, "gammaR": 1.2})");
    const dravkit::ui::ColorGrade back = cadrell::readColorGrade(held(parsed(cadrell::writeColorGrade(g))));
    EXPECT_EQ(back.gammaRgb[0], 1.2);
    EXPECT_EQ(back.gammaRgb[1], 1);
    EXPECT_EQ(back.gammaRgb[2], 1);
    EXPECT_EQ(back.gamma, 1);

    dravkit::ui::ColorGrade d;
    d.density.mix = 0.5;
    EXPECT_EQ(cadrell::writeColorGrade(d),
              "{" + basics +
                  R"(, "density": {"global": 0, "red": 0, "cyan": 0, "green": 0, "magenta": 0, "blue": 0, )"
                  R"("yellow": 0, "mix": 0.5, "limit": "rec709", "template": false}})");
    EXPECT_TRUE(dravkit::sequence::sameGrade(cadrell::readColorGrade(held(parsed(cadrell::writeColorGrade(d)))), d));

    struct Limit {
        const char* word;
        int32_t code;
    } limits[] = {{"rec2020", 1}, {"off", 2}, {"rec709", 0}, {"p3", 0}};
    for (const Limit& l : limits) {
        const std::string text = std::string(R"({"density": {"limit": ")") + l.word + "\"}}";
        EXPECT_EQ(cadrell::readColorGrade(held(parsed(text))).density.limit, l.code) << l.word;
    }
    EXPECT_TRUE(dravkit::sequence::gradeIsNeutral(cadrell::readColorGrade(held(parsed("[1]")))));
}

TEST(EngineBlocks, StabilizationSettings) {
    struct Case {
        const char* text;
        cadrell::StabSettings want;
    } cases[] = {
        {R"({"mode": "none", "smoothing": 4})", {0, 4, 15, 0, true}},
        {R"({"kernel": 7.9, "ref": -2.5, "crop": false})", {0, 2.5, 7, -2, false}},
        {R"({"mode": "tripod"})", {3, 2.5, 15, 0, true}},
        // The word the writer uses for mode 4 reads back as 4.
        {R"({"mode": "gyro"})", {4, 2.5, 15, 0, true}},
        {R"({"mode": "wobble", "kernel": 1e300})", {0, 2.5, 2147483647, 0, true}},
        {R"("tripod")", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(cadrell::readStabSettings(held(parsed(c.text))), c.want);
    }
    for (int32_t mode = 0; mode <= 4; ++mode) {
        cadrell::StabSettings s{mode, 3.5, 9, 4, false};
        std::string text = "{";
        cadrell::appendStabSettings(text, s);
        EXPECT_EQ(cadrell::readStabSettings(held(parsed(text + "}"))), s) << text;
    }
}

TEST(EngineBlocks, EffectStacksReadLeniently) {
    const Json v = parsed(R"([
        {"plugin": "", "params": {}}, {"enabled": false}, 7,
        {"plugin": "blur", "label": "x", "scope": "y", "enabled": false,
         "params": {"on": true, "list": [1, "a", 2], "gone": null, "obj": {}, "t": "hi", "r": 1, "r": 2}},
        {"plugin": "glow", "enabled": "no"}])");
    const cadrell::EffectStack s = cadrell::readEffectStack(&v);
    ASSERT_EQ(s.stack.size(), 2u);
    EXPECT_FALSE(s.off);
    const auto& blur = s.stack[0];
    EXPECT_EQ(blur.plugin, "blur");
    EXPECT_FALSE(blur.enabled);
    EXPECT_EQ(blur.params.size(), 4u);
    EXPECT_EQ(blur.params.at("on").numbers, std::vector<double>{1});
    EXPECT_EQ(blur.params.at("list").numbers, (std::vector<double>{1, 2}));
    EXPECT_EQ(blur.params.at("t").text, "hi");
    EXPECT_EQ(blur.params.at("r").numbers, std::vector<double>{2});
    EXPECT_TRUE(s.stack[1].enabled);
    EXPECT_TRUE(cadrell::readEffectStack(held(parsed(R"({"stack": [{"plugin": "a"}]})"))).stack.empty());
}

TEST(EngineBlocks, EffectStackListing) {
    cadrell::EffectStack s;
    EXPECT_EQ(quor::effectStackListing(s, "clip", "    "), "[]");
    EXPECT_EQ(quor::effectStackListing(s, "clip", ""), "[]");

    cadrell::EffectStack::Entry a;
    a.plugin = "org.fx.Blur";
    a.params["radius"].numbers = {2.5};
    a.params["empty"] = {};
    a.params["name"].text = "a\"b";
    a.params["rgb"].numbers = {1, 0.5, 0};
    cadrell::EffectStack::Entry b;
    b.plugin = "glow";
    b.enabled = false;
    s.stack = {a, b};
    s.off = true;
    const std::string text = quor::effectStackListing(s, "group", "     ");
    EXPECT_EQ(text,
              "[\n"
              R"(       {"plugin": "org.fx.Blur", "label": "org.fx.Blur", "scope": "group", "enabled": true, )"
              R"("params": {"empty": "", "name": "a\"b", "radius": 2.5, "rgb": [1, 0.5, 0]}},)"
              "\n"
              R"(       {"plugin": "glow", "label": "glow", "scope": "group", "enabled": false, "params": {}})"
              "\n     ]");
    cadrell::EffectStack back = cadrell::readEffectStack(held(parsed(text)));
    back.off = true;
    EXPECT_EQ(back, s);  // the empty parameter reads back as an empty text
}

}  // namespace
