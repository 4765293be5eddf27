#include <gtest/gtest.h>

#include "cq/app/app_commands.h"
#include "cq/app/doc_window.h"
#include "cq/app/video_window.h"
#include "dravkit/ui/platform/file_panels.h"
#include "tests/cq/app/quor_host.h"
#include "tests/quor/app/app_test_support.h"

namespace cq::app {
namespace {

using HostCommands = testing::QuorWindows;

TEST_F(HostCommands, CommandsThatLackWhatTheyNeedAnswerFalse) {
    for (const char* command : {"front", "close", "close:discard", "duplicate", "videowindow.key:1:0",
                                "move:id\t/tmp/x", "no-such-command", "settings"})
        EXPECT_FALSE(hostCommand(command)) << command;

    DocWindow* w = openWindow("", true);
    ASSERT_TRUE(w);
    EXPECT_TRUE(hostCommand("front"));
    EXPECT_FALSE(hostCommand("videowindow.key:1"));
    EXPECT_FALSE(hostCommand("move:id-without-a-tab"));
    EXPECT_FALSE(hostCommand("move:id\t/tmp/elsewhere"));  // never saved
    EXPECT_EQ(takeAnswer("id"), "");
    apptest::LogTap tap("app");
    EXPECT_FALSE(hostCommand("duplicate"));
    EXPECT_EQ(tap.lines(), std::vector<std::string>{"duplicate_document: the project has no file yet (save it first)"});
}

TEST_F(HostCommands, CloseAllKeepsUnsavedWorkUnlessDiscarded) {
    DocWindow* w = openWindow("", true);
    ASSERT_TRUE(w);
    quor::QuorApp* app = w->app()->quorApp();
    app->document.commitStep("edit", [](quor::Sequence&) {});
    ASSERT_TRUE(app->document.unsaved());
    EXPECT_FALSE(hostCommand("closeall"));
    EXPECT_FALSE(hostCommand("close"));
    tick();
    EXPECT_EQ(documentWindows().size(), 1u);
    EXPECT_TRUE(hostCommand("closeall:discard"));
    tick();
    EXPECT_TRUE(documentWindows().empty());
    EXPECT_TRUE(quitting());
}

TEST_F(HostCommands, NewWithoutATemplateOpensAPlainWindow) {
    ASSERT_TRUE(openWindow("", true));
    EXPECT_TRUE(hostCommand("new:"));
    tick();
    EXPECT_EQ(documentWindows().size(), 2u);
}

TEST_F(HostCommands, OpenAsksForADocumentAndOpensTheChosenOne) {
    DocWindow* w = openWindow("", true);
    ASSERT_TRUE(w);
    std::vector<dravkit::ui::platform::OpenRequest> asked;
    std::vector<std::string> answer;
    dravkit::ui::platform::setPanelPresenters({[&](const dravkit::ui::platform::OpenRequest& r) {
                                                   asked.push_back(r);
                                                   return answer;
                                               },
                                               nullptr});
    apptest::LogTap tap("app");
    runCommand(w, "app:open");  // cancelled: nothing opens
    answer = {"/no/such/take.cquor"};
    runCommand(w, "app:open");
    dravkit::ui::platform::setPanelPresenters({});

    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].title, "Open a Sequence, a Cadrell Project or a Timeline (FCPXML)");
    EXPECT_EQ(asked[0].types.patterns, std::vector<std::string>{"*.cquor;*.cadrell;*.tumbreo;*.fcpxml;*.fcpxmld"});
    EXPECT_FALSE(asked[0].many || asked[0].folders);
    // The chosen file went to the empty window's document.
    ASSERT_EQ(tap.lines().size(), 1u);
    EXPECT_EQ(tap.lines()[0].rfind("/no/such/take.cquor: ", 0), 0u) << tap.lines()[0];
    EXPECT_EQ(documentWindows().size(), 1u);
}

TEST_F(HostCommands, TheAppsVideoWindowCommandsAndKeys) {
    installVideoWindowCommands();
    DocWindow* w = openWindow("", true);
    ASSERT_TRUE(w);
    EXPECT_FALSE(hostCommand("videowindow.key:74:0"));  // none open: not its key
    EXPECT_FALSE(hostCommand("videowindow.screen:9"));
    EXPECT_EQ(takeAnswer("videowindow.state"), "");
    ASSERT_TRUE(hostCommand("videowindow.window"));
    EXPECT_EQ(takeAnswer("videowindow.state"), "window");
    apptest::LogTap keys("keys");
    EXPECT_TRUE(hostCommand("videowindow.key:74:0"));
    ASSERT_EQ(keys.lines().size(), 1u);
    EXPECT_NE(keys.lines()[0].find("(the Video Window)"), std::string::npos) << keys.lines()[0];
    ASSERT_TRUE(hostCommand("videowindow.toggle"));
    EXPECT_EQ(takeAnswer("videowindow.state"), "");
    EXPECT_FALSE(videoWindowOpen(w));
}

}  // namespace
}  // namespace cq::app
