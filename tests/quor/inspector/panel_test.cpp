// The inspector panel: the block the selection asks for, sections kept in
// the preferences, the tall toggle, and the feedback bubble's place.
#include "tests/quor/inspector/panel_fixture.h"

namespace inspectortest {
namespace {

TEST_F(PanelTest, ChoosesTheBlockFromTheSelection) {
    addClip("c1", 0, 20);
    addClip("c2", 30, 20);
    ds::Item& text = addClip("t1", 60, 20);
    text.kind = ds::ItemKind::title;
    struct Case {
        std::set<std::string> selection;
        std::string block;
    } cases[] = {
        {{"c1"}, "a clip selected: the clip block, Clip view (1 video, 1 sound)"},
        {{"c1", "c2"}, "a clip selected: the clip block, Clip view (2 video, 2 sound)"},
        {{"t1"}, "an item selected: the title block"},
        {{"c1", "t1"}, "2 items selected: the selection block"},
        {{"gone"}, "1 items selected: the selection block"},
        {{}, "nothing selected: TIMELINE"},
    };
    for (const Case& c : cases) {
        app->timeline.selection = c.selection;
        frame();
        EXPECT_EQ(app->inspector.block, c.block);
    }
}

TEST_F(PanelTest, ASoundOnlyClipShowsClipViewAndKeepsTheVideoPreference) {
    ds::Item& clip = addClip("s1", 0, 20);
    clip.clip.picture = false;
    quor::inspectorPrefs().clipView = "video";
    app->timeline.selection = {"s1"};
    frame();
    EXPECT_EQ(app->inspector.block,
              "a clip selected: the clip block, Clip view (0 video, 1 sound)");
    // The disabled Video cell takes no click, and the kept view stays.
    const Rect row = rect("clipblock");
    click(Rect{row.x + row.w / 3, row.y, row.w / 3, row.h});
    EXPECT_EQ(quor::inspectorPrefs().clipView, "video");
    // Sound is open to it and is kept.
    std::string told;
    quor::inspectorPrefs().onClipView = [&](const std::string& v) { told = v; };
    click(Rect{row.x + 2 * row.w / 3, row.y, row.w / 3, row.h});
    EXPECT_EQ(quor::inspectorPrefs().clipView, "sound");
    EXPECT_EQ(told, "sound");
}

TEST_F(PanelTest, SectionsKeepTheirStateInThePreferences) {
    std::vector<std::string> told;
    quor::inspectorPrefs().onSections = [&](const std::string& keys) { told.push_back(keys); };
    // The selection block's TIMELINE section.
    addClip("c1", 0, 20).kind = ds::ItemKind::title;
    addClip("c2", 30, 20);
    app->timeline.selection = {"c1", "c2"};
    frame();
    apptest::LogTap log("inspector");
    click(rect("section.sequence"));  // open by default: closing keeps ".closed"
    EXPECT_EQ(quor::inspectorPrefs().keptSections, (std::set<std::string>{"sequence.closed"}));
    app->timeline.selection.clear();
    frame();
    click(rect("section.master"));  // closed by default: opening keeps its key
    EXPECT_EQ(quor::inspectorPrefs().keptSections, (std::set<std::string>{"master", "sequence.closed"}));
    EXPECT_EQ(app->namedRects.count("master.opacity"), 1u);  // the master page under it
    click(rect("section.master"));
    EXPECT_EQ(quor::inspectorPrefs().keptSections, (std::set<std::string>{"sequence.closed"}));
    EXPECT_EQ(told, (std::vector<std::string>{"sequence.closed", "master,sequence.closed", "sequence.closed"}));
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "MASTER expanded (for the app: Settings, open: master,sequence.closed)"),
              lines.end());
}

