// The Retime keys and menu check in a window: what each key needs, the
// commands reaching the clips, and the Custom Speed panel's Esc.
#include <gtest/gtest.h>

#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"

namespace {

struct RetimeKeys : ::testing::Test {
    std::unique_ptr<quor::QuorApp> app;

    void SetUp() override {
        app = std::make_unique<quor::QuorApp>(nullptr, quor::QuorOptions{}, false);
        app->clock = [] { return 1000.0; };
        dravkit::sequence::Item clip;
        clip.id = "a";
        clip.duration = 100;
        app->document.live.tracks.back().items.push_back(clip);
    }
    std::string press(const std::string& chord) {
        dravkit::ui::KeyEvent key;
        EXPECT_TRUE(quor::parseKeyChord(chord, key)) << chord;
        return app->keyDown(key);
    }
};

TEST_F(RetimeKeys, EntriesNeedTargetsAndHoldAndBladeAClipUnderThePlayhead) {
    struct Case {
        std::int64_t playhead;
        bool selected;
        bool speed, normal, custom, hold, blade;
    };
    const Case cases[] = {
        {150, false, false, false, false, false, false},
        {150, true, true, true, true, false, false},
        {50, false, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playhead);
        app->playhead = c.playhead;
        app->timeline.selection.clear();
        if (c.selected) app->timeline.selection = {"a"};
        EXPECT_EQ(app->commandEnabled("retime.speed=50"), c.speed);
        EXPECT_EQ(app->commandEnabled("key:shift+n"), c.normal);
        EXPECT_EQ(app->commandEnabled("key:ctrl+alt+r"), c.custom);
        EXPECT_EQ(app->commandEnabled("key:shift+h"), c.hold);
        EXPECT_EQ(app->commandEnabled("key:shift+b"), c.blade);
    }
}

TEST_F(RetimeKeys, CommandsAndThePanelsEsc) {
    app->playhead = 50;
    // Hold positions is the drags' switch: what follows a retime still moves.
    app->controls.holdPositions = true;
    dravkit::sequence::Item after;
    after.id = "b";
    after.start = 100;
    after.duration = 10;
    app->document.live.tracks.back().items.push_back(after);
    const std::string answer = app->command("retime.speed=50", "menu");
    EXPECT_EQ(answer.substr(0, answer.find(';')), "Retime 50 %: a");
    EXPECT_EQ(app->document.live.findItem("a")->duration, 200);
    EXPECT_EQ(app->document.live.findItem("b")->start, 200);
    press("ctrl+alt+r");
    ASSERT_TRUE(app->controls.customSpeedOpen);
    app->controls.focusedField = 11;  // the Duration field being edited
    press("escape");
    EXPECT_TRUE(app->controls.customSpeedOpen);
    app->controls.focusedField = 0;
    press("escape");
    EXPECT_FALSE(app->controls.customSpeedOpen);
    EXPECT_FALSE(app->retime.dialog.open);
    EXPECT_EQ(app->document.undoSteps.size(), 1u);
}

// The panel drawn headless over an 800 x 600 window: its top left corner is 230, 196.
TEST_F(RetimeKeys, ATypedDurationThenReturnRetimesToIt) {
    dravkit::ui::Ui ui;
    dravkit::ui::Input in;
    app->ui = &ui;
    const auto frame = [&] {
        ui.beginPanel(nullptr, &in, 0);
        app->drawRetimeDialog(dravkit::ui::Rect{0, 0, 800, 600});
        ui.endPanel();
        in.beginFrame();
        std::vector<std::function<void()>> actions;
        actions.swap(app->deferredActions);
        for (auto& action : actions) action();
    };
    const auto click = [&](float x, float y) {
        in.pointerX = in.pressX = x;
        in.pointerY = in.pressY = y;
        in.leftDown = in.leftPressed = true;
        in.clickCount = 1;
        frame();
        in.leftDown = false;
        in.leftReleased = true;
        frame();
    };
    app->playhead = 50;
    ASSERT_EQ(app->command("retime.custom", "menu"), "the Custom Speed panel");
    frame();
    click(395, 278);  // the Duration field
    EXPECT_NE(app->controls.focusedField, 0);
    in.keyEvents.push_back({'A', 0, dravkit::ui::kCtrl, false, 0});
    in.typedText = "00:00:02:00";
    in.keyEvents.push_back({dravkit::ui::kKeyEnter, 0, 0, false, 0});
    frame();
    EXPECT_EQ(app->retime.dialog.percent, 200);
    EXPECT_TRUE(app->controls.customSpeedOpen);
    EXPECT_EQ(app->controls.focusedField, 0);
    click(390, 308);  // Reverse
    EXPECT_TRUE(app->retime.dialog.reverse);
    click(512, 380);  // Retime
    EXPECT_FALSE(app->controls.customSpeedOpen);
    EXPECT_EQ(app->document.live.findItem("a")->duration, 50);
    EXPECT_TRUE(app->document.live.findItem("a")->clip.reverse);
    app->ui = nullptr;
}

}  // namespace
