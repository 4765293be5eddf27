#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "dravkit/sequence/cadrell_project.h"
#include "dravkit/sequence/paths.h"
#include "dravkit/sequence/project_file.h"
#include "quor/document/document.h"
#include "quor/document/project_file.h"

namespace {

namespace ds = dravkit::sequence;

const char* kProject = R"({
  "format": "cadrell-project",
  "version": 1,
  "cut": {"fps": 25},
  "audio": {"path": "/music/song.wav", "relative": "song.wav", "gain": 2},
  "effectRanges": [
    {"start": 1.0, "end": 1.01, "stack": [{"fx": "blur"}]},
    7,
    {"start": 2.5, "end": 4, "off": true, "color": "red"}
  ],
  "bookmarks": [{"path": "/music", "data": "AAA"}],
  "pattern": {"steps": [1, 2, 3]},
  "state": {"playheadSec": 2.02}
})";

TEST(EngineProject, OpensAsOneCadrellItemOverItsSong) {
    ds::Sequence s;
    std::string error;
    std::vector<std::string> notes;
    ASSERT_TRUE(ds::importCadrellProject(kProject, "/work/Party Mix.cadrell", 10.0, s, error, &notes)) << error;
    EXPECT_EQ(s.name, "Party Mix");
    EXPECT_EQ(s.rate.num, 25);
    EXPECT_EQ(s.width, 1920);
    ASSERT_EQ(s.tracks.size(), 3u);
    EXPECT_EQ(s.tracks[0].id, "t3");
    EXPECT_EQ(s.tracks[1].id, "t1");
    EXPECT_EQ(s.tracks[2].id, "t2");

    const ds::Item& song = s.tracks[2].items.at(0);
    EXPECT_EQ(song.id, "i2");
    EXPECT_EQ(song.name, "song.wav");
    EXPECT_EQ(song.duration, 250);
    EXPECT_FALSE(song.clip.picture);

    const ds::Item& item = s.tracks[1].items.at(0);
    EXPECT_EQ(item.kind, ds::ItemKind::cadrell);
    EXPECT_EQ(item.cadrell.audioRef, "i2");
    EXPECT_EQ(item.cadrell.settings.compact(),
              R"({"format":"cadrell-project","version":1,"cut":{"fps":25},"audio":{"inSequence":{"track":"t2","item":"i2"}},)"
              R"("effectRanges":{"inSequence":{"track":"t3"}},"bookmarks":{"inSequence":"bookmarks"},)"
              R"("pattern":{"steps":[1,2,3]},"state":{"playheadSec":2.02}})");

    ASSERT_EQ(s.tracks[0].items.size(), 2u);
    const ds::Item& first = s.tracks[0].items[0];
    EXPECT_EQ(first.id, "i3");
    EXPECT_EQ(first.start, 25);
    EXPECT_EQ(first.duration, 1);  // 1.01 s is frame 25 too, and a region is at least one frame
    const ds::Item& second = s.tracks[0].items[1];
    EXPECT_EQ(second.id, "i4");
    EXPECT_FALSE(second.enabled);
    EXPECT_EQ(second.extra.compact(), R"({"laneRange":{"color":"red"}})");

    ASSERT_EQ(s.bookmarks.size(), 1u);
    EXPECT_EQ(s.bookmarks[0].data, "AAA");
    EXPECT_EQ(s.state.compact(), R"({"playhead":50})");  // 50.5 rounds to even
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "song: 10.000000 s = 250 frames at 25.000 fps",
                         "T3: the song /music/song.wav",
                         "T1: a lane range 1.000000-1.010000 s -> frames 25-26",
                         "T1: a lane range 2.500000-4.000000 s -> frames 62-100 (off)",
                         "T2: one Cadrell item over the song, the project's other 5 members kept in it",
                     }));
}

