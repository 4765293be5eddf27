#include "../app_test_support.h"
#include "keys_fixture.h"

namespace {

using KeyDispatch = keystest::Window;

TEST_F(KeyDispatch, ModalPanelsTakeEveryKey) {
    struct Case {
        bool quor::WindowControls::*panel;
        const char* chord;
        bool fieldFocused;
        const char* answer;
        bool stillOpen;
    } cases[] = {
        {&quor::WindowControls::editMarkOpen, "esc", true, "the mark's dialog closed", false},
        {&quor::WindowControls::editMarkOpen, "return", true, "", true},
        {&quor::WindowControls::editMarkOpen, "return", false, "the mark edited", false},
        {&quor::WindowControls::editMarkOpen, "a", false, "", true},
        {&quor::WindowControls::relinkOpen, "a", false,
         "the Relink All panel is open (Return: Relink All, Esc: Not Now)", true},
        {&quor::WindowControls::templateDialogOpen, "esc", false, "the Save as Template dialog closed", false},
        {&quor::WindowControls::templateDialogOpen, "esc", true, "", true},
        {&quor::WindowControls::motionTemplateOpen, "return", false, "the motion template saved", false},
        {&quor::WindowControls::durationOpen, "esc", true, "", true},
        {&quor::WindowControls::newGroupOpen, "a", true, "the text field's", true},
    };
    for (const Case& c : cases) {
        app->controls = {};
        app->controls.*c.panel = true;
        app->controls.focusedField = c.fieldFocused ? 7 : 0;
        EXPECT_EQ(press(c.chord), c.answer) << c.chord;
        EXPECT_EQ(app->controls.*c.panel, c.stillOpen) << c.chord;
        EXPECT_EQ(app->controls.tool, quor::kToolSelect);  // "a" never reached the bindings
    }
}

TEST_F(KeyDispatch, OwnersBeforeTheBindings) {
    app->controls.focusedField = 3;
    EXPECT_EQ(press("t"), "the text field's");
    EXPECT_EQ(app->controls.frameKeys.size(), 1u);
    app->controls.focusedField = 0;

    app->views.isTimelineKey = [](const dravkit::ui::KeyEvent& k) { return k.key != 'X'; };
    app->views.notTimelineKeyText = [](const dravkit::ui::KeyEvent&) { return std::string("no key of the timeline's is X"); };
    EXPECT_EQ(press("x"), "no key of the timeline's is X");
    app->controls.pasteSettingsOpen = true;  // an open panel's keys come first
    EXPECT_EQ(press("x"), "the Paste Settings panel is open (Return: Paste, Esc: Cancel)");
    app->controls.pasteSettingsOpen = false;

    app->views.editingKey = [](const dravkit::ui::KeyEvent& k) -> std::optional<std::string> {
        if (k.key == 'B') return std::string();
        return std::nullopt;
    };
    EXPECT_EQ(press("b"), "(nothing)");
    EXPECT_EQ(press("t"), "the Trim tool");
}

TEST_F(KeyDispatch, EscCancelsTheFirstDragGoingOn) {
    bool marquee = true;
    app->views.escCancels = {
        [] { return std::optional<std::string>(); },
        [&]() -> std::optional<std::string> {
            if (!marquee) return std::nullopt;
            marquee = false;
            return "the library's marquee cancelled";
        },
    };
    app->views.editors = {[](const dravkit::ui::KeyEvent& k) -> std::optional<std::string> {
        if (k.key == 'T') return "typed t";
        return std::nullopt;
    }};
    EXPECT_EQ(press("esc"), "the library's marquee cancelled");
    EXPECT_EQ(press("esc"), "selection none");
    EXPECT_EQ(press("t"), "typed t");
}

TEST_F(KeyDispatch, EscCancelsASlipAndPutsTheClipBack) {
    app->command("track.compound", "test");
    app->views.cancelKeySlip = [](bool& changed) {
        changed = true;
        return true;
    };
    EXPECT_EQ(press("esc"), "the slip cancelled");
    EXPECT_EQ(app->document.live.tracks.size(), 2u);
    EXPECT_EQ(app->status.text, "Slip cancelled: the clip as it was");
}

TEST_F(KeyDispatch, FrameKeysAreLoggedWithTheirChords) {
    apptest::LogTap tap("keys");
    dravkit::ui::KeyEvent t, repeat, none;
    quor::parseKeyChord("t", t);
    quor::parseKeyChord("opt+shift+cmd+m", repeat);
    repeat.repeat = 1;
    quor::parseKeyChord("f5", none);
    app->controls.frameKeys = {t, repeat, none};
    app->runFrameKeys();
    EXPECT_EQ(tap.lines(), (std::vector<std::string>{"T: to the timeline: the Trim tool",
                                                     "F5: to the timeline: no key of the timeline's is F5"}));
    EXPECT_TRUE(app->controls.frameKeys.empty());
}

}  // namespace
