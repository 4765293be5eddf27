// The scripted actions frame by frame: keys, typing and waits, drags and
// drops as the input record shows them, forwarded actions and the end of
// the list.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <unistd.h>

#include <map>
#include <set>

#include "actions_support.h"
#include "quor/automation/inspector_points.h"

namespace {

using automationtest::ActionRun;
using automationtest::K;
using automationtest::LineTap;

// The index of the first line that begins with `head`, or -1.
int lineIndex(const std::vector<std::string>& lines, const std::string& head) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(head, 0) == 0) return int(i);
    return -1;
}

TEST(ScriptedKeys, ChordsOfOneActionInOneFrameInOrderAndBadPiecesFailOnlyThemselves) {
    ActionRun w({{K::Keys, "cmd+shift+left,home,="}, {K::Keys, "ctrl+f13,shift+,A, home,end"}, {K::Keys, "esc"}});
    LineTap tap;
    w.frame();
    EXPECT_EQ(w.run().next, 1u);
    const auto first = tap.lines();
    const int a = lineIndex(first, "keys: cmd+shift+left: "), b = lineIndex(first, "keys: home: "),
              c = lineIndex(first, "keys: =: ");
    ASSERT_GE(a, 0);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_FALSE(w.app->progress.errorFlag);

    w.frame();
    for (const char* piece : {"ctrl+f13", "shift+", "A", " home"})
        EXPECT_TRUE(tap.has(std::string("error: --keys: ") + piece +
                            " is not a key chord (cmd+shift+left, home, =)"))
            << piece;
    EXPECT_GE(lineIndex(tap.lines(), "keys: end: "), 0) << "the piece after the bad ones still runs";
    EXPECT_TRUE(w.app->progress.errorFlag);

    // Escape during a number field's scrub is the toolkit's, not a key handler's.
    w.ui.activeId = w.ui.scrubId = 42;
    w.frame();
    ASSERT_EQ(w.record.back().keyEvents.size(), 1u);
    EXPECT_EQ(w.record.back().keyEvents[0].key, dravkit::ui::kKeyEscape);
    EXPECT_TRUE(tap.has("keys: esc: the number field's scrub's"));
}

TEST(ScriptedTyping, NoFieldPutsTheTextAndEnterInTheRecordAndTheNextActionWaitsForTheFourthFrame) {
    ActionRun w({{K::Type, "hello"}, {K::Keys, "home"}});
    LineTap tap;
    w.frame();
    EXPECT_EQ(w.record[0].typedText, "hello");
    ASSERT_EQ(w.record[0].keyEvents.size(), 1u);
    EXPECT_EQ(w.record[0].keyEvents[0].key, dravkit::ui::kKeyEnter);
    EXPECT_EQ(w.record[0].keyEvents[0].modifiers, 0u);
    EXPECT_TRUE(tap.has("type: \"hello\" typed, then Enter (no field was being edited)"));
    w.frames(2);
    EXPECT_EQ(w.run().next, 1u);
    EXPECT_LT(lineIndex(tap.lines(), "keys: home: "), 0);
    EXPECT_TRUE(w.record[1].typedText.empty()) << "typed once";
    w.frame();
    EXPECT_GE(lineIndex(tap.lines(), "keys: home: "), 0);
}

TEST(ScriptedWait, StartsWhileTheWindowIsBusyAndEndsOnTheFirstFrameAtItsTime) {
    ActionRun w({{K::Wait, "0.5"}, {K::Keys, "home"}});
    bool busy = true;
    w.app->scriptedCallees.cadrellSettled = [&] { return !busy; };
    LineTap tap;
    const double start = w.clock.t;
    w.frame();
    EXPECT_TRUE(tap.has("wait: 0.5 s"));
    while (w.run().next == 0) {
        EXPECT_LT(w.clock.t - w.frameSeconds, start + 0.5) << "ended late";
        w.frame();
    }
    EXPECT_GE(w.clock.t - w.frameSeconds, start + 0.5) << "ended early";
    w.frames(3);
    EXPECT_EQ(w.run().next, 1u) << "the keys wait for the busy window";
    EXPECT_EQ(w.app->actionsWaitFor(), "the Cadrell items settled");
    busy = false;
    w.frame();
    EXPECT_EQ(w.run().next, 2u);
    EXPECT_EQ(w.app->actionsWaitFor(), "");
}