TEST(EngineProject, RateAndSizeFromTheProject) {
    ds::Sequence s;
    std::string error;
    ASSERT_TRUE(ds::importCadrellProject(R"({"format":"tumbreo-project","version":1,"cut":{"fps":29.97},"output":{"width":1080.4}})",
                                         "a.tumbreo", 10.0, s, error, nullptr));
    EXPECT_EQ(s.rate.num, 30000);
    EXPECT_EQ(s.rate.den, 1001);
    EXPECT_EQ(s.tracks[2].items[0].duration, 300);  // 299.7
    EXPECT_EQ(s.width, 1080);
    EXPECT_EQ(s.height, 1080);
    EXPECT_EQ(s.state.kind, ds::Json::Null);
}

TEST(EngineProject, Refusals) {
    struct Case {
        std::string text;
        double seconds;
        std::string error;
    };
    const Case cases[] = {
        {"{\"format\": \"cadrell-project\",", 10, "not JSON: "},
        {R"({"format": "cadrell-quor-sequence"})", 10, "not a cadrell project (no \"format\": \"cadrell-project\")"},
        {R"([1, 2])", 10, "not a cadrell project (no \"format\": \"cadrell-project\")"},
        // The engine reads version 1 only, so the document refuses the others
        // too; a missing version counts as 0.
        {R"({"format": "cadrell-project", "version": 2})", 10, "project version 2: this build reads version 1"},
        {R"({"format": "cadrell-project", "version": 0.5})", 10, "project version 0.5: this build reads version 1"},
        {R"({"format": "cadrell-project"})", 10, "project version 0: this build reads version 1"},
        {R"({"format": "cadrell-project", "version": 1})", 0, "the song's duration is unknown"},
        {R"({"format": "cadrell-project", "version": 1})", std::nan(""), "the song's duration is unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ds::Sequence s;
        s.name = "old";
        std::string error;
        std::vector<std::string> notes;
        EXPECT_FALSE(ds::importCadrellProject(c.text, "p.cadrell", c.seconds, s, error, &notes));
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
        EXPECT_TRUE(s.name.empty());
        EXPECT_TRUE(s.tracks.empty());
        EXPECT_TRUE(notes.empty());
    }
}

TEST(EngineProject, WrittenBackFromItsItem) {
    ds::Sequence s;
    std::string error;
    ASSERT_TRUE(ds::importCadrellProject(kProject, "/work/p.cadrell", 10.0, s, error, nullptr));
    ds::Json out;
    ASSERT_TRUE(ds::writeCadrellItem(s, "i1", "/music/p.cadrell", out, error)) << error;
    EXPECT_EQ(out.compact(),
              R"({"format":"cadrell-project","version":1,"cut":{"fps":25},"audio":{"path":"/music/song.wav","relative":"song.wav"},)"
              R"("effectRanges":[{"start":1,"end":1.04,"stack":[{"fx":"blur"}]},{"start":2.5,"end":4,"stack":[],"off":true,"color":"red"}],)"
              R"("bookmarks":[{"path":"/music","data":"AAA"}],"pattern":{"steps":[1,2,3]},"state":{"playheadSec":2.02}})");
    // The second range's seconds are those of its frames and are kept; the
    // first one's end is not (a region is at least one frame long).

    // A region moved by a frame gives its seconds from its frames.
    s.tracks[0].items[0].start += 1;
    ASSERT_TRUE(ds::writeCadrellItem(s, "i1", "", out, error));
    EXPECT_EQ(out.find("effectRanges")->elements[0].compact(), R"({"start":1.04,"end":1.08,"stack":[{"fx":"blur"}]})");

    EXPECT_FALSE(ds::writeCadrellItem(s, "i2", "", out, error));
    EXPECT_EQ(error, "no Cadrell item i2");
}

TEST(EngineProject, ARepeatedKeyStaysAsWrittenThroughSaves) {
    // The second "bookmarks" once came back with the whole list, doubling it
    // at each save.
    const std::string text = R"({"format":"cadrell-project","version":1,"audio":{"path":"/m/a.wav"},"audio":{"path":"/m/b.wav"},)"
                             R"("bookmarks":[{"path":"/m","data":"A"}],"bookmarks":[{"path":"/n","data":"B"}]})";
    std::string written = text;
    for (int save = 0; save < 3; ++save) {
        ds::Sequence s;
        std::string error;
        ASSERT_TRUE(ds::importCadrellProject(written, "/m/p.cadrell", 10.0, s, error, nullptr)) << error;
        ASSERT_EQ(s.bookmarks.size(), 1u);
        ds::Json out;
        ASSERT_TRUE(ds::writeCadrellItem(s, "i1", "", out, error)) << error;
        written = out.compact();
        EXPECT_EQ(written, R"({"format":"cadrell-project","version":1,"audio":{"path":"/m/a.wav","relative":""},)"
                           R"("audio":{"path":"/m/b.wav"},"bookmarks":[{"path":"/m","data":"A"}],)"
                           R"("bookmarks":[{"path":"/n","data":"B"}]})");
    }
}

TEST(EngineProject, StateMergeKeepsReferencesAndKeptKeys) {
    ds::Json settings, fresh;
    std::string error;
    ASSERT_TRUE(ds::Json::parse(R"({"audio":{"inSequence":{"item":"i2"}},"state":{"a":1},"gone":1})", settings, error));
    ASSERT_TRUE(ds::Json::parse(R"({"audio":{"path":"x"},"state":{"a":2},"cut":{"fps":30}})", fresh, error));
    EXPECT_EQ(ds::mergeCadrellState(fresh, settings, {"state"}).compact(),
              R"({"audio":{"inSequence":{"item":"i2"}},"state":{"a":1},"cut":{"fps":30}})");
}

TEST(EngineProject, DocumentOpensItAndSavesItAsAProject) {
    const std::filesystem::path dir = std::filesystem::path(std::getenv("HOME")) / "engine-project";
    std::filesystem::create_directories(dir);
    std::string why;
    const std::string path = (dir / "Mix.cadrell").string();
    ASSERT_TRUE(quor::replaceFileWithText(path, kProject, why));
    ASSERT_TRUE(quor::replaceFileWithText((dir / "New.cadrell").string(),
                                          R"({"format":"cadrell-project","version":3,"audio":{"path":"/x.wav"}})", why));
    ASSERT_TRUE(quor::replaceFileWithText((dir / "Bad.cadrell").string(), "{\"audio\":", why));
    quor::openServices().describeSong = [](const std::string&) { return quor::SongFacts{48000, 480000, "pcm"}; };

    quor::Document doc;
    EXPECT_FALSE(doc.openFile((dir / "New.cadrell").string(), why));
    EXPECT_EQ(why, (dir / "New.cadrell").string() + ": project version 3: this build reads version 1");
    EXPECT_FALSE(doc.openFile((dir / "Bad.cadrell").string(), why));
    EXPECT_EQ(why.rfind((dir / "Bad.cadrell").string() + ": not JSON: ", 0), 0u) << why;

    ASSERT_TRUE(doc.openFile(path, why)) << why;
    EXPECT_EQ(doc.live.name, "Mix");
    EXPECT_EQ(doc.live.endFrame(), 250);
    const std::string saved = (dir / "Mix.cquor").string();
    ASSERT_TRUE(doc.write(saved, why)) << why;

    quor::Document again;
    ASSERT_TRUE(again.openFile(saved, why)) << why;
    ds::Json engine;
    ASSERT_TRUE(ds::writeCadrellItem(again.live, "i1", path, engine, why)) << why;
    EXPECT_EQ(engine.find("audio")->find("relative")->text, ds::relativePathTo("/music/song.wav", dir.string()));
    EXPECT_EQ(engine.find("effectRanges")->elements.size(), 2u);
    EXPECT_EQ(engine.find("pattern")->compact(), R"({"steps":[1,2,3]})");
    quor::openServices().describeSong = nullptr;
}

}  // namespace
