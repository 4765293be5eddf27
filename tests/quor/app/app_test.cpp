#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app_test_support.h"
#include "cadrell/render_queue.h"
#include "tests/dravkit/scratch.h"
#include "dravkit/automation.h"
#include "dravkit/host.h"

namespace {

using apptest::FakeClock;
using apptest::makeApp;

quor::QuorOptions hidden() {
    quor::QuorOptions o;
    o.hideWindow = true;
    return o;
}

TEST(AppStart, AutomationFollowsTheProcesssCommandLineInEveryWindow) {
    FakeClock clock;
    // Before app start records the command line, a window judges by its own.
    {
        auto app = makeApp(clock, hidden());
        EXPECT_TRUE(app->automation);
        EXPECT_TRUE(dravkit::isAutomationInstance());
        ASSERT_NE(std::getenv("CADRELL_QUOR_AUTOMATION"), nullptr);
        EXPECT_STREQ(std::getenv("CADRELL_QUOR_AUTOMATION"), "1");
    }
    // A window opened later with default options keeps the run's state.
    quor::setProcessLaunchOptions(hidden());
    {
        auto later = makeApp(clock);
        EXPECT_TRUE(later->automation);
        EXPECT_TRUE(dravkit::isAutomationInstance());
        EXPECT_NE(std::getenv("CADRELL_QUOR_AUTOMATION"), nullptr);
    }
    quor::setProcessLaunchOptions(quor::QuorOptions{});
    {
        auto app = makeApp(clock, hidden());
        EXPECT_FALSE(app->automation);
        EXPECT_FALSE(dravkit::isAutomationInstance());
        EXPECT_EQ(std::getenv("CADRELL_QUOR_AUTOMATION"), nullptr);
    }
}

TEST(AppStart, ADocumentWithoutAFileCountsAsOpenAndAppsAreListedWhileAlive) {
    FakeClock clock;
    quor::QuorOptions withFile;
    withFile.file = "/tmp/some.cquor";
    auto a = makeApp(clock);
    auto b = makeApp(clock, withFile);
    EXPECT_TRUE(a->documentOpened);
    EXPECT_FALSE(b->documentOpened);
    EXPECT_EQ(a->document.live.name, "Untitled Timeline");
    ASSERT_EQ(quor::liveApps().size(), 2u);
    b.reset();
    ASSERT_EQ(quor::liveApps().size(), 1u);
    EXPECT_EQ(quor::liveApps()[0], a.get());
}

TEST(FramePacing, AStatusMessageKeepsFramesComingFor4Point5Seconds) {
    FakeClock clock;
    auto app = makeApp(clock);
    EXPECT_FALSE(app->wantsFrames());
    app->showMessage("exported x.mp4", 0);
    clock.t += 4.4;
    EXPECT_TRUE(app->wantsFrames());
    clock.t += 0.2;
    EXPECT_FALSE(app->wantsFrames());
    EXPECT_DOUBLE_EQ(app->frameInterval(), 0.25);
    app->timeline.animatingBefore = true;  // a timeline picture could not be made yet
    EXPECT_TRUE(app->wantsFrames());
}

TEST(FramePacing, AGenerationPlaceholderDrawnLatelyRedrawsTwelveTimesASecond) {
    FakeClock clock;
    auto app = makeApp(clock);
    bool working = true;
    double drawnAt = clock.t - 0.4;
    app->services.generatorWorking = [&] { return working; };
    app->services.lastGeneratingPlaceholder = [&] { return drawnAt; };
    EXPECT_DOUBLE_EQ(app->frameInterval(), 1.0 / 12.0);
    drawnAt = clock.t - 0.6;
    EXPECT_DOUBLE_EQ(app->frameInterval(), 0.25);
    drawnAt = clock.t;
    working = false;
    EXPECT_DOUBLE_EQ(app->frameInterval(), 0.25);
}

TEST(ScriptedRun, EndsWhenEveryAskedStepIsDoneOrOnAnError) {
    FakeClock clock;
    quor::QuorOptions o;
    o.save = "/tmp/out.cquor";
    o.screenshot = "/tmp/shot.png";
    auto app = makeApp(clock, o);
    quor::ScriptedProgress& p = app->progress;
    EXPECT_FALSE(app->scriptedRunFinished());
    EXPECT_TRUE(app->wantsFrames());
    p.stepListState = 3;
    p.firstFrameChecked = true;
    p.saved = true;
    EXPECT_FALSE(app->scriptedRunFinished());  // the screenshot is not taken yet
    p.pictureTaken = true;
    EXPECT_TRUE(app->scriptedRunFinished());
    EXPECT_FALSE(app->wantsFrames());

    auto failed = makeApp(clock, o);
    failed->progress.errorFlag = true;
    EXPECT_TRUE(failed->scriptedRunFinished());

    auto interactive = makeApp(clock);
    interactive->progress.errorFlag = true;
    EXPECT_FALSE(interactive->scriptedRunFinished());
}

TEST(ScriptedRun, AnExportWaitsForTheInterchangeStepsAndASnapshotRunForItsSnapshot) {
    FakeClock clock;
    quor::QuorOptions o;
    o.exportMovie = "/tmp/m.mp4";
    o.interchange = true;
    auto app = makeApp(clock, o);
    app->progress.stepListState = 3;
    app->progress.firstFrameChecked = true;
    app->progress.exportDone = true;
    EXPECT_FALSE(app->scriptedRunFinished());
    app->progress.interchangeDone = true;
    EXPECT_TRUE(app->scriptedRunFinished());

    quor::QuorOptions snap;
    snap.snapshot.dir = "/tmp/snaps";
    auto run = makeApp(clock, snap);
    run->progress.stepListState = 3;
    EXPECT_FALSE(run->scriptedRunFinished());
    run->progress.snapshotDone = true;
    EXPECT_TRUE(run->scriptedRunFinished());
}

TEST(WindowTitle, NamesTheDocumentAndItsUnsavedChangesOnce) {
    FakeClock clock;
    auto app = makeApp(clock);
    std::vector<std::string> titles;
    dravkit::PlatformHooks hooks;
    hooks.setTitle = [&](const std::string& t) { titles.push_back(t); };
    dravkit::setPlatformHooks(std::move(hooks));
    app->updateTitle();
    app->updateTitle();
    app->document.commitStep("Rename", [](quor::Sequence& s) { s.name = "x"; });
    app->updateTitle();
    dravkit::setPlatformHooks({});
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0], "Untitled");
    EXPECT_EQ(titles[1], "Untitled \xE2\x80\x94 Edited");
}

