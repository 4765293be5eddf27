#include <gtest/gtest.h>

#include "app_test_support.h"
#include "tests/quor/export/running_export.h"

namespace {

using quor::CompositeInfo;
using quor::RenderJobRow;
using quor::TransitionInfo;
using quor::WorkCount;
using quor::WorkRow;

RenderJobRow job(int id, int kind, bool running, double progress, const std::string& label,
                 const std::string& detail = "") {
    return {id, kind, running, progress, label, detail};
}

TEST(BackgroundWork, RowsFromQueueJobsCompositesTransitionsAndGenerations) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    app->services.composites = [] {
        std::vector<CompositeInfo> list(3);
        list[0] = {"V1", "Composite", -1, true, 0, 3, 7, 0.3, false};      // its job runs
        list[1] = {"Master", "Composite", 50, false, -1, 1, -1, 0, false};  // one frame, not in process: left out
        list[2] = {"V2", "Composite", -1, true, 200, 2, -1, 0, false};      // a span waiting
        return list;
    };
    app->services.transitions = [] {
        return std::vector<TransitionInfo>{{"Cross Dissolve", 500, 1, 0}, {"Dip", 120, 2, 0}, {"Wipe", 10, 3, 0.4}};
    };
    app->services.generationJobs = [] {
        return std::vector<quor::GenerationInfo>{{"a prompt", false, false, 0.25}, {"done one", true, false, 1}};
    };
    const std::vector<RenderJobRow> jobs = {
        job(7, 0, true, 0.2, "composite job"),
        job(8, 0, true, 0.5, "clip.mov (stabilized)"),
        job(9, 1, false, 0, "shaky.mov"),
        job(10, 0, false, 0, "graded.mov", "Colour"),
        job(11, 2, false, 0, "proxy"),
        job(12, 2, true, 0.1, "proxy"),
    };
    const quor::BackgroundWork work = app->backgroundWork(jobs);
    const std::vector<WorkRow> expected = {
        {"V1's composite", "Composite", 0.6, true, true},
        {"clip.mov", "Effects", 0.5, true, true},
        {"the Wipe at 00:00:00:10", "Transition", 0.4, true, true},
        {"a prompt", "Generate", 0.25, true, true},
        {"shaky.mov", "Stabilization", -1, false, true},
        {"graded.mov", "Colour", -1, false, true},
        {"V2's composite", "Composite", -1, false, true},
        {"the Dip at 00:00:04:20", "Transition", -1, false, true},
        {"the Cross Dissolve at 00:00:20:00", "Transition", -1, false, true},
    };
    ASSERT_EQ(work.rows.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(work.rows[i].name, expected[i].name) << i;
        EXPECT_EQ(work.rows[i].kind, expected[i].kind) << i;
        EXPECT_NEAR(work.rows[i].progress, expected[i].progress, 1e-9) << i;
        EXPECT_EQ(work.rows[i].running, expected[i].running) << i;
    }
    EXPECT_EQ(work.counts, (std::vector<WorkCount>{{"proxies", 2}}));
    EXPECT_EQ(work.pausedBy, "");
}

TEST(BackgroundWork, CountsAndWhatHoldsTheRenders) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    bool byApp = true, mcp = false;
    app->services.renderQueuePausedByApp = [&] { return byApp; };
    app->services.mcpPausedRenders = [&] { return mcp; };
    app->exporter = quor::testing::runningExport();
    app->services.pendingThumbnails = [] { return std::int64_t(5); };
    app->services.soundStorePendingBlocks = [] { return std::int64_t(0); };
    app->services.sourceSoundDecoding = [] { return true; };
    app->services.titlePostersPending = [] { return true; };
    EXPECT_EQ(app->backgroundWork({}).pausedBy, "the export");
    mcp = true;
    EXPECT_EQ(app->backgroundWork({}).pausedBy, "MCP's renders pause");
    mcp = false;
    app->exporter.reset();
    EXPECT_EQ(app->backgroundWork({}).pausedBy, "playback");
    byApp = false;
    EXPECT_EQ(app->backgroundWork({}).pausedBy, "");
    app->memory.low = true;
    EXPECT_EQ(app->backgroundWork({}).pausedBy, "the memory budget");
    EXPECT_EQ(app->backgroundWork({}).counts,
              (std::vector<WorkCount>{{"thumbnails", 5}, {"audio decode", -1}, {"posters", -1}}));
}

