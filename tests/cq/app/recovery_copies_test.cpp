#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "cq/app/doc_window.h"
#include "cq/app/recovery_copies.h"
#include "cq/platform/alert.h"
#include "dravkit/sequence/json.h"
#include "dravkit/ui/platform/alert_presenter.h"
#include "tests/cq/app/file_text.h"
#include "tests/cq/app/quor_host.h"
#include "tests/quor/app/app_test_support.h"

namespace cq::app {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::writeText;

double fakeNow = 0;
std::vector<cq::platform::AlertRequest> alertsShown;
int alertAnswer = -1;
int alertDouble(const cq::platform::AlertRequest& request) {
    alertsShown.push_back(request);
    return alertAnswer;
}


class Recovery : public testing::QuorWindows {
protected:
    void SetUp() override {
        QuorWindows::SetUp();
        folder = recoveryFolder();
        ASSERT_FALSE(folder.empty());
        fs::remove_all(folder);
        dir = fs::path(std::getenv("HOME")) / "recovery-test";
        fs::remove_all(dir);
        fs::create_directories(dir);
        setRecoveryClock([] { return fakeNow; });
        fakeNow = 1000;
        alertsShown.clear();
        alertAnswer = -1;
        dravkit::ui::platform::setAlertPresenter(alertDouble);
        automationRun() = false;
    }
    void TearDown() override {
        QuorWindows::TearDown();
        setRecoveryWriteHook(nullptr);
        flushRecoveryWrites();
        fs::remove_all(folder);  // no copy is left for a later start in this home
        setRecoveryClock(nullptr);
        dravkit::ui::platform::setAlertPresenter(nullptr);
    }
    std::vector<std::string> files() {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A copy left by a run that ended, as its files.
    void leaveCopy(const std::string& stem, const std::string& original, const std::string& name,
                   const std::string& place, long long pid = 0, long long time = 0) {
        writeText(fs::path(folder) / (stem + ".cquor"), "{\"copy\":\"" + stem + "\"}");
        writeText(fs::path(folder) / (stem + ".json"),
              "{\"original\": \"" + original + "\", \"name\": \"" + name + "\", \"place\": \"" + place +
                  "\", \"pid\": " + std::to_string(pid) + ", \"time\": " + std::to_string(time) + "}\n");
    }
    std::string folder;
    fs::path dir;
};

void edit(quor::QuorApp& app) { app.document.commitStep("edit", [](quor::Sequence&) {}); }

// A frame of the window, and the writer's work done and reported.
void tickWritten(int windowId, quor::QuorApp& app) {
    recoveryTick(windowId, app);
    flushRecoveryWrites();
}

quor::QuorApp& quorOf(DocWindow* w) { return *w->app()->quorApp(); }

TEST_F(Recovery, ACopyFollowsTwoSecondsAfterEditsRestAndAtLeastEveryTenSeconds) {
    DocWindow* w = openWindow("", true);
    quor::QuorApp& app = *w->app()->quorApp();
    recoveryTick(w->id, app);
    EXPECT_TRUE(files().empty());  // never edited

    edit(app);
    recoveryTick(w->id, app);
    fakeNow = 1001.9;
    recoveryTick(w->id, app);
    EXPECT_TRUE(files().empty());
    apptest::LogTap tap("app");
    fakeNow = 1002;
    tickWritten(w->id, app);
    const auto made = files();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].rfind("u-" + std::to_string(::getpid()) + "-" + std::to_string(w->id) + "-", 0), 0u);
    dravkit::sequence::Json info;
    std::string error;
    ASSERT_TRUE(dravkit::sequence::Json::parse(readText(fs::path(folder) / made[1]), info, error)) << made[1];
    std::vector<std::string> keys;
    for (const auto& member : info.members) keys.push_back(member.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"original", "name", "place", "pid", "time"}));
    EXPECT_EQ(jsonString(info, "name"), "Untitled");
    EXPECT_EQ(jsonString(info, "place"), recoveredPlace("", "Untitled"));

    // A burst of edits a second apart: one copy ten seconds into it.
    std::size_t before = tap.lines().size();
    for (int second = 1; second <= 12; ++second) {
        fakeNow = 1003 + second;
        edit(app);
        tickWritten(w->id, app);
        const bool written = tap.lines().size() > before;
        EXPECT_EQ(written, second == 11) << second;
        before = tap.lines().size();
    }
}