TEST(RenderHold, TheQueueSlotsReadAndSteerTheProcesssRenderQueue) {
    FakeClock clock;
    quor::QuorOptions options;
    ScratchDir dir;
    options.cacheDir = dir.file("cache");
    auto app = makeApp(clock, options);
    app->services.pauseRenderQueue();
    cadrell::RenderSpec spec;
    spec.source = "/nonexistent/slot test.mov";
    const int id = cadrell::processRenderQueue().submit(spec);
    EXPECT_EQ(cadrell::processRenderQueue().root(), options.cacheDir);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int queued = -1, running = -1;
    app->services.renderQueueCounts(queued, running);
    EXPECT_EQ(queued, 1);
    EXPECT_EQ(running, 0);
    EXPECT_EQ(app->services.runningRenderJobs(), 0);
    bool isRunning = true;
    double progress = -1;
    EXPECT_TRUE(app->services.renderJobState(id, isRunning, progress));
    EXPECT_FALSE(isRunning);
    EXPECT_EQ(progress, 0);
    EXPECT_FALSE(app->services.renderJobState(id + 1000, isRunning, progress));
    app->services.resumeRenderQueue();
    // No renderer is installed here: the job ends, failing.
    for (int i = 0; i < 500 && queued > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        app->services.renderQueueCounts(queued, running);
    }
    EXPECT_EQ(queued, 0);
}

TEST(RenderHold, LogsOnlyWhenTheHoldStartsOrEnds) {
    FakeClock clock;
    auto app = makeApp(clock);
    std::string reason;
    int pauses = 0, resumes = 0;
    app->services.renderWaitReason = [&] { return reason; };
    app->services.pauseRenderQueue = [&] { ++pauses; };
    app->services.resumeRenderQueue = [&] { ++resumes; };
    app->services.runningRenderJobs = [] { return 2; };
    apptest::LogTap tap("render");
    reason = "playback";
    app->update();
    reason = "the export";
    app->update();
    reason = "";
    app->update();
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(resumes, 1);
    const auto lines = tap.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "the background renders held (playback) (2 running: stopped after its frame, it goes on from there after)");
    EXPECT_EQ(lines[1], "the background renders go on (the export: over)");
}

}  // namespace

namespace {

TEST(ScriptedRun, EndOfRunLines) {
    apptest::FakeClock clock;
    auto app = makeApp(clock);
    app->framesChecked = 3;
    app->drawStats.add(12.34, false);
    app->drawStats.add(2, true);
    app->drawStats.add(4, true);
    app->services.scopePalettesText = [] { return std::string("parade"); };
    app->services.trackMetersSummary = [] { return std::string("V1 -6.0 dBFS"); };
    app->progress.errorFlag = true;
    apptest::LogTap exitTap("exit");
    app->logEndOfRun();
    const auto lines = exitTap.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("stopped after an error; 3 frames drawn (draw() CPU first 12.3 ms, mean 3.00 ms, max "
                             "4.00 ms); resident ",
                             0),
              0u);
    EXPECT_NE(lines[0].find("; Untitled; viewer: 0 frames drawn, 0 pictures made; timeline: 0 graded thumbnails kept (0.0 MB of 24), 0 made (0.00 ms "
                            "each, the UI thread's), 0 let go; text, Motion Graphics and AI Prompt clips' pictures "
                            "among them: 0 kept, 0 drawn (0.00 ms each); stabilization: ; scope: parade"),
              std::string::npos);
}

}  // namespace
