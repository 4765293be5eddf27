// The scripted steps through the window's per-frame update: when they run,
// what they leave in the document and the saved file, and how refusals end
// the run without stopping the steps after them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "automation_support.h"

namespace {

namespace ds = dravkit::sequence;
using automationtest::LineTap;

struct Window {
    apptest::FakeClock clock;
    std::unique_ptr<quor::QuorApp> app;
    explicit Window(quor::QuorOptions options) {
        app = apptest::makeApp(clock, std::move(options));
        automationtest::loadThreeTracks(*app);
    }
    // One drawn frame, then the next frame's update.
    void frame() {
        ++app->framesChecked;
        app->update();
    }
};

TEST(ScriptedSteps, RunOnceAfterTheFirstDrawnFrameAndTheSaveHoldsTheirValues) {
    docwin::TempFolder dir;
    quor::QuorOptions o;
    o.trackSet = {"T1:mute=on", "T3:opacity=0.5@1"};
    o.masterSet = {"volume=-6"};
    o.select = {"i2"};
    o.seek = 1.5;
    o.scope = "waveform,before,gain=2";
    o.view = quor::SecondsRange{1, 3};
    o.save = dir / "out.cquor";
    Window run(o);
    run.app->timeline.lanesWidth = 1000;
    LineTap tap;
    run.app->update();
    EXPECT_FALSE(run.app->progress.stepsApplied) << "no frame drawn yet";
    run.frame();
    ASSERT_TRUE(run.app->progress.stepsApplied);
    EXPECT_EQ(run.app->progress.stepListState, 3);
    EXPECT_FALSE(run.app->progress.errorFlag);
    const std::size_t steps = run.app->document.undoSteps.size();
    run.frame();
    EXPECT_EQ(run.app->document.undoSteps.size(), steps) << "the steps ran twice";

    EXPECT_EQ(run.app->timeline.viewStart, 25);
    EXPECT_DOUBLE_EQ(run.app->timeline.framesPerPoint, 0.05);
    EXPECT_TRUE(tap.has("view: --view 1.000-3.000 s"));
    EXPECT_EQ(run.app->playhead, 38);  // 1.5 s at 25 fps, the half to the even frame
    EXPECT_EQ(run.app->timeline.selection, (std::set<std::string>{"i2"}));
    EXPECT_EQ(run.app->timeline.currentTrack, "c");
    EXPECT_TRUE(tap.has("select: i2 (--select; the track T1 selected: the destination)"));
    for (const char* line : {"scope: measures before the output transform (--scope)", "scope: gain \xC3\x97" "2 (--scope)"})
        EXPECT_TRUE(tap.has(line)) << line;

    ASSERT_TRUE(run.app->progress.saved);
    quor::Document saved;
    std::string why;
    ASSERT_TRUE(saved.openFile(o.save, why)) << why;
    EXPECT_TRUE(saved.live.tracks.back().mute);
    EXPECT_EQ(saved.live.master.volumeDb, -6);
    ASSERT_EQ(saved.live.tracks.front().keyframes.count("opacity"), 1u);
    EXPECT_EQ(saved.live.tracks.front().keyframes.at("opacity").front().frame, 25);
}

TEST(ScriptedSteps, ABadStepFailsTheRunAndTheStepsAfterItStillRun) {
    quor::QuorOptions o;
    o.trackSet = {"T9:mute=on", "T1:mute=on"};
    o.select = {"i99", "i1"};
    o.nativeFx = {"i1=blur"};
    o.masterSet = {"pan=0.5"};
    o.screenshot = "/nonexistent/shot.png";
    Window run(o);
    LineTap tap;
    run.frame();
    EXPECT_TRUE(run.app->progress.errorFlag);
    EXPECT_TRUE(run.app->scriptedRunFinished());
    EXPECT_TRUE(tap.has("error: --track-set T9:mute=on: no track T9"));
    EXPECT_TRUE(tap.has("error: --select: no item i99"));
    EXPECT_TRUE(tap.has("error: --native-fx i1=blur: not in this build"));
    // Later steps ran all the same.
    EXPECT_TRUE(run.app->document.live.tracks.back().mute);
    EXPECT_EQ(run.app->document.live.master.pan, 0.5);
    // i99 was first: the anchor, no destination named.
    EXPECT_EQ(run.app->timeline.selection, (std::set<std::string>{"i1"}));
    EXPECT_EQ(run.app->timeline.anchorItem, "i99");
    EXPECT_TRUE(tap.has("select: i1 (--select; the track none selected: the destination)"));
}

TEST(ScriptedSteps, SelectionIsListedInByteOrder) {
    quor::QuorOptions o;
    o.select = {"i3", "i1", "i3"};
    o.screenshot = "shot.png";
    Window run(o);
    LineTap tap;
    run.frame();
    EXPECT_TRUE(tap.has("select: i1, i3 (--select; the track T2 selected: the destination)"));
    EXPECT_FALSE(run.app->progress.errorFlag);
}

TEST(ScriptedSteps, ADocumentThatDoesNotOpenFailsTheRunAndNoStepRuns) {
    docwin::TempFolder dir;
    quor::QuorOptions o;
    o.file = dir / "missing.cquor";
    o.trackSet = {"T1:mute=on"};
    o.screenshot = dir / "shot.png";
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock, o);
    EXPECT_FALSE(app->openSequence(o.file));
    ++app->framesChecked;
    app->update();
    EXPECT_TRUE(app->progress.errorFlag);
    EXPECT_FALSE(app->progress.stepsApplied);
    EXPECT_TRUE(app->scriptedRunFinished());
}

