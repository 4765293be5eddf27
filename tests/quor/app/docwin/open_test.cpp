#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "docwin_support.h"

namespace {

using namespace docwin;

void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A new project whose one timeline has that name.
void writeProject(const std::string& path, const std::string& timelineName) {
    quor::Document document;
    document.live.name = timelineName;
    std::string why;
    ASSERT_TRUE(document.write(path, why)) << why;
}

TEST(OpenSequence, AProjectOpensAndSaysSoInTheStatusLine) {
    TempFolder dir;
    writeProject(dir / "film.cquor", "Cut A");
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    addClip(*app, "Add", "c1");
    app->docwin.compoundStack.push_back({"tl1", "c9", "tl2"});
    apptest::LogTap log("sequence");

    ASSERT_TRUE(app->openSequence(dir / "film.cquor"));
    EXPECT_EQ(app->status.text, "opened film.cquor");
    EXPECT_EQ(app->status.kind, 0);
    EXPECT_EQ(app->document.live.name, "Cut A");
    EXPECT_TRUE(app->document.undoSteps.empty());
    EXPECT_TRUE(app->docwin.compoundStack.empty());  // it named the old document's timelines
    EXPECT_TRUE(app->documentOpened);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().front().rfind("opened " + (dir / "film.cquor") + ": \"Cut A\"", 0), 0u);

    // The new document carries the window's hooks again.
    addClip(*app, "Add Again", "c2");
    EXPECT_EQ(app->document.lastStepLabel(), "Add Again");
    EXPECT_TRUE(static_cast<bool>(app->document.afterEdit));
}

struct FailedOpen {
    const char* name;
    const char* text;  // nullptr: no file
    const char* message;  // the status text after the folder
};

class FailedOpenTest : public testing::TestWithParam<FailedOpen> {};

TEST_P(FailedOpenTest, KeepsThePreviousDocumentAndItsUndo) {
    const FailedOpen c = GetParam();
    TempFolder dir;
    const std::string path = dir / c.name;
    if (c.text) writeText(path, c.text);

    quor::QuorOptions options;
    options.screenshot = dir / "shot.png";  // a scripted run
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock, options);
    addClip(*app, "Add Clip", "c1");

    EXPECT_FALSE(app->openSequence(path));
    EXPECT_EQ(app->status.kind, 1);
    EXPECT_NE(app->status.text.find(c.message), std::string::npos) << app->status.text;
    EXPECT_TRUE(app->progress.errorFlag);
    EXPECT_TRUE(app->documentOpened);
    ASSERT_NE(app->document.live.findItem("c1"), nullptr);
    EXPECT_TRUE(app->undo("test"));
    EXPECT_EQ(app->document.live.findItem("c1"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedOpenTest,
    testing::Values(FailedOpen{"missing.cquor", nullptr, "cannot read "},
                    FailedOpen{"cut.fcpxml", "<fcpxml/>", "FCPXML import is not part of this build yet"},
                    FailedOpen{"notes.txt", "hello", "is neither a sequence (.cquor)"},
                    FailedOpen{"broken.cquor", "{not json", ""}),
    [](const auto& info) { return std::string(info.param.name).substr(0, std::string(info.param.name).find('.')); });

TEST(OpenSequence, AnInteractiveFailureLeavesTheErrorFlagClear) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    EXPECT_FALSE(app->openSequence("/nonexistent/x.cquor"));
    EXPECT_FALSE(app->progress.errorFlag);
}

TEST(AccessFolders, EachFolderOnceAndNoneInsideAnother) {
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> folders;
    };
    const std::vector<Case> cases = {
        {{"/a/x.mov", "/a/b/y.mov", "/a/z.mov"}, {"/a"}},
        {{"/a/b/y.mov", "/c/x.mov", "/a/q.mov"}, {"/c", "/a"}},
        {{"/ab/x.mov", "/a/y.mov"}, {"/ab", "/a"}},  // a prefix without "/" is not inside
    };
    for (const Case& c : cases) EXPECT_EQ(quor::accessFoldersOf(c.files), c.folders);
}

