#include <gtest/gtest.h>

#include <regex>

#include "docwin_support.h"
#include "dravkit/sequence/project_file.h"
#include "quor/document/project_file.h"

namespace {

using namespace docwin;

ds::Project readBack(const std::string& path) {
    std::string text, why;
    ds::Project project;
    EXPECT_TRUE(quor::readFileText(path, text)) << path;
    EXPECT_TRUE(ds::readProject(text, project, why)) << why;
    return project;
}

TEST(SaveSequence, TheNameGetsItsExtensionOnlyWhenMissing) {
    struct Case {
        const char* given;
        const char* written;
    };
    const Case cases[] = {{"movie", "movie.cquor"}, {"movie.cquor", "movie.cquor"}, {"movie.CQUOR", "movie.CQUOR"},
                          {"x.txt", "x.txt.cquor"}};
    for (const Case& c : cases) {
        TempFolder dir;
        apptest::FakeClock clock;
        auto app = apptest::makeApp(clock);
        ASSERT_TRUE(app->saveSequence(dir / c.given, "test")) << c.given;
        EXPECT_TRUE(fs::exists(dir / c.written)) << c.given;
        EXPECT_EQ(app->document.filePath, dir / c.written);
        EXPECT_EQ(app->status.text, std::string("saved ") + c.written);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1) << c.given;
    }
}

TEST(SaveSequence, TheFileCarriesTheViewOfTheMomentAndAFailureKeepsTheDocumentModified) {
    TempFolder dir;
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    addClip(*app, "Add", "c1");
    app->playhead = 12;
    app->docwin.pendingZoom = 0.25;
    app->docwin.trackHeightScale = 1.5;
    app->docwin.exportMovieName = "final";
    app->docwin.exportMovieFolder = "/out";

    EXPECT_FALSE(app->saveSequence(dir / "missing/folder/a", "test"));
    EXPECT_EQ(app->status.kind, 1);
    EXPECT_TRUE(app->document.unsaved());
    EXPECT_TRUE(app->document.filePath.empty());

    ASSERT_TRUE(app->saveSequence(dir / "a", "test"));
    EXPECT_FALSE(app->document.unsaved());
    const ds::Project p = readBack(dir / "a.cquor");
    const ds::Json& state = p.timelines.front().sequence.state;
    EXPECT_EQ(state.compact(),
              R"({"zoom":0.25,"playhead":12,"vzoom":1.5,"exportMovie":{"name":"final","folder":"/out"}})");
    EXPECT_FALSE(p.cloudId.empty());
}

struct Prompt {
    const char* name;
    bool scripted, hidden, changed, titled;
    int answer;          // -1: no alert expected
    bool panelPicks;     // the save panel answers a path
    bool mayClose;
    bool written;
};

class SavePromptTest : public testing::TestWithParam<Prompt> {};

