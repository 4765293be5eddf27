// The clip settings text: what it holds, how a text from elsewhere is read
// (and refused), where a paste finds its settings, and the descriptions.
#include <gtest/gtest.h>

#include <cmath>

#include "quor/edit/clipboard.h"
#include "quor/inspector/clip_settings.h"

namespace {

using quor::ClipSettings;

std::string withBody(const std::string& body, const std::string& version = "1") {
    return "{\"format\":\"com.pm.cadrell.clip-settings\",\"version\":" + version + ",\"from\":\"A\"" + body + "}";
}

ClipSettings read(const std::string& text) {
    ClipSettings s;
    std::string reason;
    EXPECT_TRUE(ClipSettings::fromText(text, s, reason)) << reason;
    return s;
}

TEST(ClipSettingsText, DefaultTransformRoundTripsAndDescribes) {
    ClipSettings s;
    s.from = "Beach";
    s.groups[quor::kTransform] = true;
    s.hasOpacity = true;
    const std::string text = s.toText();
    EXPECT_EQ(text.back(), '\n');
    const ClipSettings back = read(text);
    EXPECT_EQ(back.from, "Beach");
    EXPECT_EQ(back.groups, (std::array<bool, 5>{true, false, false, false, false}));
    EXPECT_EQ(back.fit, "movie");
    EXPECT_EQ(back.scale, 1);
    EXPECT_TRUE(back.hasOpacity);
    EXPECT_EQ(back.opacity, 1);
    EXPECT_TRUE(back.opacityKeys.empty());
    EXPECT_EQ(back.describe(quor::kTransform), "Fit \xC2\xB7 100 %");
}

TEST(ClipSettingsText, EveryGroupRoundTrips) {
    ClipSettings s = read(withBody(
        ",\"transform\":{\"fit\":\"cover\",\"scale\":1.5,\"x\":3,\"y\":-4,\"rotationDeg\":90,\"flipH\":true,"
        "\"flipV\":false,\"desqueeze\":2,\"opacity\":0.5,\"opacityKeys\":[[0,0],[1.5,1]]},"
        "\"color\":{\"exposure\":0.5},\"inputSpace\":\"none\",\"inputLut\":\"lut1\",\"effects\":[{\"plugin\":\"p\"}],"
        "\"sound\":{\"gainDb\":-3,\"pan\":0.5,\"fadeInSec\":1,\"fadeOutSec\":2,\"muted\":true},"
        "\"stabilization\":{\"smoothness\":0.5}"));
    const ClipSettings back = read(s.toText());
    EXPECT_EQ(back.toText(), s.toText());
    EXPECT_EQ(back.groups, (std::array<bool, 5>{true, true, true, true, true}));
    EXPECT_EQ(back.opacityKeys, (std::vector<std::pair<double, double>>{{0, 0}, {1.5, 1}}));
    EXPECT_EQ(back.inputLut, "lut1");
    EXPECT_TRUE(back.muted);
    EXPECT_EQ(back.fadeOutSec, 2);
}

TEST(ClipSettingsText, RefusedTexts) {
    const struct {
        std::string text, reason;
    } cases[] = {
        {"{}", "not a clip's settings"},
        {"[1]", "not a clip's settings"},
        {"{\"format\":\"other\",\"version\":1,\"sound\":{}}", "not a clip's settings"},
        {withBody(",\"sound\":{}", "2"), "a version this build does not read"},
        {withBody(",\"sound\":{}", "\"1\""), "a version this build does not read"},
        {withBody(",\"sound\":{}", "1e300"), "a version this build does not read"},
        {withBody(""), "no group in it"},
        {withBody(",\"transform\":3,\"sound\":[]"), "no group in it"},
        // Only an object or null can be a source's stabilization.
        {withBody(",\"stabilization\":\"on\""), "no group in it"},
    };
    for (const auto& c : cases) {
        ClipSettings s;
        s.from = "untouched";
        std::string reason;
        EXPECT_FALSE(ClipSettings::fromText(c.text, s, reason)) << c.text;
        EXPECT_EQ(reason, c.reason) << c.text;
        EXPECT_EQ(s.from, "untouched");
    }
    ClipSettings s;
    std::string reason;
    EXPECT_FALSE(ClipSettings::fromText("{\"format\":", s, reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(ClipSettings::fromText(withBody(",\"sound\":{}", "1.4"), s, reason)) << reason;
}

TEST(ClipSettingsText, ValuesFromElsewhereAreChecked) {
    const ClipSettings s = read(withBody(
        ",\"transform\":{\"opacity\":1.7,\"scale\":1e999,\"x\":\"3\",\"flipH\":1,"
        "\"opacityKeys\":[[0,2],[1],\"x\",[0.5,0.3],[1e999,0.5]]},"
        "\"sound\":{\"fadeInSec\":-2,\"fadeOutSec\":1e999,\"gainDb\":-1e999}"));
    EXPECT_EQ(s.opacity, 1);
    EXPECT_EQ(s.scale, 1);  // not finite: the default
    EXPECT_EQ(s.x, 0);
    EXPECT_FALSE(s.flipH);
    EXPECT_EQ(s.opacityKeys, (std::vector<std::pair<double, double>>{{0, 1}, {0.5, 0.3}}));
    EXPECT_EQ(s.fadeInSec, 0);
    EXPECT_EQ(s.fadeOutSec, 0);
    EXPECT_EQ(s.gainDb, 0);

    // Keys without an opacity are not read.
    EXPECT_TRUE(read(withBody(",\"transform\":{\"opacityKeys\":[[0,1]]}")).opacityKeys.empty());
    // Null stabilization is held: pasting it removes the targets'.
    const ClipSettings off = read(withBody(",\"stabilization\":null"));
    EXPECT_TRUE(off.groups[quor::kStabilization]);
    EXPECT_EQ(off.describe(quor::kStabilization), "off");
}

TEST(ClipSettingsText, InputSpace) {
    const ClipSettings none = read(withBody(",\"color\":null,\"inputSpace\":\"none\",\"inputLut\":\"\""));
    EXPECT_TRUE(none.hasInput);
    EXPECT_EQ(none.describe(quor::kColor), "input None \xC2\xB7 as shot");
    const ClipSettings unknown = read(withBody(",\"color\":null,\"inputSpace\":\"martian\",\"inputLut\":\"x\""));
    EXPECT_TRUE(unknown.groups[quor::kColor]);
    EXPECT_FALSE(unknown.hasInput);
    EXPECT_EQ(unknown.inputLut, "");
    EXPECT_EQ(unknown.describe(quor::kColor), "as shot");
}

TEST(ClipSettingsText, Descriptions) {
    ClipSettings s;
    s.gainDb = -3.5;
    s.pan = 0.25;
    s.fadeInSec = 0.5;
    EXPECT_EQ(s.describe(quor::kSound), "-3.5 dB \xC2\xB7 pan 25 \xC2\xB7 fades 500 / 0 ms");
    s.stabilization = read(withBody(",\"stabilization\":{\"smoothness\":0.5}")).stabilization;
    EXPECT_EQ(s.describe(quor::kStabilization), "on \xC2\xB7 smoothness 0.5");
    s.fit = "width";
    s.scale = 0.5;
    s.x = 1e-12;
    s.y = 2;
    s.rotationDeg = -90;
    s.flipV = true;
    s.desqueeze = 1.5;
    s.hasOpacity = true;
    s.opacityKeys = {{0, 1}};
    EXPECT_EQ(s.describe(quor::kTransform),
              "Width \xC2\xB7 50 % \xC2\xB7 at 0, 2 % \xC2\xB7 -90\xC2\xB0 \xC2\xB7 flip V \xC2\xB7 desqueeze 1.5 "
              "\xC2\xB7 opacity animated (1 keyframe)");
    EXPECT_EQ(s.describe(quor::kFx), "none");
    s.color = read(withBody(",\"color\":{\"exposureEv\":0.5,\"saturation\":1.2}")).color;
    EXPECT_EQ(s.describe(quor::kColor), "+0.50 EV \xC2\xB7 saturation 120 %");
}

TEST(ClipSettingsText, GroupNames) {
    const struct {
        const char* name;
        int group;
    } cases[] = {{"Transform", 0}, {"colour", 1}, {"COLOR", 1}, {"effects", 2}, {"fx", 2},
                 {"Audio", 3},     {"sound", 3},  {"stabilisation", 4}, {"Tint", -1}, {"", -1}};
    for (const auto& c : cases) {
        int group = -1;
        EXPECT_EQ(quor::clipSettingsGroupOf(c.name, group), c.group >= 0) << c.name;
        EXPECT_EQ(group, c.group) << c.name;  // untouched when refused
    }
}

TEST(ClipSettingsText, ReadCopiedFallsBackToTheProcessCopy) {
    ClipSettings out;
    std::string origin;
    quor::writeClipSettingsText("", true);
    EXPECT_EQ(quor::readCopiedSettings(true, out, origin), quor::hasProcessClipSettings());
    quor::writeClipSettingsText("{}", true);
    EXPECT_EQ(quor::readCopiedSettings(true, out, origin), quor::hasProcessClipSettings());

    ClipSettings own;
    own.from = "own";
    own.groups[quor::kSound] = true;
    quor::setProcessClipSettings(own);
    EXPECT_TRUE(quor::readCopiedSettings(true, out, origin));
    EXPECT_EQ(out.from, "own");
    EXPECT_EQ(origin, "this app's copy");

    ClipSettings board = own;
    board.from = "board";
    quor::writeClipSettingsText(board.toText(), true);
    EXPECT_TRUE(quor::readCopiedSettings(true, out, origin));
    EXPECT_EQ(out.from, "board");
    EXPECT_EQ(origin, "the automation's pasteboard");
    quor::writeClipSettingsText("", true);
}

}  // namespace
