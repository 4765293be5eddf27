#include <gtest/gtest.h>

#include "cq/app/app_commands.h"
#include "cq/app/doc_window.h"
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

}  // namespace
}  // namespace cq::app
