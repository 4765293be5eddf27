// The Start Timecode panel: what it reads as a timecode, and its keys as the
// window hands them on.
#include "quor/inspector/timeline_settings.h"
#include "tests/quor/inspector/panel_fixture.h"

namespace inspectortest {
namespace {

TEST(StartTimecode, ReadsTimecodesAndDigitsAt25Fps) {
    const ds::Rate rate{25, 1};
    struct Case {
        const char* text;
        std::int64_t frames;  // -1: refused
    } cases[] = {
        {"1000", 250},
        {"1000000", 90000},
        {"1", 1},
        {"10:00", 250},
        {"1:2:3:4", ((1 * 60 + 2) * 60 + 3) * 25 + 4},
        {"01;00;00;00", 90000},
        {" 01 : 00 : 00 : 00 ", 90000},
        {"100:00:00:00", 9000000},
        {"102481911520608:00:00:00", 102481911520608LL * 90000},  // the largest hour a frame count holds
        {"1:2:3:4:5", -1},
        {"123456789", -1},
        {"1:", -1},
        {":1", -1},
        {"1::2", -1},
        {"1a", -1},
        {"", -1},
        {"   ", -1},
        {"-1", -1},
        {"00:60:00:00", -1},
        {"00:00:60:00", -1},
        {"00:00:00:25", -1},
        {"102481911520609:00:00:00", -1},        // past a frame count
        {"99999999999999999999999:00:00:00", -1},  // past any number
        {"0:0:0:99999999999999999999999", -1},
    };
    for (const Case& c : cases) {
        std::int64_t frames = -7;
        const bool read = quor::parseStartTimecode(c.text, rate, frames);
        EXPECT_EQ(read, c.frames >= 0) << c.text;
        if (read) EXPECT_EQ(frames, c.frames) << c.text;
    }
}

TEST(StartTimecode, ReadsAtTheRateRounded) {
    struct Case {
        ds::Rate rate;
        std::int64_t second;
    } cases[] = {{{30000, 1001}, 30}, {{24000, 1001}, 24}, {{25, 0}, 25}, {{1, 3}, 1}};
    for (const Case& c : cases) {
        std::int64_t frames = 0;
        ASSERT_TRUE(quor::parseStartTimecode("00:00:01:00", c.rate, frames));
        EXPECT_EQ(frames, c.second) << c.rate.num << "/" << c.rate.den;
    }
}

// The panel drawn over the window; keys go to the toolkit and to the
// window's key handling as the shell hands them on.
struct StartPanel : PanelTest {
    void dialogFrame() {
        h.frame([&] { app->drawStartDialog(Rect{0, 0, 800, 600}); });
        std::vector<std::function<void()>> actions;
        actions.swap(app->deferredActions);
        for (auto& a : actions) a();
    }
    std::vector<std::string> press(int key, const std::string& typed = "") {
        h.type(typed);
        h.key(key);
        dravkit::ui::KeyEvent event;
        event.key = key;
        app->controls.frameKeys.push_back(event);
        dialogFrame();
        std::vector<std::string> answers;
        const auto keys = app->controls.frameKeys;
        app->controls.frameKeys.clear();
        for (const auto& k : keys) answers.push_back(app->keyDown(k));
        return answers;
    }
};

TEST_F(StartPanel, TwoReturnsApplyTheTextAsItWas) {
    app->document.live.startTimecode = 90000;
    EXPECT_EQ(app->command("timeline.start", "the menu"), "the Start Timecode panel");
    EXPECT_TRUE(app->controls.startTimecodeOpen);
    dialogFrame();
    EXPECT_TRUE(press(dravkit::ui::kKeyEnter).empty());  // only the field's edit ends
    EXPECT_TRUE(app->startDialog.open);
    const std::size_t before = steps();
    EXPECT_EQ(press(dravkit::ui::kKeyEnter), std::vector<std::string>{"Start Timecode: as it was"});
    EXPECT_FALSE(app->startDialog.open);
    EXPECT_FALSE(app->controls.startTimecodeOpen);
    EXPECT_EQ(steps(), before);
}

TEST_F(StartPanel, TwoEscsCloseWithNothingChanged) {
    app->command("timeline.start", "the menu");
    dialogFrame();
    EXPECT_TRUE(press(dravkit::ui::kKeyEscape, "12").empty());  // the typed text dropped
    EXPECT_EQ(app->startDialog.text, "00:00:00:00");
    EXPECT_EQ(press(dravkit::ui::kKeyEscape), std::vector<std::string>{"Start Timecode: closed"});
    EXPECT_EQ(app->document.live.startTimecode, 0);
}

TEST_F(StartPanel, ATypedTimecodeAndReturnIsOneStep) {
    app->command("timeline.start", "the menu");
    dialogFrame();
    const std::size_t before = steps();
    EXPECT_TRUE(press(dravkit::ui::kKeyEnter, "10:00").empty());  // closed by the field's own Return
    EXPECT_FALSE(app->startDialog.open);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastLabel(), "Change Start Timecode");
    EXPECT_EQ(saved().startTimecode, 250);
    EXPECT_EQ(app->status.text, "Start Timecode: 00:00:10:00");
}

TEST_F(StartPanel, ARefusedTextClosesWithAnError) {
    app->command("timeline.start", "the menu");
    dialogFrame();
    press(dravkit::ui::kKeyEnter, "00:60:00:00");
    EXPECT_FALSE(app->startDialog.open);
    EXPECT_EQ(app->status.kind, 1);
    EXPECT_EQ(app->document.live.startTimecode, 0);
}

TEST_F(StartPanel, CancelDropsAndChangeApplies) {
    struct Case {
        const char* button;
        std::int64_t start;
    } cases[] = {{"start.cancel", 0}, {"start.done", 250}};
    for (const Case& c : cases) {
        app->command("timeline.start", "the menu");
        dialogFrame();
        press(dravkit::ui::kKeyEscape);  // the field's edit ends
        app->startDialog.text = "1000";
        const Rect r = app->namedRects.at(c.button).rect;
        h.press(r.x + r.w / 2, r.y + r.h / 2);
        dialogFrame();
        h.release();
        dialogFrame();
        EXPECT_FALSE(app->startDialog.open) << c.button;
        EXPECT_EQ(app->document.live.startTimecode, c.start) << c.button;
    }
}

}  // namespace
}  // namespace inspectortest