struct DragCase {
    const char* value;
    int step;  // the frame whose pointer is checked
    float x, y;
    std::uint32_t modifiers;  // held on every frame of the press, from step 1 to 13
    int clicks;
};

TEST(ScriptedDrag, SixteenFramesAlongItsPath) {
    const DragCase cases[] = {
        {"100,200>300,200", 7, 200, 200, 0, 1},
        {"100,200>150,50>300,200", 7, 150, 50, 0, 1},     // the via point at the middle
        {"100,200>150,50>300,200", 4, 125, 125, 0, 1},    // halfway to it
        {"100,200>150,50>300,200", 10, 225, 125, 0, 1},   // halfway after it
        {"100,200>300,200,shift+double", 7, 200, 200, 1, 2},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.value);
        ActionRun w({{K::Drag, c.value}});
        LineTap tap;
        EXPECT_EQ(w.untilDone(), 17) << "sixteen frames, and done on the next";
        const auto& r = w.record;
        EXPECT_EQ(r[0].pointerX, 100);
        EXPECT_FALSE(r[0].leftDown);
        EXPECT_TRUE(r[1].leftPressed && r[1].leftDown);
        EXPECT_EQ(r[1].pressX, 100);
        EXPECT_EQ(r[1].clickCount, c.clicks);
        EXPECT_EQ(r[c.step].pointerX, c.x);
        EXPECT_EQ(r[c.step].pointerY, c.y);
        for (int step = 1; step <= 13; ++step) {
            EXPECT_TRUE(r[step].leftDown) << step;
            EXPECT_EQ(r[step].modifiers, c.modifiers) << step;
        }
        EXPECT_EQ(r[13].pointerX, 300);
        EXPECT_TRUE(r[14].leftReleased && !r[14].leftDown);
        EXPECT_FALSE(r[15].leftDown);
        // Only the drag's own lines: another thread's line may land in the tap.
        std::vector<std::string> lines = tap.lines();
        std::erase_if(lines, [](const std::string& l) { return l.rfind("drag: ", 0) != 0; });
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NE(lines.back().find("the sequence unchanged; selection none; playhead 00:00:00:00; tool Select"),
                  std::string::npos)
            << lines.back();
        EXPECT_FALSE(w.app->progress.errorFlag);
    }
}

TEST(ScriptedDrag, OptFlipsAltAtTheMiddleAndNPressesTheKeyThere) {
    ActionRun w({{K::Drag, "100,200>300,200,opt+n"}});
    LineTap tap;
    w.untilDone();
    EXPECT_EQ(w.record[6].modifiers & dravkit::ui::kModOption, 0u);
    EXPECT_NE(w.record[7].modifiers & dravkit::ui::kModOption, 0u);
    EXPECT_NE(w.record[13].modifiers & dravkit::ui::kModOption, 0u);
    EXPECT_TRUE(tap.has("keys: option (halfway through the drag): held"));
    EXPECT_GE(lineIndex(tap.lines(), "keys: n (halfway through the drag): "), 0);
}