TEST(ScriptedSteps, WorkThisBuildCannotDoFailsTheRunAtOnce) {
    quor::QuorOptions o;
    o.saveTemplate = "out.cqtemplate";
    Window run(o);
    LineTap tap;
    run.frame();
    EXPECT_TRUE(tap.has("error: --save-template out.cqtemplate: not in this build"));
    EXPECT_TRUE(run.app->scriptedRunFinished());
}

TEST(ScriptedSteps, AWindowThatNeverSettlesEndsNamingWhatItWaitedFor) {
    struct Case {
        const char* name;
        std::function<void(quor::QuorApp&)> hold;
        const char* waited;
    };
    const Case cases[] = {
        {"items", [](quor::QuorApp& a) { a.scriptedCallees.cadrellSettled = [] { return false; }; },
         "waiting for the Auto Cadrell items to settle: stopped"},
        {"services", [](quor::QuorApp& a) { a.docServices.servicesReady = [] { return false; }; },
         "waiting for the window to settle (its services): stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quor::QuorOptions o;
        o.screenshot = "shot.png";
        Window run(o);
        c.hold(*run.app);
        LineTap tap;
        run.frame();
        run.clock.t += 599;
        run.frame();
        EXPECT_FALSE(run.app->progress.errorFlag) << "stopped before its time";
        run.clock.t += 2;
        run.frame();
        EXPECT_TRUE(run.app->progress.errorFlag);
        EXPECT_TRUE(run.app->scriptedRunFinished());
        EXPECT_TRUE(tap.holds(c.waited));
    }
}

}  // namespace

namespace {

TEST(ScriptedSteps, TimelineFormsOfTheLibrarySet) {
    quor::QuorOptions o;
    o.librarySet = {"timeline-rename=Main:Intro:Cut", "timeline-rename=Intro", "timeline-open=Nowhere",
                    "timeline-new", "group-new=Tokyo"};
    o.screenshot = "shot.png";
    Window run(o);
    LineTap tap;
    run.frame();
    // Split at the last colon: "Main:Intro" names no timeline.
    EXPECT_TRUE(tap.has("error: --library-set timeline-rename=Main:Intro:Cut: expects NAME:NEW"));
    EXPECT_TRUE(tap.has("error: --library-set timeline-rename=Intro: expects NAME:NEW"));
    EXPECT_TRUE(tap.holds("error: --library-set timeline-open=Nowhere: no timeline Nowhere"));
    EXPECT_TRUE(tap.has("error: --library-set group-new=Tokyo: not in this build"));
    EXPECT_EQ(run.app->document.timelineList().size(), 2u);
    EXPECT_TRUE(run.app->progress.errorFlag);
}

}  // namespace
