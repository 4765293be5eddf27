#include "fixture.h"

namespace {

using namespace cmdtest;

TEST(CutAll, CutsAcrossThePlayheadOnUnlockedTracks) {
    Window w;
    w.add("t1", "i1", 0, 100);
    w.add("t2", "i2", 0, 100);
    w.track("t2").locked = true;
    w.app->frame.playhead = 40;
    apptest::LogTap log("edit");
    EXPECT_EQ(w.app->cutAllAtPlayhead("Edit > Cut All"),
              "1 item cut at 00:00:01:15: i1|i3; locked, left whole: i2 a.mov (clip, T1)");
    EXPECT_EQ(w.status(), "Cut All at the Playhead: 1 item at 00:00:01:15 (a locked track's item left whole)");
    EXPECT_EQ(w.lastStep(), "Cut All at the Playhead");
    EXPECT_EQ(w.item("i1").duration, 40);
    EXPECT_EQ(w.item("i3").start, 40);
    EXPECT_EQ(w.item("i2").duration, 100);
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Cut All at the Playhead (Edit > Cut All): 1 item cut at 00:00:01:15 on T2: i1 a.mov (clip, T2) | i3; "
                        "locked, left whole: i2 a.mov (clip, T1)"),
              lines.end());
}

TEST(CutAll, NothingAcrossMakesNoStep) {
    struct Case {
        const char* name;
        bool locked;
        std::int64_t startTimecode;
        const char* result;
        const char* status;
    } cases[] = {
        {"on a cut", false, 0, "nothing across the playhead at 00:00:02:00",
         "Cut All at the Playhead: nothing across the playhead at 00:00:02:00"},
        {"only locked", true, 0,
         "nothing across the playhead at 00:00:02:00; locked, left whole: i3 a.mov (clip, T1)",
         "Cut All at the Playhead: nothing across the playhead at 00:00:02:00 (a locked track's item left whole)"},
        {"an hour in", false, 90000, "nothing across the playhead at 01:00:02:00",
         "Cut All at the Playhead: nothing across the playhead at 01:00:02:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.seq().startTimecode = c.startTimecode;
        w.add("t1", "i1", 0, 50);
        w.add("t1", "i2", 50, 50);
        if (c.locked) {
            w.add("t2", "i3", 0, 100);
            w.track("t2").locked = true;
        }
        w.app->frame.playhead = 50;
        apptest::LogTap log("edit");
        EXPECT_EQ(w.app->cutAllAtPlayhead("Cmd+E"), c.result);
        EXPECT_EQ(w.status(), c.status);
        EXPECT_EQ(w.steps(), 0u);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("; an edge at the playhead, not cut: i1 (T2), i2 (T2)"), std::string::npos);
    }
}

TEST(CutAll, LogsTheSegmentsOfATitle) {
    Window w;
    Item& title = w.add("t1", "i1", 0, 40, ItemKind::title);
    title.clip.in = 5;
    w.app->frame.playhead = 10;
    apptest::LogTap log("edit");
    w.app->cutAllAtPlayhead("Cmd+E");
    const auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Cut All at the Playhead: each text or Motion Graphics clip's pieces its whole's: "
                            "i1: frames 5-14 of 45 | i2: frames 15-44 of 45");
}

