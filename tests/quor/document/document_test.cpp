#include "quor/document/document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <unistd.h>

#include "clip_fixture.h"
#include "dravkit/log.h"
#include "dravkit/sequence/project_file.h"
#include "quor/document/project_file.h"

namespace {

namespace ds = dravkit::sequence;
namespace fs = std::filesystem;
using quor::Document;
using quor::Sequence;

using quortest::clip;

// A sequence whose tracks hold the given items, first track first.
Sequence sequenceOf(const std::string& name, std::vector<std::vector<ds::Item>> tracks,
                    ds::Rate rate = {25, 1}) {
    Sequence s;
    s.name = name;
    s.rate = rate;
    int n = 0;
    for (auto& items : tracks) {
        ds::Track t;
        t.id = "t" + std::to_string(++n);
        t.items = std::move(items);
        s.tracks.push_back(std::move(t));
    }
    return s;
}

ds::MediaEntry mediaAt(const std::string& path) {
    ds::MediaEntry m;
    m.source.path = path;
    return m;
}

// A document holding the given timelines, the first one open.
Document documentOf(std::vector<std::pair<std::string, Sequence>> list) {
    ds::Project p;
    for (auto& [id, s] : list) p.timelines.push_back({id, std::move(s)});
    p.open = p.timelines.front().id;
    Document doc;
    doc.load(std::move(p));
    return doc;
}

// The texts of the newest log lines under "edit", oldest first.
std::vector<std::string> editLines(std::size_t newest) {
    std::vector<std::string> texts;
    for (const auto& e : dravkit::logLinesSince(newest))
        if (e.tag == "edit") texts.push_back(e.text);
    return texts;
}

void moveItem(Sequence& s, const std::string& id, std::int64_t by) { s.findItem(id)->start += by; }

struct TempFolder {
    fs::path dir;
    TempFolder() {
        dir = fs::path(::testing::TempDir()) / ("document_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~TempFolder() { fs::remove_all(dir); }
};

TEST(Document, NewDocument) {
    Document doc;
    EXPECT_EQ(doc.describeTimeline(),
              "\"Untitled Timeline\" 1920x1080 at 25/1 (25.000 fps), 2 tracks (T2 0, T1 0), 0 items, "
              "0 frames (00:00:00:00)");
    EXPECT_EQ(doc.displayName(), "Untitled");
    EXPECT_EQ(doc.openId, "tl1");
    EXPECT_EQ(doc.live.workingSpace, "dwg");
    EXPECT_EQ(doc.live.outputSpace, "rec709");
    ASSERT_EQ(doc.live.tracks.size(), 2u);
    EXPECT_EQ(doc.live.tracks[0].id, "t1");
    EXPECT_EQ(doc.lastStepLabel(), "");
    EXPECT_EQ(doc.lastRedoLabel(), "");
    EXPECT_NE(doc.contentKey("tl1"), 0u);
    EXPECT_EQ(doc.contentKey("tl9"), 0u);
    EXPECT_EQ(doc.timeline("tl9"), nullptr);
}

TEST(Document, DescribesItsPlaceAmongSeveralTimelines) {
    Document doc = documentOf({{"tl1", sequenceOf("A", {{clip("i1", 0, 30)}, {}})},
                               {"tl2", sequenceOf("B", {})}});
    EXPECT_EQ(doc.describeTimeline(),
              "\"A\" (timeline tl1, 1 of 2) 1920x1080 at 25/1 (25.000 fps), 2 tracks (T2 1, T1 0), "
              "1 items, 30 frames (00:00:01:05)");
}

TEST(Document, UndoAndRedoRestoreTheProjectText) {
    Document doc;
    std::vector<std::string> texts{doc.snapshot()};
    doc.commitStep("Add", [](Sequence& s) { s.tracks[0].items.push_back(clip("i1", 0, 50)); });
    texts.push_back(doc.snapshot());
    doc.commitStep("Move", [](Sequence& s) { moveItem(s, "i1", 10); });
    texts.push_back(doc.snapshot());
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(doc.snapshot(), texts[1]);
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(doc.snapshot(), texts[0]);
    EXPECT_EQ(doc.generation, 0u);
    ASSERT_TRUE(doc.redo());
    ASSERT_TRUE(doc.redo());
    EXPECT_EQ(doc.snapshot(), texts[2]);
    EXPECT_EQ(doc.lastStepLabel(), "Move");
}

TEST(Document, UndoBringsBackTheTimelineThatWasOpenAndKeepsTheCloudId) {
    Document doc;
    doc.cloudId = "C1";
    doc.newTimeline();
    ASSERT_EQ(doc.openId, "tl2");
    doc.openTimeline("tl1");
    doc.commitStep("Add", [](Sequence& s) { s.tracks[0].items.push_back(clip("i1", 0, 5)); });
    doc.openTimeline("tl2");
    doc.cloudId = "C2";
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(doc.openId, "tl1");
    EXPECT_TRUE(doc.live.tracks[0].items.empty());
    EXPECT_EQ(doc.cloudId, "C2");
}

TEST(Document, UndoBackToTheWrittenStateIsSaved) {
    TempFolder tmp;
    Document doc;
    std::string why;
    doc.commitStep("Add", [](Sequence& s) { s.tracks[0].items.push_back(clip("i1", 0, 5)); });
    ASSERT_TRUE(doc.write((tmp.dir / "a.cquor").string(), why)) << why;
    EXPECT_FALSE(doc.unsaved());
    doc.commitStep("Move", [](Sequence& s) { moveItem(s, "i1", 3); });
    EXPECT_TRUE(doc.unsaved());
    doc.undo();
    EXPECT_FALSE(doc.unsaved());
    doc.redo();
    EXPECT_TRUE(doc.unsaved());
}

TEST(Document, ContentKeys) {
    Document doc = documentOf({{"tl1", sequenceOf("Top", {{clip("i1", 0, 50, "tl2")}})},
                               {"tl2", sequenceOf("Mid", {{clip("i2", 0, 50, "tl3")}})},
                               {"tl3", sequenceOf("Low", {{clip("i3", 0, 50)}})},
                               {"tl4", sequenceOf("Alone", {{clip("i4", 0, 50)}})}});
    auto keys = [&] {
        std::vector<std::uint64_t> k;
        for (const char* id : {"tl1", "tl2", "tl3", "tl4"}) k.push_back(doc.contentKey(id));
        return k;
    };
    auto before = keys();
    doc.renameTimeline("tl4", "Renamed");
    EXPECT_EQ(keys(), before);

    doc.changeEveryTimeline("Move", [](Sequence& s, bool) {
        if (s.findItem("i3")) moveItem(s, "i3", 5);
    });
    auto after = keys();
    for (int i = 0; i < 3; ++i) EXPECT_NE(after[i], before[i]) << i;  // through the chain
    EXPECT_EQ(after[3], before[3]);

    doc.live.media.push_back(mediaAt("/x.mov"));
    ++doc.revision;
    EXPECT_EQ(keys(), after);  // the library is not content
    ds::SourceRange range;
    range.source.path = "/x.mov";
    doc.live.ranges.push_back(range);
    ++doc.revision;
    auto withRange = keys();
    for (int i = 0; i < 4; ++i) EXPECT_NE(withRange[i], after[i]) << i;
}

TEST(Document, CachedCopiesAreRebuiltAtTheNextRevision) {
    Document doc = documentOf({{"tl1", sequenceOf("A", {{}})}, {"tl2", sequenceOf("B", {{clip("i1", 0, 5)}})}});
    doc.live.media.push_back(mediaAt("/lib.mov"));
    auto* copy = const_cast<Sequence*>(doc.timeline("tl2"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->media.size(), 1u);  // with the project's library
    copy->tracks[0].items.clear();
    doc.commitStep("Any", [](Sequence& s) { s.name = "A2"; });
    EXPECT_EQ(doc.timeline("tl2")->tracks[0].items.size(), 1u);
    doc.timelines.pop_back();
    EXPECT_EQ(doc.timeline("tl2"), nullptr);
}

TEST(Document, LoadKeepsTheLibraryOnlyInTheOpenTimeline) {
    Sequence a = sequenceOf("A", {}), b = sequenceOf("B", {});
    a.media.push_back(mediaAt("/a.mov"));
    b.media.push_back(mediaAt("/b.mov"));
    Document doc = documentOf({{"tl1", a}, {"tl2", b}});
    ASSERT_EQ(doc.live.media.size(), 1u);
    EXPECT_EQ(doc.live.media[0].source.path, "/a.mov");
    EXPECT_TRUE(doc.sequenceById("tl2")->media.empty());
    doc.openTimeline("tl2");
    EXPECT_EQ(doc.live.media.size(), 1u);
    EXPECT_TRUE(doc.sequenceById("tl1")->media.empty());
}

TEST(Document, BookmarkWithoutChangeNeverMarksUnsaved) {
    Document doc;
    doc.live.media.push_back(mediaAt("/a.mov"));
    EXPECT_TRUE(doc.setMediaBookmark("/a.mov", "bm", false));
    EXPECT_FALSE(doc.unsaved());
    EXPECT_FALSE(doc.setMediaBookmark("/a.mov", "bm", true));
    EXPECT_TRUE(doc.setMediaBookmark("/a.mov", "bm2", true));
    EXPECT_TRUE(doc.unsaved());
    EXPECT_TRUE(doc.undoSteps.empty());
}

TEST(Document, EditHooksRunAroundEachEdit) {
    Document doc;
    doc.live.tracks[0].items.push_back(clip("i1", 0, 10));
    std::vector<std::string> calls;
    bool wants = true;
    doc.beforeEdit = [&](const Sequence& s) { calls.push_back("before " + std::to_string(s.endFrame())); };
    doc.wantsFollowers = [&](const Sequence&) { return wants; };
    doc.afterEdit = [&](const quor::edit::ItemPlaces& places, Sequence& s) {
        calls.push_back("after " + std::to_string(places.at("i1").start) + " " +
                        std::to_string(s.findItem("i1")->start));
    };
    auto move = [](Sequence& s) { moveItem(s, "i1", 5); };
    doc.commitStep("Move", move);  // places from before the edit
    wants = false;
    doc.commitStep("Move", move);  // no followers wanted before or after
    doc.wantsFollowers = [&](const Sequence& s) { return s.findItem("i1")->start > 10; };
    doc.commitStep("Move", move);  // wanted only after: places of the edited sequence
    EXPECT_EQ(calls, (std::vector<std::string>{"before 10", "after 0 5", "before 15", "before 20",
                                               "after 15 15"}));
    calls.clear();
    const auto steps = doc.undoSteps.size();
    EXPECT_THROW(doc.commitStep("Nothing", nullptr), std::invalid_argument);
    EXPECT_EQ(calls, (std::vector<std::string>{"before 25"}));
    EXPECT_EQ(doc.undoSteps.size(), steps);
}

TEST(DocumentFiles, WriteAndOpen) {
    TempFolder tmp;
    Document doc;
    doc.commitStep("Add", [](Sequence& s) { s.tracks[0].items.push_back(clip("i1", 0, 5)); });
    std::string why;
    fs::path path = tmp.dir / "Final.CQUOR";
    ASSERT_TRUE(doc.write(path.string(), why)) << why;
    EXPECT_EQ(doc.displayName(), "Final");
    EXPECT_FALSE(fs::exists(tmp.dir / "Final.CQUOR.tmp"));

    Document opened;
    ASSERT_TRUE(opened.openFile(path.string(), why)) << why;
    EXPECT_EQ(opened.projectText(path.string()), doc.projectText(path.string()));
    EXPECT_EQ(opened.filePath, path.string());
    EXPECT_FALSE(opened.unsaved());
    EXPECT_EQ(opened.changeCounter, 1u);
    EXPECT_TRUE(opened.undoSteps.empty());
}

TEST(DocumentFiles, FailedWriteKeepsTheFileAndTheDocument) {
    TempFolder tmp;
    Document doc;
    std::string why;
    fs::path path = tmp.dir / "a.cquor";
    ASSERT_TRUE(doc.write(path.string(), why));
    std::string before;
    ASSERT_TRUE(quor::readFileText(path.string(), before));
    doc.commitStep("Add", [](Sequence& s) { s.tracks[0].items.push_back(clip("i1", 0, 5)); });
    fs::create_directory(tmp.dir / "a.cquor.tmp");
    auto gen = doc.generation;
    EXPECT_FALSE(doc.write(path.string(), why));
    EXPECT_EQ(why, "cannot write " + path.string() + ".tmp");
    EXPECT_TRUE(doc.unsaved());
    EXPECT_EQ(doc.generation, gen);
    std::string after;
    ASSERT_TRUE(quor::readFileText(path.string(), after));
    EXPECT_EQ(after, before);
}

TEST(DocumentFiles, RefusedOpensLeaveTheDocument) {
    TempFolder tmp;
    fs::path bad = tmp.dir / "bad.cquor", other = tmp.dir / "notes.txt";
    std::string why;
    ASSERT_TRUE(quor::replaceFileWithText(bad.string(), "{\"format\": 1}", why));
    ASSERT_TRUE(quor::replaceFileWithText(other.string(), "x", why));
    struct { fs::path path; std::string why; } cases[] = {
        {tmp.dir / "missing.cquor", "cannot read " + (tmp.dir / "missing.cquor").string()},
        {other, other.string() + " is neither a sequence (.cquor), a cadrell project (.cadrell) nor "
                                 "a timeline (FCPXML: .fcpxml, .fcpxmld)"},
    };
    Document doc;
    doc.commitStep("Add", [](Sequence& s) { s.name = "Kept"; });
    const std::string text = doc.snapshot();
    for (const auto& c : cases) {
        EXPECT_FALSE(doc.openFile(c.path.string(), why));
        EXPECT_EQ(why, c.why);
    }
    EXPECT_FALSE(doc.openFile(bad.string(), why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(doc.snapshot(), text);
    EXPECT_EQ(doc.undoSteps.size(), 1u);
}

// Opening through readers that other subsystems install.
struct InstalledReaders {
    quor::OpenServices saved = quor::openServices();
    ~InstalledReaders() { quor::openServices() = saved; }
};

TEST(DocumentFiles, SourceFilesOpenUnsavedAsOneTimeline) {
    TempFolder tmp;
    InstalledReaders readers;
    auto& services = quor::openServices();
    services.importFcpxml = [](const std::string&, Sequence& out, quor::ImportReport& report,
                               std::string&) {
        out = sequenceOf("Cut", {{clip("i1", 0, 10)}});
        out.outputSpace = "rec2020";
        report.sourceFormat = "FCPXML 1.11";
        return true;
    };
    services.describeSong = [](const std::string& path) {
        if (path == "silent.wav") return quor::SongFacts{48000, 0, "silence"};
        if (path == "song.wav") return quor::SongFacts{48000, 480000, "pcm"};
        throw std::runtime_error("no audio stream");
    };
    services.importCadrellProject = [](const std::string&, const std::string&, double seconds,
                                       Sequence& out, std::string&, std::vector<std::string>* notes) {
        out = sequenceOf("Song", {{clip("i1", 0, static_cast<std::int64_t>(seconds * 25))}});
        notes->push_back("one item over the song");
        return true;
    };
    std::string why;
    for (std::string song : {"silent.wav", "broken.wav", "", "song.wav"})
        ASSERT_TRUE(quor::replaceFileWithText((tmp.dir / ("p" + song + ".cadrell")).string(),
                                              "{\"format\": \"cadrell-project\", \"version\": 1, \"audio\": {\"path\": \"" + song + "\"}}", why));

    Document doc;
    doc.commitStep("Add", [](Sequence& s) { s.name = "Before"; });
    const std::string before = doc.snapshot();
    struct { std::string file, why; } refusals[] = {
        {"psilent.wav.cadrell", "the song silent.wav has no duration"},
        {"pbroken.wav.cadrell", "the song broken.wav cannot be read: no audio stream"},
        {"p.cadrell", (tmp.dir / "p.cadrell").string() + " names no song"},
    };
    for (const auto& r : refusals) {
        EXPECT_FALSE(doc.openFile((tmp.dir / r.file).string(), why));
        EXPECT_EQ(why, r.why);
    }
    EXPECT_EQ(doc.snapshot(), before);
    EXPECT_EQ(quor::songPathOfProjectFile((tmp.dir / "psilent.wav.cadrell").string()), "silent.wav");

    Document opened;
    ASSERT_TRUE(opened.openFile((tmp.dir / "Cut.fcpxmld").string() + "//", why)) << why;
    EXPECT_EQ(opened.sourcePath, (tmp.dir / "Cut.fcpxmld").string());
    EXPECT_EQ(opened.displayName(), "Cut");
    EXPECT_EQ(opened.sourceDescription(), "an FCPXML 1.11 timeline");
    EXPECT_EQ(opened.live.workingSpace, "dwg");
    EXPECT_EQ(opened.generation, 1u);
    EXPECT_EQ(opened.savedGeneration, 0u);
    EXPECT_TRUE(opened.undoSteps.empty());
    ASSERT_TRUE(opened.write((tmp.dir / "Final.cquor").string(), why)) << why;
    EXPECT_EQ(opened.displayName(), "Final");
    EXPECT_FALSE(opened.unsaved());

    Document engine;
    ASSERT_TRUE(engine.openFile((tmp.dir / "psong.wav.cadrell").string(), why)) << why;
    EXPECT_EQ(engine.live.endFrame(), 250);
    EXPECT_EQ(engine.migrationNotes, (std::vector<std::string>{"one item over the song"}));
    EXPECT_EQ(engine.sourceDescription(), "a cadrell project");
    EXPECT_TRUE(engine.unsaved());

    services.importFcpxml = nullptr;
    EXPECT_FALSE(doc.openFile((tmp.dir / "Cut.fcpxml").string(), why));
    EXPECT_EQ(doc.snapshot(), before);
}

TEST(DocumentTimelines, NewOpenRename) {
    Document doc;
    doc.live.media.push_back(mediaAt("/lib.mov"));
    doc.live.rate = {30000, 1001};
    EXPECT_EQ(doc.newTimeline(), "tl2");
    EXPECT_EQ(doc.live.name, "Untitled Timeline 2");
    EXPECT_EQ(doc.live.rate.num, 30000);
    EXPECT_EQ(doc.live.media.size(), 1u);
    EXPECT_TRUE(doc.sequenceById("tl1")->media.empty());
    EXPECT_EQ(doc.newTimeline(), "tl3");
    EXPECT_EQ(doc.live.name, "Untitled Timeline 3");
    EXPECT_EQ(doc.undoSteps.size(), 2u);

    doc.timelines.erase(doc.timelines.begin() + 1);  // tl1 and tl3 left
    EXPECT_EQ(doc.newTimelineId(), "tl2");

    auto steps = doc.undoSteps.size();
    EXPECT_FALSE(doc.renameTimeline("tl3", "Untitled Timeline 3"));
    EXPECT_FALSE(doc.renameTimeline("tl3", ""));
    EXPECT_FALSE(doc.renameTimeline("tl7", "X"));
    EXPECT_FALSE(doc.openTimeline("tl7"));
    EXPECT_EQ(doc.undoSteps.size(), steps);
    EXPECT_TRUE(doc.renameTimeline("tl1", "Intro"));
    EXPECT_EQ(doc.timelineName("tl1"), "Intro");
    doc.undo();
    EXPECT_EQ(doc.timelineName("tl1"), "Untitled Timeline");
}

TEST(DocumentTimelines, DuplicateRenumbersAndRenames) {
    ds::Item song = clip("i7", 0, 100);
    ds::Item auto_;
    auto_.id = "i8";
    auto_.kind = ds::ItemKind::cadrell;
    auto_.duration = 100;
    auto_.cadrell.audioRef = "i7";
    Sequence intro = sequenceOf("Intro", {{auto_}, {song}});
    intro.groups.push_back({});
    intro.groups[0].members = {"i7", "gone"};
    Document doc = documentOf({{"tl1", intro},
                               {"tl2", sequenceOf("Intro 2", {{clip("i40", 0, 5)}})}});
    std::string given;
    EXPECT_EQ(doc.duplicateTimeline("tl9", "X", given), "");
    EXPECT_EQ(doc.duplicateTimeline("tl1", "", given), "");
    EXPECT_EQ(doc.duplicateTimeline("tl1", "Intro", given), "tl3");
    EXPECT_EQ(given, "Intro 3");
    EXPECT_EQ(doc.openId, "tl3");
    const Sequence& copy = doc.live;
    EXPECT_EQ(copy.tracks[0].items[0].id, "i41");
    EXPECT_EQ(copy.tracks[1].items[0].id, "i42");
    EXPECT_EQ(copy.tracks[0].items[0].cadrell.audioRef, "i42");
    EXPECT_EQ(copy.groups[0].members, (std::vector<std::string>{"i42", "gone"}));
    EXPECT_EQ(doc.lastStepLabel(), "Duplicate Timeline");
    doc.undo();
    EXPECT_EQ(doc.timelines.size(), 2u);
    EXPECT_EQ(doc.openId, "tl1");
}

TEST(DocumentTimelines, AddAndRemove) {
    Document doc = documentOf({{"tl1", sequenceOf("Main", {{clip("i1", 0, 50, "tl2")}})},
                               {"tl2", sequenceOf("Nest", {{clip("i2", 0, 50)}})}});
    std::vector<Document::TimelineEntry> entries;
    entries.push_back({"tl4", sequenceOf("Four", {{clip("i90", 0, 5)}})});
    entries.push_back({"tl5", sequenceOf("Five", {})});
    entries[0].sequence.media.push_back(mediaAt("/dropped.mov"));
    doc.addTimelines("Paste", std::move(entries), [](Sequence& s) { s.name = "Main*"; });
    EXPECT_EQ(editLines(1), (std::vector<std::string>{
                                "Paste (timelines tl4, tl5 added; undo: 1 step(s), 0.0 MB)"}));
    EXPECT_EQ(doc.timelines.size(), 4u);
    EXPECT_TRUE(doc.sequenceById("tl4")->media.empty());
    EXPECT_EQ(doc.live.name, "Main*");
    EXPECT_EQ(doc.live.newItemId(), "i91");  // ids stay unique across timelines
    EXPECT_EQ(doc.undoSteps.size(), 1u);

    auto noop = [](Sequence&) {};
    EXPECT_FALSE(doc.removeUnplayedTimeline("Break Apart", noop, "tl2"));
    EXPECT_TRUE(doc.removeUnplayedTimeline("Break Apart", noop, "tl5"));
    EXPECT_FALSE(doc.removeUnplayedTimeline("Break Apart", noop, ""));
    EXPECT_EQ(editLines(3),
              (std::vector<std::string>{
                  "Break Apart (timeline tl2 kept: something plays it; undo: 2 step(s), 0.0 MB)",
                  "Break Apart (timeline tl5 taken out: nothing plays it any more; undo: 3 step(s), "
                  "0.0 MB)",
                  "Break Apart (no timeline taken out; undo: 4 step(s), 0.0 MB)"}));
    EXPECT_EQ(doc.undoSteps.size(), 4u);  // a step in every case
    EXPECT_TRUE(doc.removeUnplayedTimeline("Break Apart",
                                           [](Sequence& s) { s.tracks[0].items.clear(); }, "tl2"));
    EXPECT_EQ(doc.sequenceById("tl2"), nullptr);
    doc.undo();
    EXPECT_NE(doc.sequenceById("tl2"), nullptr);
}

TEST(DocumentNesting, Refusals) {
    // X plays Y through Z on T3 and T1, W plays Y directly on T2.
    Document doc = documentOf({
        {"y", sequenceOf("Y", {{clip("i1", 0, 10)}})},
        {"x", sequenceOf("X", {{clip("i2", 0, 10, "z")}, {}, {clip("i3", 0, 10, "z")}})},
        {"z", sequenceOf("Z", {{clip("i4", 0, 10, "y")}})},
        {"w", sequenceOf("W", {{}, {clip("i5", 0, 10, "y")}, {}})},
    });
    struct { const char* what; const char* into; const char* text; } cases[] = {
        {"y", "y", "Y cannot contain itself"},
        {"q", "y", "no timeline q in the project"},
        {"y", "x", ""},
        {"x", "y", "X already contains Y (2 clips on T1, T3, through Z)"},
        {"w", "y", "W already contains Y (1 clip on T2)"},
    };
    for (const auto& c : cases) EXPECT_EQ(doc.nestingRefusal(c.what, c.into), c.text) << c.what;
    EXPECT_TRUE(doc.timelinePlayed("z"));
    EXPECT_FALSE(doc.timelinePlayed("x"));
    EXPECT_TRUE(doc.mediaUse().empty());  // y plays nothing
    doc.openTimeline("x");
    auto used = doc.mediaUse();
    ASSERT_EQ(used.size(), 2u);  // z once, then y
    EXPECT_EQ(used[0]->name, "Z");
    EXPECT_EQ(used[1]->name, "Y");
}

TEST(DocumentNesting, ShorterTimelinesFitTheirPlayers) {
    ds::Item fast = clip("i4", 200, 50, "tl1");
    fast.clip.speed = 2;
    Sequence locked = sequenceOf("Locked", {{clip("i6", 0, 100, "tl1")}});
    locked.tracks[0].locked = true;
    Document doc = documentOf({
        {"tl1", sequenceOf("Open", {{clip("i1", 0, 100)}})},
        {"tl2", sequenceOf("Player", {{clip("i2", 0, 100, "tl1"), clip("i3", 100, 10, "tl1", 90), fast}})},
        {"tl3", sequenceOf("Fifty", {{clip("i5", 0, 200, "tl1")}}, {50, 1})},
        {"tl4", locked},
        {"tl5", sequenceOf("Outer", {{clip("i7", 0, 250, "tl2")}})},
    });
    doc.commitStep("Trim", [](Sequence& s) { s.findItem("i1")->duration = 80; });
    EXPECT_EQ(editLines(5),
              (std::vector<std::string>{
                  "\"Open\" (tl1) 80 frames now: the clips playing it in \"Player\" (tl2) no longer "
                  "than it (80 frames there): i2 on T1 100 -> 80 frames, i3 on T1 taken out (10 "
                  "frames from its in-point 90: nothing of it left there), i4 on T1 50 -> 40 frames",
                  "\"Open\" (tl1) 80 frames now: the clips playing it in \"Fifty\" (tl3) no longer "
                  "than it (160 frames there): i5 on T1 200 -> 160 frames",
                  "\"Open\" (tl1) 80 frames now: the clips playing it in \"Locked\" (tl4) no longer "
                  "than it (80 frames there): i6 on T1 left as it is (locked)",
                  "\"Player\" (tl2) 240 frames now: the clips playing it in \"Outer\" (tl5) no "
                  "longer than it (240 frames there): i7 on T1 250 -> 240 frames",
                  "Trim (undo: 1 step(s), 0.0 MB)"}));
    const Sequence& player = *doc.sequenceById("tl2");
    ASSERT_EQ(player.tracks[0].items.size(), 2u);  // i3 showed only frames 90..99
    EXPECT_EQ(player.findItem("i2")->duration, 80);
    EXPECT_EQ(player.findItem("i4")->duration, 40);  // floor(80 / 2)
    EXPECT_EQ(doc.sequenceById("tl3")->findItem("i5")->duration, 160);
    EXPECT_EQ(doc.sequenceById("tl4")->findItem("i6")->duration, 100);
    // Player got shorter (250 -> 240), so the timeline playing it follows.
    EXPECT_EQ(doc.sequenceById("tl5")->findItem("i7")->duration, 240);
    EXPECT_EQ(doc.undoSteps.size(), 1u);
    doc.undo();
    EXPECT_EQ(doc.sequenceById("tl2")->tracks[0].items.size(), 3u);

    doc.commitStep("Grow", [](Sequence& s) { s.findItem("i1")->duration = 120; });
    EXPECT_EQ(doc.sequenceById("tl2")->findItem("i2")->duration, 100);
}

TEST(DocumentNesting, EveryTimelineWithoutALabelMakesNoStep) {
    Document doc = documentOf({{"tl1", sequenceOf("A", {})}, {"tl2", sequenceOf("B", {})}});
    auto rev = doc.revision, gen = doc.generation;
    int visits = 0;
    doc.changeEveryTimeline("", [&](Sequence&, bool) { ++visits; });
    EXPECT_EQ(visits, 2);
    EXPECT_EQ(doc.revision, rev + 1);
    EXPECT_EQ(doc.generation, gen);
    EXPECT_TRUE(doc.undoSteps.empty());
}

TEST(DocumentImport, TimelinesFromAnotherProject) {
    ds::SourceGroup own;
    own.id = "sg3";
    own.name = "Cams";
    Sequence main = sequenceOf("Main", {{clip("i40", 0, 5)}});
    main.sourceGroups.push_back(own);
    main.media.push_back(mediaAt("/m/a.mov"));
    ds::FxPreset preset;
    preset.id = "pr1";
    preset.name = "Warm";
    preset.effect = "color.warm";
    preset.keyframes["amount"] = {{0, 1}, {10, 2}};
    main.fxPresets.push_back(preset);
    Document doc = documentOf({{"tl1", main}, {"tl2", sequenceOf("Other", {})}});
    doc.commitStep("Touch", [](Sequence& s) { s.name = "Main"; });
    doc.undo();  // a redo step that the import must drop

    ds::Item grouped = clip("i1", 0, 5);
    grouped.group = "sg1";
    ds::Project other;
    Sequence first = sequenceOf("Main", {{grouped, clip("i2", 5, 5, "tl2")}, {clip("i3", 0, 5, "tl9")}});
    ds::SourceGroup same, fresh;
    same.id = "sg1";
    same.name = "Cams";
    fresh.id = "sg2";
    fresh.name = "Mics";
    first.sourceGroups = {same, fresh};
    first.media = {mediaAt("/m/a.mov"), mediaAt("/m/b.mov"), mediaAt("/m/b.mov"), mediaAt("")};
    ds::FxPreset near = preset;
    near.keyframes["amount"][1].second = 3;
    first.fxPresets = {preset, near};
    other.timelines.push_back({"tl1", first});
    other.timelines.push_back({"tl2", sequenceOf("Main", {{clip("i1", 0, 5)}, {clip("i2", 0, 5)}})});
    other.open = "tl1";

    const std::string before = doc.snapshot();
    std::string note;
    auto added = doc.addTimelinesFrom(std::move(other), "/elsewhere/other.cquor", note, "Import Project");
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0], (std::pair<std::string, std::string>{"tl3", "Main 2"}));
    EXPECT_EQ(added[1], (std::pair<std::string, std::string>{"tl4", "Main 3"}));
    EXPECT_EQ(note,
              "2 timeline(s), 5 item(s); the library: 1 file(s) added (3 of its kept as this project "
              "has them), 1 group(s) added (1 of its the same as this project's), 0 stabilized "
              "source(s), 0 range(s)");
    const Sequence& in = *doc.sequenceById("tl3");
    EXPECT_EQ(in.tracks[0].items[0].id, "i41");
    EXPECT_EQ(in.tracks[0].items[0].group, "sg3");
    EXPECT_EQ(in.tracks[0].items[1].clip.timeline, "tl4");
    EXPECT_EQ(in.tracks[1].items[0].clip.timeline, "missing-tl9");
    EXPECT_EQ(doc.sequenceById("tl4")->tracks[1].items[0].id, "i45");
    EXPECT_EQ(doc.live.sourceGroups.back().id, "sg4");
    EXPECT_EQ(doc.live.media.size(), 2u);
    ASSERT_EQ(doc.live.fxPresets.size(), 2u);
    EXPECT_EQ(doc.live.fxPresets[1].id, "pr2");
    EXPECT_EQ(doc.openId, "tl1");
    EXPECT_TRUE(doc.redoSteps.empty());
    doc.undo();
    EXPECT_EQ(doc.snapshot(), before);

    std::string none;
    EXPECT_TRUE(doc.addTimelinesFrom(ds::Project(), "", none, "Import Project").empty());
    EXPECT_EQ(none, "no timeline in it");
}

TEST(DocumentImport, ResolveRelativePaths) {
    TempFolder tmp;
    fs::create_directories(tmp.dir / "clips");
    std::string why;
    quor::replaceFileWithText((tmp.dir / "clips" / "a.wav").string(), "", why);
    quor::replaceFileWithText((tmp.dir / "there.wav").string(), "", why);
    ds::Json value;
    std::string error;
    const std::string there = (tmp.dir / "there.wav").string();
    ASSERT_TRUE(ds::Json::parse("[{\"path\": \"/gone/a.wav\", \"relative\": \"clips/a.wav\"},"
                                " {\"path\": \"" + there + "\", \"relative\": \"clips/a.wav\"},"
                                " {\"inner\": {\"folder\": \"/gone\", \"relative\": \"clips\"}},"
                                " {\"path\": \"/gone/b.wav\", \"relative\": \"clips/b.wav\"}]",
                                value, error)) << error;
    quor::resolveRelativePaths(value, tmp.dir.string());
    EXPECT_EQ(value.elements[0].find("path")->string(), (tmp.dir / "clips" / "a.wav").string());
    EXPECT_EQ(value.elements[1].find("path")->string(), there);
    EXPECT_EQ(value.elements[2].find("inner")->find("folder")->string(), (tmp.dir / "clips").string());
    EXPECT_EQ(value.elements[3].find("path")->string(), "/gone/b.wav");
}

}  // namespace
