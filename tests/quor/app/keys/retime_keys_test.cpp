// The Retime keys and menu check in a window: what each key needs, the
// commands reaching the clips, and the Custom Speed panel's Esc.
#include <gtest/gtest.h>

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

}  // namespace