TEST_F(PanelTest, TheTallButtonTogglesAfterItsFrame) {
    apptest::LogTap log("view");
    click(rect("tall"));
    EXPECT_FALSE(quor::inspectorPrefs().tall);  // not during the frame
    ASSERT_EQ(app->deferredActions.size(), 1u);
    app->deferredActions[0]();
    EXPECT_TRUE(quor::inspectorPrefs().tall);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "the inspector the window's whole height: the timeline ends at its left edge (the "
                               "inspector's header)"}));
    // The command answers its text and logs nothing itself.
    bool told = true;
    quor::inspectorPrefs().onTall = [&](bool v) { told = v; };
    EXPECT_EQ(app->command("view.inspector-tall", "the test"),
              "the inspector above the timeline: the timeline the window's whole width (the test; kept in the "
              "preferences)");
    EXPECT_FALSE(told);
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(PanelTest, TheWheelScrollsWithinTheContent) {
    panel.h = 120;  // less room than the master page needs
    click(rect("section.master"));
    h.move(100, 60);
    h.in.wheelY = -100;
    frame();
    frame();
    const float most = app->inspector.contentHeight - (panel.h - 20) + 24;
    EXPECT_GT(most, 0);
    EXPECT_FLOAT_EQ(app->inspector.scroll, most);
    h.in.wheelY = 100;
    frame();
    EXPECT_EQ(app->inspector.scroll, 0);
    // The scroll bar's thumb dragged to the bottom scrolls to the end.
    const Rect thumb = rect("inspector.scrollbar");
    h.press(thumb.x + 4, thumb.y + 2);
    frame();
    h.move(thumb.x + 4, panel.bottom() + 50);
    frame();
    h.release();
    frame();
    EXPECT_FLOAT_EQ(app->inspector.scroll, most);
}

TEST_F(PanelTest, TheFeedbackBubbleSitsAtTheStatusBarsRightEnd) {
    const Rect bar{0, 700, 1200, 24};
    app->placeFeedbackBubble(bar);
    EXPECT_EQ(app->frame.feedbackBubble.w, 0);  // no feedback chat: no bubble
    EXPECT_FALSE(app->onFeedbackBubble(1183, 712));

    std::vector<std::string> opened;
    app->feedbackHandler = [&](const std::string& how) { opened.push_back(how); };
    app->options.hideWindow = true;
    apptest::LogTap log("feedback");
    app->placeFeedbackBubble(bar);
    app->placeFeedbackBubble(bar);  // told once, while it stays
    const Rect b = app->frame.feedbackBubble;
    EXPECT_EQ((std::vector<float>{b.x, b.y, b.w, b.h}), (std::vector<float>{1174, 703, 18, 18}));
    app->pressFeedbackBubble(1174.5f, 703.5f, false, "--drag");  // its corner: outside the circle
    app->pressFeedbackBubble(1183, 712, true, "--drag");         // held
    EXPECT_TRUE(opened.empty());
    app->pressFeedbackBubble(1183, 712, false, "--drag");
    EXPECT_EQ(opened, (std::vector<std::string>{"--drag"}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "the feedback bubble at x 1174 y 703, 18 x 18 pt from the window's top left: in the "
                               "status bar (y 700-724) at its right end, 8 pt from the window's right edge, over no "
                               "control",
                               "pressed on the feedback bubble, let go off it (--drag): nothing, as its button",
                               "pressed on the feedback bubble, held (--drag): nothing, as its button",
                               "the feedback bubble clicked (--drag): the feedback chat"}));
}

}  // namespace
}  // namespace inspectortest

namespace inspectortest {
namespace {

TEST_F(PanelTest, OtherSubsystemsSetTheViewsAndKeepTheirSections) {
    apptest::LogTap log("inspector");
    std::vector<std::string> blocks, sections;
    quor::inspectorPrefs().onBlock = [&](const std::string& b) { blocks.push_back(b); };
    quor::inspectorPrefs().onSections = [&](const std::string& s) { sections.push_back(s); };
    app->setInspectorViews("track", "", "the FX badge");
    app->setInspectorViews("track", "sound", "a snapshot");  // the block unchanged: only the view
    EXPECT_EQ(blocks, (std::vector<std::string>{"track"}));
    EXPECT_EQ(quor::inspectorPrefs().clipView, "sound");
    app->keepSection("clip.color", true, "COLOR", true);
    EXPECT_TRUE(app->sectionKept("clip.color"));
    app->keepSection("clip.color", false, "COLOR", false);
    EXPECT_FALSE(app->sectionKept("clip.color"));
    EXPECT_EQ(sections, (std::vector<std::string>{"clip.color", ""}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "nothing selected: the track block shown (the FX badge; kept in the preferences)",
                               "a clip selected: its sound shown (a snapshot)",
                               "COLOR expanded (for the app: Settings, kept: clip.color)",
                               "COLOR collapsed (for the app: Settings, kept: none)"}));
}

}  // namespace
}  // namespace inspectortest
