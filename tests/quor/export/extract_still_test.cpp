// Extract Still: the PNG of the playhead's frame, and its five-second clip
// placed on a free track, or a new one, as one undo step.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "cq/image/still_writer.h"
#include "quor/app/app_services.h"
#include "tests/quor/export/export_window.h"
#include "tests/quor/export/running_export.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using testing::clipItem;
using testing::ExportWindow;
using testing::track;

// t1 above t2, the destination; the still lands at frame 100 at 29.97 fps.
struct StillWindow : ExportWindow {
    std::string png;
    explicit StillWindow(std::vector<ds::Track> tracks) : ExportWindow(std::move(tracks)) {
        app->document.live.rate = {30000, 1001};
        app->views.destinationTrack = [] { return std::string("t2"); };
        png = dir / "Trip Still 00.00.03.10.png";
        std::ofstream(png) << "png";
    }
    void finish(std::int64_t frame) {
        PendingStill& p = app->exportCommands.still;
        p.pending = true;
        p.path = png;
        p.frame = frame;
        p.trackId = "t2";
        p.origin = "test";
        app->finishExtractStill(true, "");
    }
    std::string layout() const {
        std::string out;
        for (const ds::Track& t : app->document.live.tracks) {
            out += (out.empty() ? "" : " | ") + t.id + ":";
            for (const ds::Item& i : t.items) out += " " + i.name + "@" + std::to_string(i.start) + "+" + std::to_string(i.duration);
        }
        return out;
    }
};

TEST(ExtractStill, TheClipGoesOnAFreeTrackOrANewOne) {
    const std::string still = "Trip Still 00.00.03.10";
    const struct {
        const char* name;
        std::vector<ds::Track> tracks;
        std::string expected;
    } cases[] = {
        {"the destination is free", {track("t1", {}), track("t2", {clipItem("x", 0, 100, "/m/x.mov")})},
         "t1: | t2: x@0+100 " + still + "@100+150"},
        {"the track above", {track("t1", {}), track("t2", {clipItem("x", 240, 10, "/m/x.mov")})},
         "t1: " + still + "@100+150 | t2: x@240+10"},
        {"a new track at the destination's place",
         {track("t1", {clipItem("y", 0, 101, "/m/y.mov")}), track("t2", {clipItem("x", 249, 10, "/m/x.mov")})},
         "t1: y@0+101 | t3: " + still + "@100+150 | t2: x@249+10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StillWindow w(c.tracks);
        const std::string before = w.layout();
        w.finish(100);
        EXPECT_EQ(w.layout(), c.expected);
        EXPECT_EQ(w.app->document.live.media.size(), 1u);
        EXPECT_EQ(w.app->document.lastStepLabel(), "Extract Still");
        EXPECT_EQ(w.app->timeline.selection.size(), 1u);
        ASSERT_TRUE(w.app->document.undo());
        EXPECT_EQ(w.layout(), before);
        EXPECT_TRUE(w.app->document.live.media.empty());
        EXPECT_TRUE(fs::exists(w.png));
    }
}

TEST(ExtractStill, AFileInTheLibraryGetsNoSecondEntry) {
    StillWindow w({track("t1", {}), track("t2", {})});
    w.finish(0);
    w.finish(400);
    EXPECT_EQ(w.app->document.live.media.size(), 1u);
    EXPECT_EQ(w.app->document.undoSteps.size(), 2u);
}

TEST(ExtractStill, RefusalsAndAFailedStill) {
    StillWindow w({track("t1", {}), track("t2", {clipItem("x", 0, 100, "/m/x.mov")})});
    w.app->document.filePath.clear();
    EXPECT_FALSE(w.app->canExtractStill());
    EXPECT_EQ(w.app->extractStill("test"), "Extract Still: no timeline to take a still of");
    w.app->document.filePath = w.dir / "Trip.cquor";
    EXPECT_TRUE(w.app->canExtractStill());
    w.app->exporter = testing::runningExport();
    EXPECT_FALSE(w.app->canExtractStill());
    EXPECT_EQ(w.app->extractStill("test"), "Extract Still: a movie or a still is being written already");
    EXPECT_EQ(w.app->status.kind, 1);
    w.app->exporter.reset();

    const std::string before = w.layout();
    w.app->exportCommands.still = PendingStill{true, w.png, 0, "t2", "test"};
    w.app->finishExtractStill(false, "cancelled");
    EXPECT_EQ(w.app->status.text, "Extract Still failed: cancelled");
    EXPECT_EQ(w.layout(), before);
    EXPECT_FALSE(w.app->exportCommands.still.pending);
}

// The whole road on llvmpipe: the still is written as a 16-bit PNG and placed.
TEST(ExtractStill, WritesTheFrameAsA16BitPngAndPlacesIt) {
    ASSERT_TRUE(cq::gpu::ensureRunning()) << cq::gpu::lastError();
    NVGcontext* vg = cq::gpu::createVgContext();
    ASSERT_NE(vg, nullptr);
    {
        ExportWindow w({track("t1", {}), track("t2", {clipItem("x", 0, 250, "/m/offline.mov")})}, {}, vg);
        w.app->document.live.name = "Cut/01: final";
        w.app->document.live.width = 64;
        w.app->document.live.height = 36;
        const std::string generated = w.dir / "Generated";
        processServices().generatedFolder = [generated] { return generated; };
        w.app->playhead = 137;  // 00:00:05:12
        const std::string first = generated + "/Cut-01. final Still 00.00.05.12.png";
        for (const std::string& expected : {first, generated + "/Cut-01. final Still 00.00.05.12 2.png"}) {
            EXPECT_EQ(w.app->extractStill("test"), "the frame at 00:00:05:12 being written to " + expected);
            EXPECT_TRUE(w.app->progress.extractStillPending);
            ASSERT_TRUE(w.runOut());
            EXPECT_FALSE(w.app->progress.extractStillPending);
            EXPECT_EQ(w.app->status.text.rfind("Extract Still: ", 0), 0u) << w.app->status.text;
            EXPECT_NE(cq::image::describeStill(expected).find("64x36, 16 bits a channel"), std::string::npos)
                << cq::image::describeStill(expected);
        }
        EXPECT_EQ(w.app->document.live.media.size(), 2u);
        processServices().generatedFolder = nullptr;
    }
    cq::gpu::deleteVgContext(vg);
}

}  // namespace
}  // namespace quor
