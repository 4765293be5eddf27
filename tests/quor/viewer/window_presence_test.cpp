// Renders in the background: the lines written as the window leaves sight,
// loses the front to another application and comes back, with what holds
// the renders.

#include <gtest/gtest.h>

#include "quor/app/background_work.h"
#include "tests/quor/app/app_test_support.h"

namespace quor {
namespace {

struct PresenceWindow {
    apptest::FakeClock clock;
    std::unique_ptr<QuorApp> app = apptest::makeApp(clock);
    apptest::LogTap tap{"render"};

    void renders(std::vector<WorkRow> rows, const std::string& holder, const std::string& text) {
        app->statusLine.work.rows = std::move(rows);
        app->statusLine.work.pausedBy = holder;
        app->statusLine.renderText = text;
    }
    std::vector<std::string> at(bool visible, bool inFront) {
        const std::size_t before = tap.lines().size();
        app->setWindowPresence(visible, inFront);
        app->logBackgroundRenders();
        const auto lines = tap.lines();
        return {lines.begin() + std::ptrdiff_t(before), lines.end()};
    }
};

using Lines = std::vector<std::string>;

TEST(WindowPresence, NoRendersNoLines) {
    PresenceWindow w;
    EXPECT_EQ(w.at(false, false), Lines{});
    EXPECT_EQ(w.at(true, false), Lines{});
    EXPECT_EQ(w.at(true, true), Lines{});
}

TEST(WindowPresence, HeldRendersAreSaidToWaitAndTheReturnSaysTheyAreDone) {
    PresenceWindow w;
    w.renders({{"Clip A", "Effects", 0.4, true, true}, {"Clip B", "Effects", -1, false, true}}, "playback",
              "Renders paused · 2 left");
    EXPECT_EQ(w.at(true, true), Lines{});
    EXPECT_EQ(w.at(false, true), Lines{"in the background (the window out of sight): the renders held by playback, as "
                                       "in front: Renders paused · 2 left"});
    EXPECT_EQ(w.at(false, true), Lines{});
    EXPECT_EQ(w.at(true, false), Lines{"in the background (another app in front): the renders held by playback, as "
                                       "in front: Renders paused · 2 left"});
    // Another render started while out of front.
    w.renders({{"Clip B", "Effects", 0.1, true, true}}, "", "Rendering Clip B · Effects 10 %");
    EXPECT_EQ(w.at(true, false), Lines{"in the background (another app in front): Rendering Clip B · Effects 10 %"});
    EXPECT_EQ(w.at(false, false), Lines{"in the background (the window out of sight): the renders go on, one at a "
                                        "time as in front: Rendering Clip B · Effects 10 %"});
    w.renders({}, "", "");
    EXPECT_EQ(w.at(true, true), Lines{"in front again: every render made"});
    EXPECT_EQ(w.at(true, true), Lines{});
}

TEST(WindowPresence, ReturningWithRendersLeftSaysTheirState) {
    PresenceWindow w;
    w.renders({{"Clip A", "Stabilization", -1, false, true}}, "the memory budget", "Renders paused · 1 left");
    EXPECT_EQ(w.at(false, false).size(), 1u);  // a window that opens out of sight says so at once
    EXPECT_EQ(w.at(true, true), Lines{"in front again: Renders paused · 1 left"});
}

}  // namespace
}  // namespace quor