TEST(ScriptedDrag, HeldAtItsEndThroughTheRestOfTheRunWithoutAReport) {
    ActionRun w({{K::Drag, "100,200>300,200,hold"}, {K::Wait, "2"}});
    LineTap tap;
    w.untilDone(200);
    ASSERT_TRUE(w.run().done);
    EXPECT_TRUE(tap.has("drag: 100,200 (100,200) > 300,200 (300,200): held at the end (not released)"));
    w.frames(2);
    for (std::size_t i = 13; i < w.record.size(); ++i) {
        EXPECT_TRUE(w.record[i].leftDown) << i;
        EXPECT_FALSE(w.record[i].leftReleased) << i;
        EXPECT_EQ(w.record[i].pointerX, 300) << i;
    }
    for (const std::string& l : tap.lines()) EXPECT_EQ(l.find("; selection "), std::string::npos) << l;
}

TEST(ScriptedDrag, RefusalsFailAtOnceAndTheNextActionRuns) {
    const std::pair<const char*, const char*> cases[] = {
        {"100,200>300,200,bogus", "modifiers are cmd, shift, alt, ctrl, hold"},
        {"100,200>300,200,super", "modifiers are cmd, shift, alt, ctrl, hold"},
    };
    for (const auto& [value, reason] : cases) {
        ActionRun w({{K::Drag, value}, {K::Keys, "home"}});
        LineTap tap;
        w.frame();
        EXPECT_TRUE(tap.has(std::string("error: --drag ") + value + ": " + reason)) << value;
        EXPECT_TRUE(w.app->progress.errorFlag);
        EXPECT_EQ(w.run().next, 1u);
        EXPECT_FALSE(w.record[0].leftDown);
    }
}

TEST(ScriptedDrop, ValuesSplitIntoPathsPointAndModifiers) {
    struct Case {
        const char* value;
        std::vector<std::string> paths;
        const char* point;
        const char* modifiers;
    } cases[] = {
        {"/clips/a.mov@T1@31s", {"/clips/a.mov"}, "T1@31s", ""},
        {"/clips/a.mov@T1@00:00:31:00", {"/clips/a.mov"}, "T1@00:00:31:00", ""},
        {"a.mov;b.mov@100,200", {"a.mov", "b.mov"}, "100,200", ""},
        {"a.mov;;b.mov@100,200,shift", {"a.mov", "b.mov"}, "100,200", "shift"},
        {"a@b.mov@library", {"a@b.mov"}, "library", ""},
        {"a.mov@T1@3s,cmd+alt", {"a.mov"}, "T1@3s", "cmd+alt"},
    };
    for (const Case& c : cases) {
        const quor::DropParts parts = quor::splitDropValue(c.value);
        EXPECT_EQ(parts.paths, c.paths) << c.value;
        EXPECT_EQ(parts.point, c.point) << c.value;
        EXPECT_EQ(parts.modifiers, c.modifiers) << c.value;
    }
}