TEST(StatusLine, LogsWhenWorkStartsAndIdleOnceWhenItEnds) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    int queued = 0, running = 0;
    int listed = 0;
    app->services.hasCadrellItems = [] { return true; };
    app->services.renderQueueCounts = [&](int& q, int& r) { q = queued, r = running; };
    app->services.renderJobs = [&] {
        ++listed;
        return std::vector<RenderJobRow>{job(1, 0, true, 0.1, "a.mov")};
    };
    app->services.renderJobState = [](int, bool& r, double& p) { return r = true, p = 0.7, true; };
    app->services.workTexts = [](const quor::BackgroundWork& w) {
        quor::AppServices::WorkTexts t;
        if (!w.rows.empty()) t.render = "Rendering " + w.rows[0].name, t.renderKey = "r:" + w.rows[0].name;
        return t;
    };
    apptest::LogTap tap("status");
    app->updateStatus();  // no work: nothing logged
    running = 1;
    clock.t += 0.1;
    app->updateStatus();  // too soon
    EXPECT_EQ(listed, 0);
    clock.t += 0.2;
    app->updateStatus();
    EXPECT_EQ(listed, 1);
    clock.t += 0.3;
    app->updateStatus();  // same counts: only the running row's progress is refreshed
    EXPECT_EQ(listed, 1);
    EXPECT_DOUBLE_EQ(app->statusLine.jobs[0].progress, 0.7);
    EXPECT_EQ(app->statusLine.renderText, "Rendering a.mov");
    running = 0;
    clock.t += 0.3;
    app->updateStatus();
    clock.t += 0.3;
    app->updateStatus();
    EXPECT_EQ(tap.lines(), (std::vector<std::string>{"render: Rendering a.mov", "render: idle"}));
}

TEST(StatusLine, ARunningRendersProgressAloneLogsNothing) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    ASSERT_TRUE(app->services.workTexts);  // the window's own texts
    double progress = 0.1;
    app->services.hasCadrellItems = [] { return true; };
    app->services.renderQueueCounts = [](int& q, int& r) { q = 0, r = 1; };
    app->services.renderJobs = [] { return std::vector<RenderJobRow>{job(1, 0, true, 0.1, "a.mov")}; };
    app->services.renderJobState = [&](int, bool& r, double& p) { return r = true, p = progress, true; };
    apptest::LogTap tap("status");
    app->updateStatus();
    progress = 0.6;
    clock.t += 0.3;
    app->updateStatus();
    EXPECT_EQ(app->statusLine.renderText, "Rendering a.mov \xC2\xB7 Effects 60%");
    EXPECT_EQ(tap.lines(), (std::vector<std::string>{"render: Rendering a.mov \xC2\xB7 Effects 10%"}));
}

TEST(StatusLine, PlacementAndHint) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock);
    const auto width = [](const std::string& s) { return float(s.size()) * 6.0f; };
    EXPECT_EQ(app->placeStatus(0, 500, 1000, 22, 12, 800, width), 776);  // no texts
    app->statusLine.renderText = "Rendering x";  // 66 pt
    app->statusLine.hintText = "Next: y";
    EXPECT_EQ(app->placeStatus(0, 500, 1000, 22, 12, 190, width), 166);  // under 40 pt of room
    EXPECT_EQ(app->statusHint(170, 505), "");

    const float freeEdge = app->placeStatus(0, 500, 1000, 22, 12, 800, width);
    EXPECT_FLOAT_EQ(app->statusLine.rectX, 467);
    EXPECT_FLOAT_EQ(freeEdge, 443);
    apptest::LogTap tap("status");
    EXPECT_EQ(app->statusHint(470, 510), "Next: y");
    EXPECT_EQ(app->statusHint(471, 510), "Next: y");
    EXPECT_EQ(app->statusHint(533, 510), "");  // the right edge is outside
    EXPECT_EQ(tap.lines(), (std::vector<std::string>{"hint: Next: y"}));

    app->statusLine.backgroundText = "2 proxies";
    app->placeStatus(0, 500, 1000, 22, 12, 800, width);
    EXPECT_FLOAT_EQ(app->statusLine.rectW, 66 + 6 * 13);  // " · " counts as 4 bytes here
}

}  // namespace
