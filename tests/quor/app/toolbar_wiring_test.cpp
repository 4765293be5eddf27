// The window draws its toolbar above the timeline, runs what it asks for and
// tells the layout and tooltips lines about it.

#include <gtest/gtest.h>

#include "app_test_support.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"

namespace {

struct WindowWithToolbar : ::testing::Test {
    apptest::FakeClock clock;
    std::unique_ptr<quor::QuorApp> app;
    dravkit::ui::Ui ui;
    dravkit::ui::Input input;
    double t = 0;
    float height = 700;

    void SetUp() override {
        quor::libraryWidthPref = quor::inspectorWidthPref = 300;
        quor::rememberedTileSize = {};
        app = apptest::makeApp(clock);
        app->ui = &ui;
        app->layout.state.inspectorShown = false;  // its panel paints only through a vector context
        frame();
    }
    void frame() {
        ui.beginPanel(nullptr, &input, t);
        app->drawWindow(1200, height, 1, t);
        ui.endPanel();
        app->runAfterFrame();  // as the host does after the present
        input.beginFrame();
        t += 0.1;
    }
    void pointAt(const std::string& name) {
        float x = 0, y = 0;
        ASSERT_TRUE(app->toolbar.controlCentre(name, x, y)) << name;
        input.pointerX = x;
        input.pointerY = y;
    }
    void press() {
        input.leftDown = input.leftPressed = true;
        input.pressX = input.pointerX;
        input.pressY = input.pointerY;
        input.clickCount = 1;
    }
    void release() {
        input.leftDown = false;
        input.leftReleased = true;
    }
};

TEST_F(WindowWithToolbar, TheLayoutAndTooltipsLinesDescribeIt) {
    apptest::LogTap layout("layout");
    app->layout.state.layoutLogged = false;
    app->readyLastFrame = true;
    frame();
    ASSERT_EQ(layout.lines().size(), 1u);
    const std::string line = layout.lines()[0];
    EXPECT_EQ(line.find("no toolbar in this build"), std::string::npos);
    EXPECT_NE(line.find("(zoom.slider x "), std::string::npos) << line;
    EXPECT_NE(line.find("; the tools' chooser x 40-54); "), std::string::npos) << line;
    EXPECT_TRUE(app->services.toolbarTooltips().starts_with("tool.select \"Select  A\", tool.menu \"Tools\""));
}

TEST_F(WindowWithToolbar, RunsWhatTheRowAndItsChooserAskFor) {
    {
        apptest::LogTap tap("toolbar");
        pointAt("tool.trim");
        press();
        frame();
        release();
        frame();
        EXPECT_EQ(app->controls.tool, 1);
        ASSERT_EQ(tap.lines().size(), 1u);
        EXPECT_EQ(tap.lines()[0], "tool.trim: the Trim tool");
    }
    // A right press over the tools opens the chooser in the same frame.
    pointAt("tool.select");
    input.rightPressed = true;
    frame();
    EXPECT_TRUE(app->controls.chooserOpen);
    float x = 0, y = 0;
    EXPECT_TRUE(app->toolbar.controlCentre("menu.tool.cut", x, y));

    // A press on a row over the tracks chooses the tool.
    apptest::LogTap tool("tool");
    pointAt("menu.tool.cut");
    press();
    frame();
    EXPECT_EQ(app->controls.tool, 5);
    EXPECT_FALSE(app->controls.chooserOpen);
    ASSERT_FALSE(tool.lines().empty());
    EXPECT_EQ(tool.lines()[0], "B (the tools' chooser): the Blade tool");
    release();
    frame();
}

TEST_F(WindowWithToolbar, APressOnTheOpenChooserLeavesThePanelUnderItAlone) {
    // A short window: the timeline's scroll strip lies under the popup.
    height = 560;
    app->controls.chooserOpen = true;
    frame();
    const dravkit::ui::Rect popup = app->toolbar.chooserPopupRect(app->toolbarFrame());
    ASSERT_GT(popup.w, 0);
    input.pointerX = popup.x + popup.w / 2;
    for (input.pointerY = popup.y + 5; input.pointerY < popup.bottom() - 4; input.pointerY += 3) {
        app->controls.chooserOpen = true;
        frame();
        press();
        frame();
        EXPECT_FALSE(app->controls.chooserOpen);
        EXPECT_EQ(ui.activeId, 0u) << "taken under the popup at y " << input.pointerY;
        release();
        frame();
    }
}

TEST_F(WindowWithToolbar, HoverFeedsTheStatusLine) {
    pointAt("edit.swap");
    frame();
    const quor::StatusBarSources sources{.toolbarHoverText = app->toolbar.statusHint};
    EXPECT_TRUE(app->statusBarLeft(sources).text.starts_with("Replace  F11 — the clip under the playhead"));
}

}  // namespace