TEST_P(SavePromptTest, AnswersAndWrites) {
    const Prompt c = GetParam();
    TempFolder dir;
    quor::QuorOptions options;
    if (c.scripted) options.screenshot = dir / "shot.png";
    options.hideWindow = c.hidden;
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock, options);
    if (c.titled) {
        ASSERT_TRUE(app->saveSequence(dir / "doc", "test"));
    }
    if (c.changed) addClip(*app, "Add", "c1");

    int alerts = 0;
    std::string title;
    app->docServices.saveChangesAlert = [&](const std::string& t, const std::string& message) {
        ++alerts;
        title = t;
        EXPECT_EQ(message, "Your changes will be lost if you don't save them.");
        return c.answer;
    };
    std::string proposed;
    app->docServices.chooseSaveFile = [&](const std::string&, const std::string& name, const std::string& panelTitle,
                                          const std::string& type) -> std::optional<std::string> {
        proposed = name;
        EXPECT_EQ(panelTitle, "Save Sequence");
        EXPECT_EQ(type, "cquor");
        if (!c.panelPicks) return std::nullopt;
        return dir / "chosen";
    };

    EXPECT_EQ(app->askToSave(), c.mayClose);
    EXPECT_EQ(alerts, c.answer >= 0 ? 1 : 0);
    if (alerts) {
        EXPECT_EQ(title, std::string("Do you want to save the changes made to the sequence \"") +
                             (c.titled ? "doc" : "Untitled") + "\"?");
    }
    if (!c.titled && c.answer == 0) {
        EXPECT_EQ(proposed, "Untitled.cquor");
    }
    EXPECT_EQ(!app->document.unsaved(), c.written || !c.changed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SavePromptTest,
    testing::Values(Prompt{"Clean", false, false, false, true, -1, false, true, false},
                    Prompt{"Scripted", true, false, true, true, -1, false, true, false},
                    Prompt{"Hidden", false, true, true, true, -1, false, true, false},
                    Prompt{"Cancel", false, false, true, true, 2, false, false, false},
                    Prompt{"DontSave", false, false, true, true, 1, false, true, false},
                    Prompt{"SaveToItsFile", false, false, true, true, 0, false, true, true},
                    Prompt{"SaveUntitledPanelCancelled", false, false, true, false, 0, false, false, false},
                    Prompt{"SaveUntitledPanelChosen", false, false, true, false, 0, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SavePrompt, ChangesUndoneBackToTheSavedStateCloseWithoutAsking) {
    TempFolder dir;
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    ASSERT_TRUE(app->saveSequence(dir / "doc", "test"));
    addClip(*app, "Add", "c1");
    ASSERT_TRUE(app->undo("test"));
    int alerts = 0;
    app->docServices.saveChangesAlert = [&](const std::string&, const std::string&) { return ++alerts, 2; };
    EXPECT_TRUE(app->askToSave());
    EXPECT_EQ(alerts, 0);
}

TEST(SavePrompt, WithoutADialogToShowTheWindowStaysOpen) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    addClip(*app, "Add", "c1");
    EXPECT_FALSE(app->askToSave());
    EXPECT_TRUE(app->document.unsaved());
}

TEST(AdoptSavedFile, TheDocumentTakesThePathAsSaved) {
    TempFolder dir;
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    app->progress.savedByHost = true;
    addClip(*app, "Add", "c1");
    app->adoptSavedFile(dir / "written.cquor");
    EXPECT_TRUE(app->progress.saved);
    EXPECT_EQ(app->document.filePath, dir / "written.cquor");
    EXPECT_FALSE(app->document.unsaved());
    EXPECT_EQ(app->status.text, "saved written.cquor");
}

TEST(CloudIdentity, UpperCaseVersion4Uuid) {
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    const std::string a = quor::newCloudId(), b = quor::newCloudId();
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    EXPECT_NE(a, b);

    const unsigned char zero[16] = {};
    EXPECT_EQ(quor::cloudIdOf(zero), "00000000-0000-4000-8000-000000000000");
    unsigned char ones[16];
    std::fill(std::begin(ones), std::end(ones), 0xFF);
    EXPECT_EQ(quor::cloudIdOf(ones), "FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF");
}

TEST(CloudIdentity, SettledAtEverySave) {
    TempFolder dir;
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    apptest::LogTap log("cloud");

    ASSERT_TRUE(app->saveSequence(dir / "a", "test"));
    const std::string first = app->document.cloudId;
    EXPECT_FALSE(first.empty());
    ASSERT_TRUE(app->saveSequence(dir / "a", "test"));
    EXPECT_EQ(app->document.cloudId, first);

    ASSERT_TRUE(app->saveSequence(dir / "b", "test"));
    const std::string second = app->document.cloudId;
    EXPECT_NE(second, first);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[1], "b.cquor: its iCloud identity " + second + " (a new one: another file, a.cquor keeps " +
                                  first + ")");
    EXPECT_EQ(readBack(dir / "a.cquor").cloudId, first);
    EXPECT_EQ(readBack(dir / "b.cquor").cloudId, second);

    ASSERT_TRUE(app->saveSequence(dir / "a", "test"));  // back to the first name, which still exists
    EXPECT_NE(app->document.cloudId, second);
    EXPECT_NE(app->document.cloudId, first);

    const std::string third = app->document.cloudId;
    fs::remove(dir / "a.cquor");
    ASSERT_TRUE(app->saveSequence(dir / "c", "test"));  // its file deleted outside the editor
    EXPECT_EQ(app->document.cloudId, third);
}

TEST(SourcePreviews, OnlyWithTheOptionOnAndAPath) {
    struct Case {
        int option;
        bool saved;
        bool requested;
    };
    const Case cases[] = {{-1, true, false}, {0, true, false}, {1, true, true}, {1, false, false}};
    for (const Case& c : cases) {
        TempFolder dir;
        quor::QuorOptions options;
        options.sourcePreviews = c.option;
        apptest::FakeClock clock;
        auto app = apptest::makeApp(clock, options);
        int requests = 0;
        app->docServices.requestSourcePreviews = [&](const std::string&) { return ++requests, true; };
        if (c.saved) {
            ASSERT_TRUE(app->saveSequence(dir / "a", "test"));
        } else {
            app->makeSourcePreviews("test");
        }
        EXPECT_EQ(requests, c.requested ? 1 : 0) << c.option;
        EXPECT_EQ(app->progress.previewsRequested, c.requested);
    }
}

}  // namespace