TEST(DocumentSummary, NamesTheOpenTimelineAndItsSize) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    loadTimelines(*app, {{"tl1", sequenceOf("Main", {clip("c1", 0, 50)}, {30000, 1001})},
                         {"tl2", sequenceOf("Other", {})}});
    const quor::DocumentSummary s = app->documentSummary();
    EXPECT_EQ(s.displayName, "Untitled");
    EXPECT_EQ(s.openId, "tl1");
    EXPECT_EQ(s.openName, "Main");
    EXPECT_EQ(s.openSize, "1920x1080 at 29.970 fps, 50 frames");
    EXPECT_EQ(s.timelineCount, 2u);
}

TEST(ImportProject, AddsTimelinesAsOneStepAndKeepsTheOpenOne) {
    TempFolder dir;
    writeProject(dir / "other.cquor", "Borrowed");
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    app->playhead = 42;
    const std::string open = app->document.openId;

    EXPECT_FALSE(app->importProject(dir / "other.cquor", "test").empty());
    EXPECT_EQ(app->status.text, "Imported 1 timeline(s) from other");
    EXPECT_FALSE(app->importProject(dir / "other.cquor", "test").empty());
    EXPECT_EQ(app->document.timelineList().size(), 3u);
    EXPECT_EQ(app->document.openId, open);
    EXPECT_EQ(app->playhead, 42);
    ASSERT_EQ(app->document.undoSteps.size(), 2u);
    EXPECT_EQ(app->document.lastStepLabel(), "Import Project");
    ASSERT_TRUE(app->undo("test"));
    EXPECT_EQ(app->document.timelineList().size(), 2u);
}

TEST(ImportProject, RefusalsChangeNothing) {
    TempFolder dir;
    writeText(dir / "junk.cquor", "{not json");
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);

    EXPECT_EQ(app->importProject(dir / "none.cquor", "test"), "cannot be read");
    EXPECT_EQ(app->status.text, "Import Project: cannot read none.cquor");
    EXPECT_EQ(app->status.kind, 1);

    const std::string refused = app->importProject(dir / "junk.cquor", "test");
    EXPECT_EQ(refused.rfind("not imported: ", 0), 0u) << refused;
    EXPECT_EQ(app->status.text.rfind("Import Project: junk.cquor: ", 0), 0u) << app->status.text;
    EXPECT_TRUE(app->document.undoSteps.empty());
    EXPECT_EQ(app->document.timelineList().size(), 1u);
}

}  // namespace

namespace {

// Installs readers of other formats for one test.
class OtherFormats : public testing::Test {
protected:
    void SetUp() override { saved_ = quor::openServices(); }
    void TearDown() override { quor::openServices() = saved_; }
    quor::OpenServices saved_;
};

TEST_F(OtherFormats, AnFcpxmlOpensUntitledAndSaveAsksForAPathBesideIt) {
    TempFolder dir;
    writeText(dir / "cut.fcpxml", "<fcpxml/>");
    quor::openServices().importFcpxml = [](const std::string&, quor::Sequence& out, quor::ImportReport& report,
                                           std::string&) {
        out = sequenceOf("Imported", {clip("c1", 0, 25)});
        report.sourceFormat = "FCPXML 1.10";
        return true;
    };
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    app->docServices.describeImport = [](const quor::ImportReport&) {
        quor::ImportDescription d;
        d.notes = {"a note"};
        d.dropped = {"a multicam clip"};
        d.offline = {"/x/a.mov", "/x/b.mov"};
        d.summary = "1 timeline, 1 clip";
        return d;
    };
    apptest::LogTap log("import");

    ASSERT_TRUE(app->openSequence(dir / "cut.fcpxml"));
    EXPECT_EQ(app->status.text, "cut.fcpxml: 1 timeline, 1 clip");
    EXPECT_TRUE(app->document.filePath.empty());
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].rfind("FCPXML 1.10 " + (dir / "cut.fcpxml") + " opened as an untitled sequence", 0), 0u);
    EXPECT_EQ(lines[1], "a note");
    EXPECT_EQ(lines[2], "dropped: a multicam clip");
    EXPECT_EQ(lines[3], "2 media offline (not found where the file says, nor by name beside it): /x/a.mov; /x/b.mov");
    EXPECT_EQ(lines[4], "cut.fcpxml: 1 timeline, 1 clip");

    addClip(*app, "Add", "c2");
    app->docServices.saveChangesAlert = [](const std::string&, const std::string&) { return 0; };
    std::string folder, name;
    app->docServices.chooseSaveFile = [&](const std::string& f, const std::string& n, const std::string&,
                                          const std::string&) -> std::optional<std::string> {
        folder = f;
        name = n;
        return std::nullopt;
    };
    EXPECT_FALSE(app->askToSave());
    EXPECT_EQ(folder, dir.path.string());
    EXPECT_EQ(name, "cut.cquor");
}