TEST(ScriptedDrop, HoversThreeFramesThenDrops) {
    struct Call {
        int frame;
        bool drop;
        std::vector<std::string> paths;
        float x, y;
        std::uint32_t modifiers;
    };
    const std::string cwd = [] {
        char buffer[4096];
        return std::string(getcwd(buffer, sizeof buffer) ? buffer : "");
    }();
    const struct Case {
        const char* value;
        std::uint32_t modifiers;
        const char* first;
        const char* report;
    } cases[] = {
        {"a.mov;b.mov@100,200", 0, "drop: 2 files: a.mov, b.mov over 100,200 (100,200)",
         "drop: a.mov, b.mov at 100,200 (100,200): the sequence unchanged"},
        {"a.mov@100,200,shift", 1, "with modifiers", "drop: a.mov at 100,200 (100,200): the sequence unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ActionRun w({{K::Drop, c.value}});
        std::vector<Call> calls;
        w.app->scriptedCallees.dragFilesOver = [&](const std::vector<std::string>& p, float x, float y,
                                                   std::uint32_t m) {
            calls.push_back({int(w.record.size()), false, p, x, y, m});
        };
        w.app->scriptedCallees.runScriptedAction = [&](const std::vector<std::string>& p, float x, float y, std::uint32_t m,
                                               const std::string& why) {
            EXPECT_EQ(why, "--drop");
            calls.push_back({int(w.record.size()), true, p, x, y, m});
        };
        LineTap tap;
        w.untilDone();
        ASSERT_EQ(calls.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(calls[i].frame, i);
            EXPECT_EQ(calls[i].drop, i == 3);
            EXPECT_EQ(calls[i].x, 100);
            EXPECT_EQ(calls[i].modifiers, c.modifiers);
            EXPECT_EQ(calls[i].paths.front(), cwd + "/a.mov");
            EXPECT_EQ(w.record[i].pointerY, 200);
            EXPECT_EQ(w.record[i].modifiers, c.modifiers);
        }
        const auto lines = tap.lines();
        const int first = lineIndex(lines, "drop: ");
        ASSERT_GE(first, 0);
        EXPECT_NE(lines[first].find(c.first), std::string::npos) << lines[first];
        EXPECT_GE(lineIndex(lines, c.report), 0);
    }
}

TEST(ScriptedActions, ForwardedRefusedAndMissingActions) {
    ActionRun w({{K::OfxAllow, "com.example.blur"},
                 {K::Relink, "a.mov"},
                 {K::VideoWindowKeys, "space,A"},
                 {K::Interchange, "export-edl=cut.edl"},
                 {K::MotionEditor, "open"},
                 {K::Keys, "home"}});
    int motionCalls = 0;
    w.app->scriptedCallees.motionEditorAction = [&](const std::string&, const std::string& why) {
        EXPECT_EQ(why, "--motion-editor");
        return ++motionCalls < 3 ? 2 : 1;
    };
    LineTap tap;
    w.untilDone();
    EXPECT_TRUE(tap.has("error: --ofx-allow com.example.blur: OFX plugins are not hosted on Linux yet (they come "
                        "after parity, in the site's copy)"));
    EXPECT_TRUE(tap.has("error: --relink a.mov: not in this build"));
    EXPECT_TRUE(tap.has("error: --video-window-keys: space: no Video Window open (--video-window window)"));
    EXPECT_TRUE(tap.has("error: --video-window-keys: A is not a key chord (space, l, shift+left)"));
    EXPECT_TRUE(tap.has("error: --export-edl cut.edl: not in this build"));
    EXPECT_EQ(motionCalls, 3) << "offered again while it answers not yet";
    EXPECT_GE(lineIndex(tap.lines(), "keys: home: "), 0);
    EXPECT_EQ(w.app->progress.stepListState, 3);
    EXPECT_TRUE(w.app->docwin.actionsDone);
}

TEST(ScriptedActions, TheLastActionEndsTheListAndOneThatNeverFinishesEndsTheRun) {
    ActionRun ok({{K::Keys, "home"}});
    ok.frame();
    // A reveal in the shown inspector holds the end; a hidden one does not.
    ok.app->inspector.revealFrames = 2;
    ok.app->layout.state.inspectorShown = true;
    ok.frames(2);
    EXPECT_FALSE(ok.run().done);
    ok.app->layout.state.inspectorShown = false;
    ok.frame();
    EXPECT_TRUE(ok.run().done);
    EXPECT_EQ(ok.app->progress.stepListState, 3);
    EXPECT_FALSE(ok.app->progress.errorFlag);

    ActionRun stuck({{K::MotionEditor, "open"}, {K::Keys, "home"}});
    stuck.app->scriptedCallees.motionEditorAction = [](const std::string&, const std::string&) { return 2; };
    stuck.frameSeconds = 30;
    LineTap tap;
    stuck.frames(19);
    EXPECT_FALSE(stuck.app->progress.errorFlag) << "bounded at 600 s, not before";
    stuck.frames(3);
    EXPECT_TRUE(stuck.app->progress.errorFlag);
    EXPECT_GE(lineIndex(tap.lines(), "error: --motion-editor open: 630 s waiting for "), 0);

    ActionRun longWait({{K::Wait, "700"}});
    longWait.frameSeconds = 50;
    longWait.untilDone();
    EXPECT_TRUE(longWait.run().done);
    EXPECT_FALSE(longWait.app->progress.errorFlag) << "a wait asked for ends at its own time";
}

TEST(ScriptedActions, NothingHappensBeforeTheStepsOrWithAnEmptyList) {
    ActionRun early({{K::Keys, "home"}});
    early.app->progress.stepsApplied = false;
    early.frames(3);
    EXPECT_EQ(early.run().next, 0u);
    EXPECT_TRUE(early.app->wantsFrames()) << "frames keep coming for the actions";
    EXPECT_EQ(early.app->actionsWaitFor(), "the document opened and its steps applied");

    ActionRun empty({});
    empty.frames(3);
    EXPECT_FALSE(empty.run().done);
    EXPECT_TRUE(empty.app->docwin.actionsDone);
}

// Drags and clicks in the drawn window reach the panels as a user's do.
TEST(ScriptedDragInTheWindow, ReachesTheTimelineToolbarAndTopBar) {
    const struct Case {
        const char* value;
        const char* report;
        std::function<bool(quor::QuorApp&)> done;
    } cases[] = {
        {"T3@1s>T3@3s", "the sequence changed: Move Clip; selection i1; playhead 00:00:00:00; tool Select",
         [](quor::QuorApp& app) { return app.document.live.tracks.front().items.front().start == 50; }},
        {"toolbar:tool.trim>toolbar:tool.trim", "tool Trim", [](quor::QuorApp& app) { return app.controls.tool == 1; }},
        {"topbar:library>topbar:library", "the sequence unchanged",
         [](quor::QuorApp& app) { return !app.menus.libraryShown; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ActionRun w({{K::Drag, c.value}});
        w.app->layout.state.inspectorShown = false;
        w.app->progress.stepsApplied = false;
        LineTap tap;
        const auto drawn = [&] {
            w.ui.beginPanel(nullptr, &w.input, w.clock.t);
            w.app->drawWindow(1200, 700, 1, w.clock.t);
            w.ui.endPanel();
            w.app->runAfterFrame();  // as the host does after the present
            w.input.beginFrame();
            w.clock.t += w.frameSeconds;
        };
        drawn();
        w.app->progress.stepsApplied = true;
        w.app->documentOpened = true;
        w.app->docwin.ready = true;
        for (int i = 0; i < 40 && !w.run().done; ++i) drawn();
        drawn();
        ASSERT_TRUE(w.run().done);
        EXPECT_TRUE(tap.holds(c.report));
        EXPECT_TRUE(c.done(*w.app));
        EXPECT_FALSE(w.app->progress.errorFlag);
    }
}

TEST(ScriptedDrag, HoverQuickAndZoomHeldInTheMainWindow) {
    ActionRun hover({{K::Drag, "100,200>300,200,hover"}});
    EXPECT_EQ(hover.untilDone(), 15) << "fourteen frames, and done on the next";
    for (const auto& frame : hover.record) EXPECT_FALSE(frame.leftDown || frame.leftPressed);
    EXPECT_EQ(hover.record[6].pointerX, 200);
    EXPECT_EQ(hover.record[12].pointerX, 300);

    ActionRun quick({{K::Drag, "100,200>100,300,quick+z"}});
    quick.frames(2);
    EXPECT_EQ(quick.record[1].pressY, 200);
    EXPECT_EQ(quick.record[1].pointerY, 210) << "ten points on toward the end";
    EXPECT_TRUE(quick.app->controls.zHeld);
    quick.untilDone();
    EXPECT_FALSE(quick.app->controls.zHeld) << "cleared with the report";
}

TEST(ScriptedDrag, APressOnTheFeedbackBubbleOpensItsChatAtOnce) {
    ActionRun w({{K::Drag, "feedback-bubble>feedback-bubble"}});
    w.app->frame.feedbackBubble = {1000, 680, 20, 16};
    std::vector<std::string> opened;
    w.app->feedbackHandler = [&](const std::string& how) { opened.push_back(how); };
    EXPECT_EQ(w.untilDone(), 2);
    EXPECT_EQ(opened, std::vector<std::string>{"--drag"});
    EXPECT_FALSE(w.record[0].leftDown) << "not a gesture of the window's";
}

// Palettes with controls drawn by name; "late" ones draw after a few asks.
class TestPalettes : public quor::PalettePoints {
public:
    std::map<std::string, std::pair<std::string, quor::ActionPoint>> controls;  // name: key, point
    std::set<std::string> late;
    int asksBeforeDrawn = 0;
    bool controlPoint(const std::string& name, float& x, float& y, std::string& key) const override {
        const auto it = controls.find(name);
        if (it == controls.end() || (late.count(name) && asks++ < asksBeforeDrawn)) return false;
        key = it->second.first;
        x = it->second.second.x;
        y = it->second.second.y;
        return true;
    }
    bool isOpen(const std::string&) const override { return true; }
    std::string titleOf(const std::string& key) const override { return "Blur (" + key + ")"; }
    std::string open(const std::string&, const std::string&) override { return {}; }
    mutable int asks = 0;
};

TEST(ScriptedDrag, InAPaletteThroughItsOwnInputAndNeverAcrossWindows) {
    struct Event {
        std::string key;
        int kind;
        float x, y;
        std::uint32_t modifiers;
        int clicks;
    };
    const auto palettes = std::make_shared<TestPalettes>();
    palettes->controls = {{"glow.radius", {"pal1", {500, 300}}},
                          {"glow.size", {"pal1", {620, 300}}},
                          {"fx.blur.amount", {"pal2", {10, 10}}}};
    palettes->late = {"fx.blur.amount"};
    palettes->asksBeforeDrawn = 3;
    ActionRun w({{K::Drag, "palette:glow.radius>palette:glow.size,shift+double"},
                 {K::Drag, "palette:glow.radius>100,200"},
                 {K::Drag, "palette:fx.blur.amount>palette:glow.size"}});
    w.app->palettePoints = palettes;
    w.app->pluginRowPalettes = {{"fx.blur", "pal2"}};
    std::vector<Event> events;
    w.app->scriptedCallees.palettePointer = [&](const std::string& key, int kind, float x, float y,
                                                std::uint32_t modifiers, int clicks) {
        events.push_back({key, kind, x, y, modifiers, clicks});
    };
    LineTap tap;
    w.frames(16);
    ASSERT_EQ(events.size(), 15u);
    EXPECT_EQ(events[1].kind, 1);
    EXPECT_EQ(events[1].clicks, 2);
    EXPECT_EQ(events[1].modifiers, 1u);
    EXPECT_EQ(events[7].x, 560);
    EXPECT_EQ(events[14].kind, 2);
    EXPECT_EQ(events[14].x, 620);
    for (const auto& frame : w.record) EXPECT_FALSE(frame.leftDown) << "the window's own record is untouched";
    EXPECT_TRUE(tap.holds("> palette:glow.size (620,300) in the palette pal1: the sequence unchanged"));

    w.frame();
    EXPECT_TRUE(tap.has("error: --drag palette:glow.radius>100,200: its points are in different windows (pal1, the "
                        "main window)"));
    w.frames(5);
    EXPECT_TRUE(tap.has("drag: palette:fx.blur.amount>palette:glow.size: fx.blur.amount: waiting for its palette's "
                        "picture (Blur (pal2))"));
    EXPECT_TRUE(tap.has("error: --drag palette:fx.blur.amount>palette:glow.size: its points are in different windows "
                        "(pal2, pal1)"))
        << "tried again once its palette drew";
}

}  // namespace
