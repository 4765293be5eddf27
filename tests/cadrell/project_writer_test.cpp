// Writing the engine project: the fixed layout, what is written only when
// it holds something, fresh relative paths, and texts that read back to
// the record they came from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cadrell/project_data.h"
#include "dravkit/sequence/cadrell_project.h"
#include "quor/document/document.h"
#include "quor/document/project_file.h"

namespace {

using cadrell::ProjectData;

std::string fixture(const char* name) {
    const char* data = std::getenv("CQ_TEST_DATA");
    std::ifstream in(std::string(data ? data : "tests/data") + "/cadrell/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ProjectData readBack(const std::string& text) {
    ProjectData p;
    std::string error;
    EXPECT_TRUE(cadrell::readProject(text, p, error)) << error << "\n" << text;
    return p;
}

cadrell::EffectStack stackOf(const char* plugin, double value, bool off = false) {
    cadrell::EffectStack s;
    s.stack.push_back({plugin, true, {{"amount", {{value}, ""}}}});
    s.off = off;
    return s;
}

// A record with something in every list, each kept on reading.
ProjectData fullRecord() {
    ProjectData p;
    p.songPath = "/music/set/song.wav";
    p.poolFolder = "/music/set/stills";
    p.poolSources = {{"/music/set/stills/a.jpg", "", false, false, false},
                     {"/music/set/clip.mov", "", true, true, true, 12.5, 29.97, 9007199254740993LL, 1001, 30000, 600,
                      1920, 1080}};
    p.forceBpm = 124.5;
    p.forcePhase = 3;
    p.gridOffsetSec = -0.02;
    p.startOffsetBeats = -2;
    p.forcedCuts = {{1.5, true, 1.25}, {2.75, false, NAN}};
    p.suppressedCuts = {3.5, 4};
    p.cutPattern = ProjectData::kBars;
    p.targetClips = 40;
    p.cutSeed = 18446744073709551615ULL;
    p.hasRegions = true;
    ProjectData::Region open;
    open.seed = 9007199254740993ULL;
    ProjectData::Region closed;
    closed.startSec = 10;
    closed.endSec = 20;
    closed.pattern = ProjectData::kDownbeats;
    closed.subdivisionsBeats = {};
    p.regions = {open, closed};
    p.selectedRegion = 1;
    p.poolOrder = 1;
    p.poolStrategy = 2;
    p.poolSeed = 9007199254740993ULL;
    p.again = true;
    p.cover = false;
    p.crossfade = true;
    p.crossfadeMs = 120;
    p.scope = 1;
    p.scopeCorner = 2;
    p.movieColor.exposure = 0.5;
    p.renderCodec = 2;
    p.proxySources = {"/music/set/clip.mov", "tab\there"};
    p.panelTab = 10;
    p.blanks = {1, 2.5};
    p.locked = {3};
    p.rippledSlots = {1, 4};
    p.deleteModeChosen = true;
    p.manual = {{2, 1.5, "/music/set/stills/b.jpg", "", 9007199254740993LL, 0.04}};
    ProjectData::ClipLookEntry look;
    look.clip = 3;
    look.clipStartSec = 2;
    look.look.scale = 1.5;
    look.look.hasColor = true;
    look.look.color.density.mix = 0.5;
    look.stab = {cadrell::StabSettings::kGyro, 3, 9, 1, false};
    p.clipLooks = {look};
    p.stabilization = {{"/music/set/clip.mov", "clip.mov", {cadrell::StabSettings::kTripod, 2.5, 15, 0, true}}};
    p.trackEffects = stackOf("track.fx", 0.5, true);
    p.clipEffects = {{1, 0.5, stackOf("clip.fx", 2, true)}};
    p.liveEffects = false;
    p.effectRanges = {{1, 2.5, stackOf("lane.fx", 3)}};
    ProjectData::Group group;
    group.name = "Chorus \"A\"";
    group.color = 4;
    group.members = {{1, 0.5}, {2, 1}};
    group.look.flipH = true;
    group.stack = stackOf("group.fx", 1, true);
    p.groups = {group};
    p.selectedClip = 2;
    p.selectionStartSecs = {0.5, 1};
    p.viewSpanSec = 30;
    p.loop = true;
    p.bookmarks = {{"/music/set", "Ym9va21hcms="}};
    p.bpm = 124.5;
    p.clipCount = 17;
    return p;
}

TEST(EngineProjectWriter, DefaultsWriteTheFixtureAndReadBack) {
    const std::string text = cadrell::writeProject(ProjectData{}, "");
    EXPECT_EQ(text, fixture("default_project.json"));
    const ProjectData back = readBack(text);
    EXPECT_EQ(cadrell::writeProject(back, ""), text);
    EXPECT_FALSE(back.hasRegions);
    EXPECT_EQ(back.selectedClip, -1);
    EXPECT_EQ(back.subdivisionsBeats, (std::vector<double>{0.5, 1, 2}));
}

TEST(EngineProjectWriter, AFullRecordReadsBackAsWritten) {
    const ProjectData p = fullRecord();
    const std::string text = cadrell::writeProject(p, "/music/set/Mix.cadrell");
    EXPECT_EQ(cadrell::writeProject(p, "/music/set/Mix.cadrell"), text);
    const ProjectData back = readBack(text);
    EXPECT_EQ(cadrell::writeProject(back, "/music/set/Mix.cadrell"), text);

    // Fields whose text form could lose them.
    EXPECT_EQ(back.cutSeed, 18446744073709551615ULL);
    EXPECT_EQ(back.poolSeed, 9007199254740993ULL);
    EXPECT_EQ(back.regions.at(0).seed, 9007199254740993ULL);
    EXPECT_TRUE(std::isnan(back.regions[0].endSec));
    EXPECT_EQ(back.regions[1].endSec, 20);
    EXPECT_EQ(back.poolSources.at(1).durationValue, 9007199254740993LL);
    EXPECT_EQ(back.manual.at(0).inFrame, 9007199254740993LL);
    EXPECT_EQ(back.clipLooks.at(0).stab, p.clipLooks[0].stab);  // the gyro settings survive
    EXPECT_EQ(back.groups.at(0).stack, p.groups[0].stack);
    EXPECT_EQ(back.trackEffects, p.trackEffects);
    EXPECT_EQ(back.clipEffects.at(0).stack, p.clipEffects[0].stack);
    EXPECT_EQ(back.effectRanges.at(0).stack, p.effectRanges[0].stack);
    EXPECT_EQ(back.liveEffects, false);
    EXPECT_EQ(back.forcedCuts.at(0).replaces, 1.25);
    EXPECT_EQ(back.proxySources.at(1), "tab\there");
    EXPECT_EQ(back.poolSources[0].relative, "stills/a.jpg");
    EXPECT_EQ(back.songRelative, "song.wav");
}

TEST(EngineProjectWriter, LayoutOfWhatIsWrittenOnlySometimes) {
    ProjectData p;
    p.hasRegions = true;
    p.forcedCuts = {{0, false, NAN}};
    p.poolSources = {{"/a.jpg", "", false, false, false}};
    p.clipLooks = {{5, 1.5, {}, {}}};
    p.songPath = "/music/song.wav";
    const std::string text = cadrell::writeProject(p, "/music//");
    const auto has = [&](const std::string& piece) { return text.find(piece) != std::string::npos; };
    EXPECT_TRUE(has("\n          \"selectedRegion\": 0, \"regions\": []")) << text;
    EXPECT_TRUE(has("\n          \"forcedCuts\": [{\"sec\": 0}]}")) << text;
    EXPECT_TRUE(has("\"enabled\": false, \"rejected\": true, \"removed\": false}")) << text;
    EXPECT_TRUE(has("{\"clip\": 5, \"clipStartSec\": 1.5, \"scale\": 1,")) << text;
    // The base is the text up to the last separator, separators dropped.
    EXPECT_TRUE(has("\"audio\": {\"path\": \"/music/song.wav\", \"relative\": \"song.wav\"}")) << text;
    EXPECT_TRUE(cadrell::writeProject(p, "/Mix.cadrell").find("\"relative\": \"music/song.wav\"") !=
                std::string::npos);
    EXPECT_TRUE(cadrell::writeProject(p, "Mix.cadrell").find("\"relative\": \"\"") != std::string::npos);

    const ProjectData back = readBack(text);
    EXPECT_TRUE(back.forcedCuts.empty());
    EXPECT_TRUE(back.clipLooks.empty());
    EXPECT_FALSE(back.poolSources.at(0).enabled);
}

// The document keeps the text with its item: written by the engine,
// imported, saved and opened as a project, written back from the item and
// read by the engine again, the record is the same, seeds and 64-bit
// values past 2^53 included.
TEST(EngineProjectWriter, RoundTripThroughTheDocument) {
    const std::filesystem::path dir = std::filesystem::path(std::getenv("HOME")) / "engine-round-trip";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "Mix.cadrell").string();
    ProjectData p = fullRecord();
    p.songPath = (dir / "song.wav").string();
    const std::string written = cadrell::writeProject(p, path);
    std::string why;
    ASSERT_TRUE(quor::replaceFileWithText(path, written, why)) << why;
    quor::openServices().describeSong = [](const std::string&) { return quor::SongFacts{48000, 480000, "pcm"}; };

    quor::Document doc;
    ASSERT_TRUE(doc.openFile(path, why)) << why;
    const std::string saved = (dir / "Mix.cquor").string();
    ASSERT_TRUE(doc.write(saved, why)) << why;
    quor::Document again;
    ASSERT_TRUE(again.openFile(saved, why)) << why;
    dravkit::sequence::Json item;
    ASSERT_TRUE(dravkit::sequence::writeCadrellItem(again.live, "i1", path, item, why)) << why;
    quor::openServices().describeSong = nullptr;

    for (const std::string& text : {item.compact(), item.pretty()}) {
        const ProjectData back = readBack(text);
        EXPECT_EQ(cadrell::writeProject(back, path), written);
        EXPECT_EQ(back.cutSeed, 18446744073709551615ULL);
        EXPECT_EQ(back.regions.at(0).seed, 9007199254740993ULL);
        EXPECT_EQ(back.poolSeed, 9007199254740993ULL);
    }
}

}  // namespace