TEST(Delete, RefusalsAndReports) {
    struct Case {
        const char* name;
        bool ripple, hold, locked, empty;
        const char* result;
        std::size_t steps;
    } cases[] = {
        {"empty", true, false, false, true, "nothing selected", 0},
        {"ripple under hold", true, true, false, false, "Hold positions is on", 0},
        {"plain under hold", false, true, false, false, "1 item(s) lifted", 1},
        {"ripple", true, false, false, false, "1 item(s) ripple-deleted", 1},
        {"locked", false, false, true, false, "T2 is locked", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.add("t1", "i1", 0, 50);
        w.add("t1", "i2", 50, 50);
        w.track("t1").locked = c.locked;
        if (!c.empty) w.select({"i1"});
        w.app->controls.holdPositions = c.hold;
        EXPECT_EQ(w.app->removeSelected(c.ripple), c.result);
        EXPECT_EQ(w.steps(), c.steps);
        EXPECT_EQ(w.app->timeline.selection.empty(), c.empty || c.steps == 1);
        if (c.steps) EXPECT_EQ(w.item("i2").start, c.ripple ? 0 : 50);
    }
}

TEST(CloseGaps, ReportsAndReasons) {
    struct Case {
        const char* name;
        const char* track;
        std::initializer_list<const char*> selected;
        bool locked;
        const char* result;
        const char* status;
    } cases[] = {
        {"one track, one selected", "t1", {"i1"}, false, "2 gap(s) closed: T2 2 gap(s), 50 frames (2.00 s)",
         "Closed 2 gap(s) on T2"},
        {"one track, two selected", "t1", {"i1", "i2"}, false,
         "1 gap(s) closed between the selected clips: T2 1 gap(s), 25 frames (1.00 s)", "Closed 1 gap(s) on T2"},
        {"nothing to close", "t2", {}, false, "no gap before or between clips on T1",
         "Close Gaps T1: no gap before or between clips on T1"},
        {"locked", "t1", {}, true, "T2 is locked", "Close Gaps T2: T2 is locked"},
        {"no such track", "t9", {}, false, "no track t9", ""},
        {"all tracks", "", {}, false, "2 gap(s) closed: T2 2 gap(s), 50 frames (2.00 s)", "Closed 2 gap(s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        w.add("t1", "i1", 25, 25);
        w.add("t1", "i2", 75, 25);
        w.track("t1").locked = c.locked;
        w.app->timeline.selection.clear();
        for (const char* id : c.selected) w.app->timeline.selection.insert(id);
        const std::size_t before = w.steps();
        EXPECT_EQ(w.app->closeGaps("menu", c.track), c.result);
        EXPECT_EQ(w.status(), c.status);
        const bool closed = std::string(c.result).find("closed") != std::string::npos;
        EXPECT_EQ(w.steps(), before + (closed ? 1 : 0));
        if (closed) EXPECT_EQ(w.lastStep(), *c.track ? "Close Gaps T2" : "Close All Gaps");
    }
}

TEST(SplitAtMarks, CutsAcrossMarksLastFirst) {
    Window w;
    w.add("t1", "i1", 0, 100);
    w.add("t2", "i2", 0, 20);  // ends before the first mark
    for (std::int64_t f : {30, 60, 60}) w.seq().markers.push_back({f});
    w.select({"i1"});
    EXPECT_EQ(w.app->command("clip.splitAtMarks", "menu"), "2 cut(s) in 1 clip(s) at 2 mark(s) (the selected clips)");
    EXPECT_EQ(w.status(), "Split at Marks: 2 cut(s) in 1 clip(s) at 2 mark(s) (the selected clips)");
    EXPECT_EQ(w.item("i1").duration, 30);
    EXPECT_EQ(w.steps(), 1u);
}

TEST(SplitAtMarks, NothingUnderAMark) {
    Window w;
    EXPECT_EQ(w.app->splitAtMarks("menu"), "no mark on the timeline");
    EXPECT_EQ(w.statusKind(), 1);
    w.add("t1", "i1", 0, 30);
    w.seq().markers.push_back({30});  // an edge is not cut
    EXPECT_EQ(w.app->splitAtMarks("menu"), "no clip under a mark");
    w.select({"i1"});
    EXPECT_EQ(w.app->splitAtMarks("menu"), "no selected clip under a mark");
    EXPECT_EQ(w.steps(), 0u);
}

TEST(SplitAtMarks, AutoCadrellItemsGetForcedCuts) {
    Window w;
    w.add("t1", "i1", 0, 100, ItemKind::cadrell);
    w.seq().markers.push_back({50});
    std::vector<std::string> calls;
    w.app->editServices.cadrellResult = [](const std::string&, double& at) { return at = 1.5, true; };
    w.app->editServices.cadrellSet = [&](const std::string& id, const std::string& key, const std::string& value,
                                         const std::string&, bool join) {
        calls.push_back(id + " " + key + " " + value + (join ? " join" : ""));
        return std::string();
    };
    EXPECT_EQ(w.app->splitAtMarks("menu"), "0 cut(s) in 0 clip(s) at 1 mark(s); 1 cut(s) forced in Auto Cadrells");
    EXPECT_EQ(calls, std::vector<std::string>{"i1 force-cut 3.500000"});
    EXPECT_EQ(w.item("i1").duration, 100);
}

}  // namespace
