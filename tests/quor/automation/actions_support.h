#pragma once
// A window whose scripted actions run frame by frame on a test clock, with
// the input record as each frame left it for the panels.

#include <memory>
#include <vector>

#include "automation_support.h"
#include "dravkit/ui/ui.h"

namespace automationtest {

using K = quor::ScriptedActionKind;

struct ActionRun {
    apptest::FakeClock clock;
    std::unique_ptr<quor::QuorApp> app;
    dravkit::ui::Ui ui;
    dravkit::ui::Input input;
    std::vector<dravkit::ui::Input> record;  // one per frame, after the actions wrote it
    double frameSeconds = 0.125;

    explicit ActionRun(std::vector<quor::ScriptedAction> actions) {
        quor::QuorOptions options;
        options.actions = std::move(actions);
        app = apptest::makeApp(clock, std::move(options));
        loadThreeTracks(*app);
        app->ui = &ui;
        app->progress.stepsApplied = true;
        app->docwin.ready = true;
    }
    quor::ScriptedActionRun& run() { return app->actionRun; }
    void frame() {
        ui.beginPanel(nullptr, &input, clock.t);
        app->runActions();
        record.push_back(input);
        ui.endPanel();
        input.beginFrame();
        clock.t += frameSeconds;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Frames until the list is done, at most `limit`; answers how many.
    int untilDone(int limit = 100) {
        int n = 0;
        while (!run().done && n < limit) {
            frame();
            ++n;
        }
        return n;
    }
};

}  // namespace automationtest
