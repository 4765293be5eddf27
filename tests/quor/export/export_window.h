#pragma once
// A window over a timeline of made-up clips, for the export commands: its
// project lives in a scratch folder, and its update runs the export steps.

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "quor/app/quor_app.h"
#include "quor/export/exporter.h"
#include "tests/quor/app/app_test_support.h"
#include "tests/quor/compositor/layers_fixture.h"
#include "tests/quor/export/export_support.h"

namespace quor::testing {

namespace ds = dravkit::sequence;

// A clip named as its id; a picture clip, or a sound clip without one.
inline ds::Item clipItem(const std::string& id, std::int64_t start, std::int64_t duration, const std::string& path,
                         bool picture = true) {
    ds::Item i = test::clipItem(id, start, duration, path);
    i.name = id;
    i.clip.picture = picture;
    i.clip.sound = !picture;
    return i;
}

inline ds::Track track(const std::string& id, std::vector<ds::Item> items) { return test::trackOf(id, std::move(items)); }

struct ExportWindow {
    apptest::FakeClock clock;
    ScratchFolder dir;
    std::unique_ptr<QuorApp> app;

    explicit ExportWindow(std::vector<ds::Track> tracks, QuorOptions options = {}, NVGcontext* vg = nullptr) {
        app = std::make_unique<QuorApp>(vg, std::move(options), false);
        app->clock = [this] { return clock.t; };
        ds::Sequence s;
        s.name = "Trip";
        s.width = 1920;
        s.height = 1080;
        s.rate = {25, 1};
        s.tracks = std::move(tracks);
        app->document.live = std::move(s);
        app->document.filePath = dir / "Trip.cquor";
    }
    ~ExportWindow() { app.reset(); }  // the export's threads end before the folder goes

    // Runs the export steps until nothing is left to do; false on a time-out.
    bool runOut(double seconds = 60) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            app->updateExport();
            const ExportCommandState& st = app->exportCommands;
            if (!app->exporter && !st.noMusic && st.clipsRun.total == 0 && !st.still.pending) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
};

}  // namespace quor::testing