TEST_F(OtherFormats, ACadrellProjectOpensAsASequence) {
    TempFolder dir;
    writeText(dir / "song.wav", "");
    writeText(dir / "show.cadrell", R"({"format":"cadrell-project","version":1,"audio":{"path":")" + (dir / "song.wav") + R"("}})");
    quor::openServices().describeSong = [](const std::string&) {
        return quor::SongFacts{48000, 480000, "a song"};
    };
    quor::openServices().importCadrellProject = [](const std::string&, const std::string&, double, quor::Sequence& out,
                                                   std::string&, std::vector<std::string>* notes) {
        out = sequenceOf("Show", {});
        notes->push_back("format 2 read as 3");
        return true;
    };
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    apptest::LogTap log("sequence");
    ASSERT_TRUE(app->openSequence(dir / "show.cadrell")) << app->status.text;
    EXPECT_EQ(app->status.text, "cadrell project show.cadrell opened as a sequence: Save writes a .cquor");
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "migrate: format 2 read as 3"), lines.end());
}

TEST(PendingZoom, AppliedOnceAFrameWasCheckedAndTheViewHasWidth) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    std::vector<double> applied;
    app->docServices.applySavedZoom = [&applied](double f) { applied.push_back(f); };
    app->docwin.pendingZoom = 0.5;
    app->applyPendingZoom(800);  // no frame checked yet
    app->framesChecked = 1;
    app->applyPendingZoom(1);  // no width yet
    app->applyPendingZoom(800);
    app->applyPendingZoom(800);
    EXPECT_EQ(applied, std::vector<double>{0.5});
    EXPECT_EQ(app->docwin.pendingZoom, -1);
}

}  // namespace

namespace {

TEST_F(OtherFormats, AnUnreadableSongWaitsForTheAccessPanelOnce) {
    TempFolder dir;
    // A link to itself cannot be opened, and not for want of the file.
    fs::create_symlink(dir / "loop.wav", dir / "loop.wav");
    writeText(dir / "show.cadrell", R"({"format":"cadrell-project","version":1,"audio":{"path":")" + (dir / "loop.wav") + R"("}})");
    writeText(dir / "plain.cadrell", R"({"format":"cadrell-project","version":1,"audio":{"path":")" + (dir / "missing.wav") + R"("}})");
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    std::vector<std::string> asked;
    std::string reason;
    app->docServices.offerAccessPanel = [&](const std::vector<std::string>& folders, const std::string& why) {
        asked = folders;
        reason = why;
        return true;
    };
    addClip(*app, "Add", "c1");

    EXPECT_TRUE(app->openSequence(dir / "show.cadrell"));
    EXPECT_EQ(asked, std::vector<std::string>{dir.path.string()});
    EXPECT_EQ(reason, "the song \"loop.wav\"");
    EXPECT_EQ(app->docwin.pendingOpenPath, dir / "show.cadrell");
    EXPECT_EQ(app->status.text, "Cadrell Quor needs access to the song's folder to open show.cadrell");
    EXPECT_NE(app->document.live.findItem("c1"), nullptr);  // the document is unchanged while it waits

    // The panel's answer opens it again: no second panel, whatever the answer.
    asked.clear();
    app->openSequence(dir / "show.cadrell");
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(app->docwin.pendingOpenPath.empty());

    // A song that does not exist shows no panel.
    app->openSequence(dir / "plain.cadrell");
    EXPECT_TRUE(asked.empty());
}

}  // namespace
