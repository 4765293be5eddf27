#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cq/app/app_commands.h"
#include "cq/app/doc_window.h"
#include "cq/app/document_files.h"
#include "cq/app/settings_file.h"
#include "cq/platform/alert.h"
#include "dravkit/ui/platform/alert_presenter.h"
#include "dravkit/ui/platform/file_panels.h"
#include "dravkit/ui/platform/save_dialogs.h"
#include "tests/cq/app/file_text.h"
#include "tests/cq/app/quor_host.h"
#include "tests/quor/app/app_test_support.h"

namespace cq::app {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::writeText;

// What the panel and alert doubles were asked and will answer.
struct Panels {
    std::string folder, name, title, type;
    std::string answer;  // empty: cancelled
    std::vector<std::string> alertTitles;
    int alertAnswer = 0;
};
Panels* panels = nullptr;

bool savePanel(const std::string& folder, const std::string& name, const std::string& title, const std::string& type,
               std::string& chosen) {
    panels->folder = folder;
    panels->name = name;
    panels->title = title;
    panels->type = type;
    chosen = panels->answer;
    return !chosen.empty();
}
bool folderPanel(const std::string& folder, const std::string& title, std::string& chosen) {
    panels->folder = folder;
    panels->title = title;
    chosen = panels->answer;
    return !chosen.empty();
}
// The save panel and the folder panel answer through the doubles above.
dravkit::ui::platform::PanelPresenters panelDoubles() {
    dravkit::ui::platform::PanelPresenters p;
    p.open = [](const dravkit::ui::platform::OpenRequest& r) {
        std::string chosen;
        if (!r.folders || !folderPanel(r.folder, r.title, chosen)) return std::vector<std::string>();
        return std::vector<std::string>{chosen};
    };
    p.save = [](const dravkit::ui::platform::SaveRequest& r,
                dravkit::ui::platform::SaveOptions*) -> std::optional<std::string> {
        std::string chosen;
        if (!savePanel(r.folder, r.name, r.title, r.extensions.empty() ? "" : r.extensions.front(), chosen))
            return std::nullopt;
        return chosen;
    };
    return p;
}
int alertDouble(const cq::platform::AlertRequest& request) {
    panels->alertTitles.push_back(request.title);
    return panels->alertAnswer;
}


class DocumentFiles : public testing::QuorWindows {
protected:
    void SetUp() override {
        QuorWindows::SetUp();
        panels = &state;
        dravkit::ui::platform::setPanelPresenters(panelDoubles());
        dravkit::ui::platform::setAlertPresenter(alertDouble);
        dir = fs::path(std::getenv("HOME")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
        settings().recent.clear();
        automationRun() = false;
    }
    void TearDown() override {
        QuorWindows::TearDown();
        dravkit::ui::platform::setPanelPresenters({});
        dravkit::ui::platform::setAlertPresenter(nullptr);
        panels = nullptr;
    }
    quor::QuorApp& appOf(DocWindow* w) { return *w->app()->quorApp(); }
    // A window whose project is saved at `path`.
    DocWindow* savedWindow(const fs::path& path) {
        DocWindow* w = openWindow("", true);
        quor::QuorApp& app = appOf(w);
        app.document.commitStep("edit", [](quor::Sequence&) {});
        std::string why;
        EXPECT_TRUE(app.document.write(path.string(), why)) << why;
        return w;
    }
    Panels state;
    fs::path dir;
};

TEST_F(DocumentFiles, DuplicateOfAnUnsavedProjectOpensTheCopyInASecondWindow) {
    DocWindow* w = openWindow("", true);
    appOf(w).document.commitStep("edit", [](quor::Sequence&) {});
    state.answer = (dir / "Untitled copy").string();  // typed without its extension
    runCommand(w, "app:duplicate");
    EXPECT_EQ(state.folder, "");
    EXPECT_EQ(state.name, "Untitled copy.cquor");
    EXPECT_EQ(state.title, "Duplicate");
    EXPECT_EQ(state.type, "cquor");
    EXPECT_TRUE(fs::is_regular_file(dir / "Untitled copy.cquor"));
    ASSERT_EQ(documentWindows().size(), 2u);
    EXPECT_EQ(appOf(documentWindows()[1]).document.filePath, (dir / "Untitled copy.cquor").string());
    EXPECT_TRUE(appOf(w).document.filePath.empty());
    EXPECT_EQ(settings().recent.front(), (dir / "Untitled copy.cquor").string());
}

TEST_F(DocumentFiles, DuplicateRefusesTheProjectsOwnFile) {
    DocWindow* w = savedWindow(dir / "Own.cquor");
    const std::string before = readText(dir / "Own.cquor");
    fs::create_directories(dir / "sub");
    state.answer = (dir / "sub" / ".." / "Own.cquor").string();
    apptest::LogTap tap("app");
    runCommand(w, "app:duplicate");
    EXPECT_EQ(state.name, "Own copy.cquor");
    EXPECT_EQ(state.folder, dir.string());
    EXPECT_EQ(tap.lines(), std::vector<std::string>{"Duplicate: the copy cannot be the project itself (" +
                                                    state.answer + ")"});
    EXPECT_EQ(documentWindows().size(), 1u);
    EXPECT_EQ(readText(dir / "Own.cquor"), before);
}

TEST_F(DocumentFiles, MoveToOntoATakenNameAlertsAndChangesNothing) {
    DocWindow* w = savedWindow(dir / "Taken.cquor");
    fs::create_directories(dir / "other");
    std::ofstream(dir / "other" / "Taken.cquor") << "someone else's";
    state.answer = (dir / "other").string();
    runCommand(w, "app:moveTo");
    EXPECT_EQ(state.title, "Move To");
    EXPECT_EQ(state.folder, dir.string());
    EXPECT_EQ(state.alertTitles, std::vector<std::string>{"\"Taken.cquor\" is already in that folder"});
    EXPECT_EQ(readText(dir / "other" / "Taken.cquor"), "someone else's");
    EXPECT_TRUE(fs::exists(dir / "Taken.cquor"));
    EXPECT_EQ(appOf(w).document.filePath, (dir / "Taken.cquor").string());

    // Into its own folder: nothing, and no alert.
    state.answer = dir.string();
    runCommand(w, "app:moveTo");
    EXPECT_EQ(state.alertTitles.size(), 1u);

    // Into a free folder: moved.
    fs::create_directories(dir / "free");
    state.answer = (dir / "free").string();
    runCommand(w, "app:moveTo");
    EXPECT_FALSE(fs::exists(dir / "Taken.cquor"));
    EXPECT_TRUE(fs::is_regular_file(dir / "free" / "Taken.cquor"));
    EXPECT_EQ(appOf(w).document.filePath, (dir / "free" / "Taken.cquor").string());
    EXPECT_FALSE(appOf(w).document.unsaved());
}

TEST_F(DocumentFiles, RenameKeepsAnUpperCaseExtensionAndLeavesTheRecentList) {
    DocWindow* w = savedWindow(dir / "Name.cquor");
    tick();
    fs::create_directories(dir / "sub");
    const std::string old = (dir / "Name.cquor").string();
    settings().recent = {(dir / "sub" / ".." / "Name.cquor").string(), "/elsewhere/kept.cquor", old};
    state.answer = (dir / "Name.CQUOR").string();
    apptest::LogTap tap("app");
    runCommand(w, "app:rename");
    EXPECT_EQ(state.name, "Name.cquor");
    EXPECT_EQ(state.title, "Rename");
    const std::string renamed = (dir / "Name.CQUOR.cquor").string();
    EXPECT_TRUE(fs::is_regular_file(renamed));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_EQ(appOf(w).document.filePath, renamed);
    EXPECT_EQ(settings().recent, std::vector<std::string>{"/elsewhere/kept.cquor"});
    const auto lines = tap.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Rename: " + old + " -> " + renamed), lines.end());
    w->dirty = true;
    tick();
    EXPECT_EQ(settings().recent.front(), renamed);
}

TEST_F(DocumentFiles, ANameTypedWithoutItsExtensionAsksBeforeReplacingTheFileOfTheFixedName) {
    DocWindow* w = savedWindow(dir / "Mine.cquor");
    writeText(dir / "Other.cquor", "another project");
    state.answer = (dir / "Other").string();
    state.alertAnswer = 1;  // Cancel
    runCommand(w, "app:rename");
    EXPECT_EQ(state.alertTitles, std::vector<std::string>{"\"Other.cquor\" already exists"});
    EXPECT_EQ(readText(dir / "Other.cquor"), "another project");
    EXPECT_EQ(appOf(w).document.filePath, (dir / "Mine.cquor").string());

    state.alertAnswer = 0;  // Replace
    runCommand(w, "app:rename");
    EXPECT_NE(readText(dir / "Other.cquor"), "another project");
    EXPECT_FALSE(fs::exists(dir / "Mine.cquor"));
    EXPECT_EQ(appOf(w).document.filePath, (dir / "Other.cquor").string());
}

TEST_F(DocumentFiles, AFailedWriteChangesNeitherTargetOldFileNorDocument) {
    DocWindow* w = savedWindow(dir / "Kept.cquor");
    quor::QuorApp& app = appOf(w);
    const std::string before = readText(dir / "Kept.cquor");
    const std::string cloud = app.document.cloudId;
    apptest::LogTap tap("app");
    if (::geteuid() != 0) {  // root writes anywhere
        fs::create_directories(dir / "locked");
        ::chmod((dir / "locked").c_str(), 0500);
        const std::string target = (dir / "locked" / "Kept.cquor").string();
        EXPECT_EQ(relocateProject(w, app, target, true), "the project could not be written to " + target);
        ::chmod((dir / "locked").c_str(), 0700);
        ASSERT_FALSE(tap.lines().empty());
        EXPECT_EQ(tap.lines()[0].rfind("cannot write " + target + ".", 0), 0u);
        EXPECT_TRUE(fs::is_empty(dir / "locked"));
    }
    // A folder that does not exist fails for every user.
    const std::string missing = (dir / "missing" / "Kept.cquor").string();
    EXPECT_EQ(relocateProject(w, app, missing, true), "the project could not be written to " + missing);
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_EQ(tap.lines().back().rfind("cannot write " + missing + ".", 0), 0u);
    EXPECT_EQ(readText(dir / "Kept.cquor"), before);
    EXPECT_EQ(app.document.filePath, (dir / "Kept.cquor").string());
    EXPECT_EQ(app.document.cloudId, cloud);
    EXPECT_EQ(relocateProject(w, app, (dir / "Kept.cquor").string(), false), "");
}

TEST_F(DocumentFiles, TheHostsMoveRequestAnswersTheNewPathOrTheError) {
    DocWindow* w = savedWindow(dir / "Mcp.cquor");
    setCurrentWindow(w);
    const std::string target = (dir / "Moved.cquor").string();
    EXPECT_TRUE(hostCommand("move:m1\t" + target));
    EXPECT_EQ(takeAnswer("m1"), target);
    EXPECT_TRUE(hostCommand("move:m2\t" + (dir / "no" / "x.cquor").string()));
    EXPECT_EQ(takeAnswer("m2").rfind("error: the project could not be written to ", 0), 0u);
}

TEST_F(DocumentFiles, TheRecentListKeepsTwentyNewestFirstWithoutRepeats) {
    for (int i = 0; i < 21; ++i) addRecent("/p/" + std::to_string(i) + ".cquor");
    ASSERT_EQ(settings().recent.size(), 20u);
    EXPECT_EQ(settings().recent.front(), "/p/20.cquor");
    EXPECT_EQ(settings().recent.back(), "/p/1.cquor");
    addRecent("/p/5.cquor");
    EXPECT_EQ(settings().recent.size(), 20u);
    EXPECT_EQ(settings().recent.front(), "/p/5.cquor");
    EXPECT_EQ(std::count(settings().recent.begin(), settings().recent.end(), "/p/5.cquor"), 1);

    automationRun() = true;
    addRecent("/p/scripted.cquor");
    forgetRecent("/p/5.cquor");
    automationRun() = false;
    EXPECT_EQ(settings().recent.front(), "/p/5.cquor");

    runCommand(nullptr, "app:clearRecent");
    EXPECT_TRUE(settings().recent.empty());
}

TEST_F(DocumentFiles, ProjectExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a/Name", "/a/Name.cquor"},           {"/a/Name.cquor", "/a/Name.cquor"},
        {"/a/Name.CQUOR", "/a/Name.CQUOR.cquor"}, {"/a/.cquor", "/a/.cquor.cquor"},
        {"/a.cquor/Name", "/a.cquor/Name.cquor"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(withProjectExtension(in), out) << in;
}

TEST_F(DocumentFiles, NewFromTemplateAndTheWindowForANewProject) {
    DocWindow* fresh = openWindow("", true);
    EXPECT_EQ(newProjectWindow(), fresh);
    appOf(fresh).document.commitStep("edit", [](quor::Sequence&) {});
    DocWindow* other = newProjectWindow();
    EXPECT_NE(other, fresh);
    EXPECT_EQ(documentWindows().size(), 2u);

    apptest::LogTap tap("app");
    runCommand(other, "app:newTemplate=Vertical");
    EXPECT_EQ(documentWindows().size(), 3u);
    EXPECT_EQ(tap.lines().front(), "New from Template: Vertical");
}

}  // namespace
}  // namespace cq::app