TEST_F(Recovery, SavingDropsTheCopyAndClosingLeavesNone) {
    DocWindow* w = openWindow("", true);
    quor::QuorApp& app = *w->app()->quorApp();
    edit(app);
    recoveryTick(w->id, app);
    fakeNow += 2;
    tickWritten(w->id, app);
    ASSERT_EQ(files().size(), 2u);
    std::string why;
    ASSERT_TRUE(app.document.write((dir / "Saved.cquor").string(), why));
    apptest::LogTap tap("app");
    recoveryTick(w->id, app);
    EXPECT_TRUE(files().empty());
    EXPECT_EQ(tap.lines(), std::vector<std::string>{"recovery: the copy of \"Saved\" dropped (saved)"});

    edit(app);
    recoveryTick(w->id, app);
    fakeNow += 2;
    tickWritten(w->id, app);
    ASSERT_EQ(files().size(), 2u);
    EXPECT_EQ(files()[0].rfind("f-" + pathKey((dir / "Saved.cquor").string()) + "-", 0), 0u);
    w->close();
    EXPECT_TRUE(files().empty());
}

// The writer works beside the UI thread: a close must neither leave a copy
// behind nor have one written after it.
TEST_F(Recovery, ClosingAWindowLeavesNoCopyWhateverItsWriteIsDoing) {
    DocWindow* held = openWindow("", true);
    DocWindow* closing = openWindow("", true);
    const std::string heldStem = "u-" + std::to_string(::getpid()) + "-" + std::to_string(held->id) + "-";
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    setRecoveryWriteHook([&, released](const std::string& stem) {
        if (stem.rfind(heldStem, 0) != 0) return;
        entered.set_value();
        released.wait();
    });
    edit(quorOf(held));
    edit(quorOf(closing));
    recoveryTick(held->id, quorOf(held));
    recoveryTick(closing->id, quorOf(closing));
    fakeNow += 2;
    recoveryTick(held->id, quorOf(held));
    entered.get_future().wait();
    recoveryTick(closing->id, quorOf(closing));  // its write waits behind the held one
    closing->close();
    release.set_value();
    flushRecoveryWrites();
    const auto left = files();
    ASSERT_EQ(left.size(), 2u);
    for (const std::string& name : left) EXPECT_EQ(name.rfind(heldStem, 0), 0u) << name;

    // A write under way when the window closes: the close waits for it and
    // the copy goes.
    std::promise<void> writing;
    setRecoveryWriteHook([&](const std::string&) {
        writing.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    edit(quorOf(held));
    recoveryTick(held->id, quorOf(held));
    fakeNow += 2;
    recoveryTick(held->id, quorOf(held));
    writing.get_future().wait();
    held->close();
    EXPECT_TRUE(files().empty());
    flushRecoveryWrites();
    EXPECT_TRUE(files().empty());
}

TEST_F(Recovery, AFailedWriteIsLoggedAndTriedAgainAtTheNextFrame) {
    fs::remove_all(folder);
    writeText(folder, "a file where the folder goes");
    DocWindow* w = openWindow("", true);
    quor::QuorApp& app = quorOf(w);
    edit(app);
    recoveryTick(w->id, app);
    fakeNow += 2;
    apptest::LogTap tap("app");
    tickWritten(w->id, app);
    EXPECT_EQ(tap.lines(),
              std::vector<std::string>{"recovery: the copy of \"Untitled\" could not be written in " + folder});
    fs::remove(folder);
    tickWritten(w->id, app);
    EXPECT_EQ(files().size(), 2u);
    ASSERT_EQ(tap.lines().size(), 2u);
    EXPECT_EQ(tap.lines()[1].rfind("recovery: \"Untitled\" checkpointed (", 0), 0u) << tap.lines()[1];
    tickWritten(w->id, app);  // the copy is current
    EXPECT_EQ(tap.lines().size(), 2u);
}

TEST_F(Recovery, ACopyOlderThanItsOriginalGoesUnasked) {
    const std::string original = (dir / "Newer.cquor").string();
    leaveCopy("f-old", original, "Newer", "");
    writeText(original, "saved later");
    fs::last_write_time(original, fs::last_write_time(fs::path(folder) / "f-old.cquor") + std::chrono::seconds(5));
    apptest::LogTap tap("app");
    EXPECT_TRUE(reopenRecoveryCopies().empty());
    EXPECT_TRUE(alertsShown.empty());
    EXPECT_TRUE(files().empty());
    EXPECT_EQ(tap.lines(), std::vector<std::string>{"recovery: the copy of " + original + " dropped (the file is newer)"});
}

TEST_F(Recovery, RecoverTakesTheNextFreeNameAndDeletesTheCopy) {
    const std::string original = (dir / "Name.cquor").string();
    writeText(original, "as saved");
    fs::last_write_time(original, fs::file_time_type::clock::now() - std::chrono::hours(1));
    writeText(dir / "Name (Recovered).cquor", "an earlier recovery");
    leaveCopy("f-name", original, "Name", (dir / "Name (Recovered).cquor").string());
    alertAnswer = 0;
    const std::vector<std::string> opened = reopenRecoveryCopies();
    ASSERT_EQ(alertsShown.size(), 1u);
    EXPECT_EQ(alertsShown[0].title, "Cadrell Quor closed while a project had unsaved changes");
    EXPECT_EQ(alertsShown[0].buttons, (std::vector<std::string>{"Recover", "Discard"}));
    EXPECT_EQ(alertsShown[0].destructiveButton, 1);
    EXPECT_EQ(opened, std::vector<std::string>{(dir / "Name (Recovered 2).cquor").string()});
    EXPECT_EQ(readText(dir / "Name (Recovered 2).cquor"), "{\"copy\":\"f-name\"}");
    EXPECT_EQ(readText(dir / "Name (Recovered).cquor"), "an earlier recovery");
    EXPECT_EQ(readText(original), "as saved");
    EXPECT_TRUE(files().empty());
    for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().extension(), ".cquor") << e.path();
}

TEST_F(Recovery, DismissingKeepsEveryCopyAndDiscardDeletesThem) {
    leaveCopy("u-1-1-1", "", "First", "");
    leaveCopy("u-1-2-1", "", "Second", "");
    writeText(fs::path(folder) / "u-lone.json", "{\"original\": \"\", \"name\": \"Lone\"}");
    writeText(fs::path(folder) / "u-nojson.cquor", "{}");
    apptest::LogTap tap("app");
    EXPECT_TRUE(reopenRecoveryCopies().empty());
    ASSERT_EQ(alertsShown.size(), 1u);
    EXPECT_EQ(alertsShown[0].title, "Cadrell Quor closed while 2 projects had unsaved changes");
    EXPECT_NE(alertsShown[0].message.find("\"First\""), std::string::npos);
    EXPECT_NE(alertsShown[0].message.find("\"Second\""), std::string::npos);
    EXPECT_EQ(tap.lines(), std::vector<std::string>{"recovery: 2 copy(ies) left for the next launch"});
    EXPECT_EQ(files(), (std::vector<std::string>{"u-1-1-1.cquor", "u-1-1-1.json", "u-1-2-1.cquor", "u-1-2-1.json",
                                                 "u-nojson.cquor"}));
    alertAnswer = 1;
    EXPECT_TRUE(reopenRecoveryCopies().empty());
    EXPECT_EQ(files(), std::vector<std::string>{"u-nojson.cquor"});
}

TEST_F(Recovery, OnlyARunningCopyOfThisProgramHoldsItsCopyBack) {
    const long long now = static_cast<long long>(std::time(nullptr));
    // Written by this very process after it started: a running editor's.
    leaveCopy("u-live", "", "Live", "", ::getpid(), now + 5);
    // The same pid, but the copy is older than the process: a dead writer's pid reused.
    leaveCopy("u-reused", "", "Reused", "", ::getpid(), 1);
    EXPECT_TRUE(reopenRecoveryCopies().empty());
    ASSERT_EQ(alertsShown.size(), 1u);
    EXPECT_EQ(alertsShown[0].title, "Cadrell Quor closed while a project had unsaved changes");
    EXPECT_NE(alertsShown[0].message.find("\"Reused\""), std::string::npos);
    EXPECT_EQ(alertsShown[0].message.find("\"Live\""), std::string::npos);

    EXPECT_TRUE(processAlive(::getpid(), now + 5));
    EXPECT_FALSE(processAlive(::getpid(), 1));
    EXPECT_FALSE(processAlive(0, now));
    EXPECT_FALSE(processAlive(1, now));  // init: another program
    EXPECT_FALSE(processAlive(999999999, now));
}

TEST_F(Recovery, PathKeysFoldSpellingsOfOnePath) {
    EXPECT_EQ(pathKey("/a/b/../c.cquor"), pathKey("/a/./c.cquor"));
    EXPECT_EQ(pathKey("/a//c.cquor"), pathKey("/a/c.cquor"));
    EXPECT_NE(pathKey("/a/C.cquor"), pathKey("/a/c.cquor"));  // two files on Linux
    EXPECT_EQ(pathKey("/a/c.cquor").size(), 16u);
    EXPECT_EQ(pathKey("/a/c.cquor").find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace
}  // namespace cq::app
