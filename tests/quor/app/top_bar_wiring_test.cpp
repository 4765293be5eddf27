// The top bar in the window: a clicked command runs at the start of the next
// frame with its log line, and the chip follows the window's back stack.

#include <gtest/gtest.h>

#include "dravkit/ui/ui.h"
#include "tests/quor/app/app_test_support.h"

namespace {

TEST(TopBarWiring, PendingCommandRunsOnceAtTheNextFrame) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    app->menus.libraryShown = true;
    app->menus.librarySegment = 0;
    apptest::LogTap tap("topbar");
    app->topBar.pendingTopBarCommand = "library";
    app->topBar.pendingTopBarLabel = "Library";
    app->drawWindow(1000, 700, 1, 0);
    app->drawWindow(1000, 700, 1, 0.1);
    EXPECT_TRUE(app->topBar.pendingTopBarCommand.empty());
    EXPECT_TRUE(app->topBar.pendingTopBarLabel.empty());
    EXPECT_EQ(tap.lines(), (std::vector<std::string>{"Library: shown -> hidden (the library hidden)"}));
}

TEST(TopBarWiring, ChipOnlyWhileTheLastOpenedTimelineIsShown) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    dravkit::ui::Ui ui;
    dravkit::ui::Input input;
    app->ui = &ui;
    const auto drawn = [&] {
        ui.beginPanel(nullptr, &input, 0);
        app->drawTopBar({0, 0, 1000, 34});
        ui.endPanel();
        float x = 0, y = 0;
        return app->topBarControlCentre("timeline.parent", x, y);
    };
    const std::string shown = app->document.openId;
    EXPECT_FALSE(drawn());
    app->docwin.compoundStack.push_back({shown, "i1", "elsewhere"});
    EXPECT_FALSE(drawn());
    app->docwin.compoundStack.push_back({shown, "i2", shown});
    EXPECT_TRUE(drawn());
    EXPECT_EQ(app->topBar.topBarControls.back().hint.title, "Back to " + app->document.timelineName(shown));
    EXPECT_NE(app->describeTopBar().find(", timeline.parent x "), std::string::npos);
    app->ui = nullptr;
}

}  // namespace
