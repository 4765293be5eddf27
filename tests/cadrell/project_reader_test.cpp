// Reading the engine project: the header checks, and which members and
// records a text gives, with defaults for what is missing or mistyped.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "cadrell/project_data.h"

namespace {

using cadrell::ProjectData;

std::string project(const std::string& members) {
    return R"({"format": "cadrell-project", "version": 1)" + (members.empty() ? "" : ", " + members) + "}";
}

TEST(EngineProjectReader, RefusesWhatIsNoProjectAndKeepsTheRecord) {
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"{\"format\": ", "JSON line 1 column 12: unexpected end"},
        {"[1]", "not a cadrell project (no \"format\": \"cadrell-project\")"},
        {R"({"format": "cadrell-quor-sequence", "version": 1})",
         "not a cadrell project (no \"format\": \"cadrell-project\")"},
        {R"({"format": "cadrell-project", "version": 2})", "project version 2: this build reads version 1"},
        {R"({"format": "cadrell-project"})", "project version 0: this build reads version 1"},
        {R"({"format": "tumbreo-project", "version": "1"})", "project version 0: this build reads version 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ProjectData p;
        p.songPath = "/kept.wav";
        p.n = 4;
        std::string error;
        EXPECT_FALSE(cadrell::readProject(c.text, p, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(p.songPath, "/kept.wav");
        EXPECT_EQ(p.n, 4);
    }
    ProjectData p;
    p.n = 4;
    std::string error;
    // A relative path written on another system keeps its backslashes.
    ASSERT_TRUE(cadrell::readProject(
        R"({"format": "tumbreo-project", "version": 1, "audio": {"path": "/a.wav", "relative": "music\\a.wav"}})", p,
        error))
        << error;
    EXPECT_EQ(p.songPath, "/a.wav");
    EXPECT_EQ(p.songRelative, "music\\a.wav");
    EXPECT_EQ(p.n, 1);  // the whole record is replaced
}

TEST(EngineProjectReader, MembersAndTheRecordsKept) {
    struct Case {
        std::string members;
        std::function<void(const ProjectData&)> check;
    } cases[] = {
        {"", [](const ProjectData& p) {
             EXPECT_FALSE(p.hasRegions);
             EXPECT_EQ(p.cutPattern, ProjectData::kRange);
             EXPECT_EQ(p.subdivisionsBeats, (std::vector<double>{0.5, 1, 2}));
             EXPECT_EQ(p.panelTab, 0);
             EXPECT_FALSE(p.forceBpm.has_value());
             EXPECT_TRUE(p.cover);
         }},
        {R"("cut": {"regions": [], "selectedRegion": 3})", [](const ProjectData& p) {
             EXPECT_TRUE(p.hasRegions);
             EXPECT_TRUE(p.regions.empty());
             EXPECT_EQ(p.selectedRegion, 3);
         }},
        {R"("cut": {"regions": {}, "selectedRegion": 3})", [](const ProjectData& p) {
             EXPECT_FALSE(p.hasRegions);
             EXPECT_EQ(p.selectedRegion, 0);
         }},
        {R"("cut": {"regions": [{"startSec": -4, "pattern": "bars", "n": 2, "range": {"mode": "fixed",
             "subdivisionsBeats": []}}, 5, {"startSec": 2, "endSec": 6}]})",
         [](const ProjectData& p) {
             ASSERT_EQ(p.regions.size(), 3u);
             EXPECT_EQ(p.regions[0].startSec, 0);
             EXPECT_TRUE(std::isnan(p.regions[0].endSec));
             EXPECT_EQ(p.regions[0].pattern, ProjectData::kBars);
             EXPECT_EQ(p.regions[0].rangeMode, ProjectData::kFixed);
             EXPECT_TRUE(p.regions[0].subdivisionsBeats.empty());
             EXPECT_EQ(p.regions[1].pattern, ProjectData::kRange);  // a region of defaults
             EXPECT_EQ(p.regions[2].endSec, 6);
         }},
        {R"("cut": {"pattern": "beats", "n": 4.9, "startOffsetBeats": -1.5, "targetClips": 12.7,
             "forcedCuts": [{"sec": 0}, {"sec": -1}, {"anchor": true}, {"sec": 2, "anchor": true, "replaces": 1.5},
                            {"sec": 3, "replaces": null}],
             "suppressedCuts": [0, -1, 2.5, "3"]})",
         [](const ProjectData& p) {
             EXPECT_EQ(p.cutPattern, ProjectData::kBeats);
             EXPECT_EQ(p.n, 4);
             EXPECT_EQ(p.startOffsetBeats, -2);
             EXPECT_EQ(p.targetClips, 12);
             ASSERT_EQ(p.forcedCuts.size(), 2u);
             EXPECT_TRUE(p.forcedCuts[0].anchor);
             EXPECT_EQ(p.forcedCuts[0].replaces, 1.5);
             EXPECT_TRUE(std::isnan(p.forcedCuts[1].replaces));
             EXPECT_EQ(p.suppressedCuts, std::vector<double>{2.5});
         }},
        {R"("editing": {"rippledSlots": [3, 1, 3, -2, 1.7], "deleteMode": "ripple"})", [](const ProjectData& p) {
             EXPECT_EQ(p.rippledSlots, (std::vector<int32_t>{1, 3}));
             EXPECT_TRUE(p.rippleDelete);
         }},
        {R"("look": {"scopeCorner": 2.5, "scope": "waveform", "fit": "fit", "video": "still", "transition": "dissolve"})",
         [](const ProjectData& p) {
             EXPECT_EQ(p.scopeCorner, 3);
             EXPECT_EQ(p.scope, 1);
             EXPECT_FALSE(p.cover);
             EXPECT_TRUE(p.liveVideo);
             EXPECT_FALSE(p.crossfade);
         }},
        {R"("look": {"scopeCorner": 7, "fit": "stretch", "video": "poster", "color": {"tint": 5}})",
         [](const ProjectData& p) {
             EXPECT_EQ(p.scopeCorner, 3);
             EXPECT_TRUE(p.cover);
             EXPECT_FALSE(p.liveVideo);
             EXPECT_EQ(p.movieColor.tint, 5);
         }},
        {R"("poolSources": [{"path": ""}, {"kind": "video"}, {"path": "/a.jpg", "enabled": true, "rejected": true},
             {"path": "/b.mov", "kind": "video", "removed": true, "durationValue": 9007199254740993, "width": 1e12}])",
         [](const ProjectData& p) {
             ASSERT_EQ(p.poolSources.size(), 2u);
             EXPECT_FALSE(p.poolSources[0].enabled);
             EXPECT_FALSE(p.poolSources[0].video);
             EXPECT_TRUE(p.poolSources[1].video);
             EXPECT_EQ(p.poolSources[1].durationValue, 9007199254740993LL);
             EXPECT_EQ(p.poolSources[1].width, 2147483647);
         }},
        {R"("clips": [{"clip": 0}, {"clip": 1, "stab": {"mode": "tripod"}}, {"clip": -1, "scale": 2},
             {"clip": 2, "scale": 2, "stab": "tripod"}])",
         [](const ProjectData& p) {
             ASSERT_EQ(p.clipLooks.size(), 2u);
             EXPECT_EQ(p.clipLooks[0].clip, 1);
             EXPECT_EQ(p.clipLooks[0].stab.mode, cadrell::StabSettings::kTripod);
             EXPECT_EQ(p.clipLooks[1].look.scale, 2);
             EXPECT_EQ(p.clipLooks[1].stab.mode, cadrell::StabSettings::kNone);
         }},
        {R"("groups": [{"name": "A", "clips": []}, {"clips": [{"clip": 1}]},
             {"name": "B", "color": 3, "clips": [{"clip": -1}, {"clip": 2.7, "clipStartSec": 4}, {"clip": "3"}],
              "look": {"scale": 2}, "effects": [{"plugin": "blur"}], "effectsOff": true}])",
         [](const ProjectData& p) {
             ASSERT_EQ(p.groups.size(), 1u);
             const ProjectData::Group& g = p.groups[0];
             EXPECT_EQ(g.name, "B");
             ASSERT_EQ(g.members.size(), 1u);
             EXPECT_EQ(g.members[0].clip, 2);
             EXPECT_EQ(g.members[0].clipStartSec, 4);
             EXPECT_EQ(g.look.scale, 2);
             EXPECT_EQ(g.stack.stack.size(), 1u);
             EXPECT_TRUE(g.stack.off);
         }},
        {R"("effects": {"live": 1, "trackOff": true, "track": [{"plugin": "a"}],
             "clips": [{"clip": 0, "stack": []}, {"clip": 1, "stack": [{"plugin": "b"}], "off": true}]},
           "effectRanges": [{"start": 5, "end": 5}, {"start": -1, "end": 2}, {"start": 1, "end": 2, "stack": 3}])",
         [](const ProjectData& p) {
             EXPECT_FALSE(p.liveEffects.has_value());
             EXPECT_TRUE(p.trackEffects.off);
             ASSERT_EQ(p.clipEffects.size(), 1u);
             EXPECT_TRUE(p.clipEffects[0].stack.off);
             ASSERT_EQ(p.effectRanges.size(), 1u);
             EXPECT_TRUE(p.effectRanges[0].stack.stack.empty());
         }},
        {R"("stabilization": [{"path": "/a.mov", "mode": "smoothcam"}, {"name": "b", "mode": "none"},
             {"mode": "tripod"}, {"name": "g", "mode": "gyro"}])",
         [](const ProjectData& p) {
             ASSERT_EQ(p.stabilization.size(), 2u);
             EXPECT_EQ(p.stabilization[0].settings.mode, cadrell::StabSettings::kSmoothcam);
             EXPECT_EQ(p.stabilization[1].settings.mode, cadrell::StabSettings::kGyro);
         }},
        {R"("manual": [{"clip": -1, "path": "/a"}, {"clip": 0}, {"clip": 2, "path": "/c", "inFrame": 12.9}],
           "bookmarks": [{"path": "/a", "data": ""}, {"path": "/b", "data": "x"}, 4])",
         [](const ProjectData& p) {
             ASSERT_EQ(p.manual.size(), 1u);
             EXPECT_EQ(p.manual[0].inFrame, 12);
             EXPECT_EQ(p.manual[0].clipStartSec, -1);
             ASSERT_EQ(p.bookmarks.size(), 1u);
             EXPECT_EQ(p.bookmarks[0].path, "/b");
         }},
        {R"("state": {"panelTab": "fx", "view": 3, "selectionStartSecs": [1, "x", 2]})", [](const ProjectData& p) {
             EXPECT_EQ(p.panelTab, 7);
             EXPECT_STREQ(cadrell::panelTabName(p.panelTab), "clip/fx");
             EXPECT_EQ(p.selectionStartSecs, (std::vector<double>{1, 2}));
             EXPECT_EQ(p.selectedClip, -1);
         }},
        {R"("state": {"panelTab": "sideways"})", [](const ProjectData& p) { EXPECT_EQ(p.panelTab, 0); }},
        {R"("pool": {"seed": 18446744073709551615, "order": "reverse", "strategy": "roundrobin"},
           "cut": {"range": {"seed": 9007199254740993}}, "renders": {"codec": "h264", "proxySources": ["/a", 1]},
           "tracking": {"forceBpm": 128, "forcePhase": 2.9})",
         [](const ProjectData& p) {
             EXPECT_EQ(p.poolSeed, 18446744073709551615ULL);
             EXPECT_EQ(p.cutSeed, 9007199254740993ULL);
             EXPECT_EQ(p.poolOrder, 2);
             EXPECT_EQ(p.poolStrategy, 2);
             EXPECT_EQ(p.renderCodec, 3);
             EXPECT_EQ(p.proxySources, std::vector<std::string>{"/a"});
             EXPECT_EQ(p.forceBpm, 128);
             EXPECT_EQ(p.forcePhase, 2);
         }},
        {R"("pool": {"seed": -3}, "cut": {"range": {"seed": 1e30}})", [](const ProjectData& p) {
             EXPECT_EQ(p.poolSeed, 0u);
             EXPECT_EQ(p.cutSeed, 18446744073709551615ULL);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        ProjectData p;
        std::string error;
        ASSERT_TRUE(cadrell::readProject(project(c.members), p, error)) << error;
        c.check(p);
    }
}

TEST(EngineProjectReader, PanelTabWords) {
    EXPECT_EQ(cadrell::panelTabOf("group/transform"), 9);
    EXPECT_EQ(cadrell::panelTabOf("transform"), 5);
    EXPECT_EQ(cadrell::panelTabOf("Movie"), -1);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(cadrell::panelTabOf(cadrell::panelTabName(i)), i);
    EXPECT_STREQ(cadrell::panelTabName(-3), "movie/edit");
    EXPECT_STREQ(cadrell::panelTabName(40), "group/fx");
}

}  // namespace
