// The window's background renders in one value, as a table of window states.

#include <gtest/gtest.h>

#include "quor/app/quor_app.h"
#include "quor/export/exporter.h"
#include "tests/quor/app/app_test_support.h"

namespace quor {
namespace {

TEST(BackgroundRenderState, RunningWaitingOrNothingToRender) {
    struct Case {
        const char* what;
        bool dormant, opening, running, mcpPaused, softLimit;
        std::vector<int> transitions;              // the records' states
        std::vector<std::pair<int, int>> composites;  // state, queue job
        int expected;
    };
    const Case cases[] = {
        {"nothing at all", false, false, false, false, false, {}, {}, 2},
        {"a dormant window", true, false, true, false, false, {2}, {{2, -1}}, 2},
        {"a document still opening", false, true, false, false, false, {2}, {}, 2},
        {"a composite render runs", false, false, true, true, true, {2}, {{2, -1}}, 0},
        {"a transition to render", false, false, false, false, false, {2}, {}, 1},
        {"transitions waiting, made or failed", false, false, false, false, false, {1, 4, 5}, {}, 2},
        {"a composite to render", false, false, false, false, false, {}, {{2, -1}}, 1},
        {"a written composite not yet asked", false, false, false, false, false, {}, {{3, -1}}, 1},
        {"a written composite the queue runs", false, false, false, false, false, {}, {{3, 7}}, 2},
        {"MCP paused the renders", false, false, false, true, false, {2}, {{2, -1}}, 2},
        {"the soft memory limit", false, false, false, false, true, {2}, {{3, -1}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        apptest::FakeClock clock;
        auto app = apptest::makeApp(clock);
        app->documentOpened = !c.opening;
        app->memory.dormant = c.dormant;
        app->memory.low = c.softLimit;
        app->services.mcpPausedRenders = [&c] { return c.mcpPaused; };
        int n = 0;
        for (int state : c.transitions) app->transitionRenders["x" + std::to_string(n++)].state = state;
        for (auto [state, queueJob] : c.composites) {
            QuorApp::CompositeJob& job = app->compositeJobs["t1#" + std::to_string(n++)];
            job.state = state;
            job.jobId = queueJob;
        }
        if (c.running) {
            Exporter::Settings settings;
            settings.path = "/nonexistent folder/x.mov";
            settings.sound = 0;
            settings.frameCount = 1;
            app->compositeExport = std::make_unique<Exporter>(nullptr, settings, std::vector<std::vector<Layer>>{},
                                                              nullptr);
        }
        EXPECT_EQ(app->backgroundRenderState(), c.expected);
    }
}

}  // namespace
}  // namespace quor
