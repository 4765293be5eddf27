// The window's sequence viewer on llvmpipe: stills composited at the
// playhead, alone and the upper at 50 % opacity, read back from the window
// with the frame line around the picture.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "compat/nanovg/nanovg.h"
#include "cq/app/media_cache_services.h"
#include "cq/app/viewer_worker.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "quor/app/quor_app.h"
#include "quor/compositor/compositor.h"
#include "quor/library/media_cache.h"
#include "quor/viewer/sequence_viewer.h"
#include "tests/cq/media/movie_files.h"
#include "tests/quor/app/app_test_support.h"
#include "tests/quor/viewer/viewer_window.h"

namespace quor {
namespace {

namespace ds = dravkit::sequence;

constexpr int kWidth = 400, kHeight = 300;

ds::Track stillTrack(const std::string& id, const std::string& path, double opacity) {
    ds::Item item;
    item.id = id + "c";
    item.start = 0;
    item.duration = 100;
    item.clip.source.path = path;
    item.clip.opacity = opacity;
    ds::Track t;
    t.id = id;
    t.items.push_back(item);
    return t;
}

// A window's app on the GPU with its media cache and decode worker, its
// document saved in `folder`, a 320x180 sequence and an offscreen window.
struct GpuWindow {
    std::unique_ptr<QuorApp> app;
    std::shared_ptr<void> worker;
    cq::gpu::Target* window = nullptr;
    GpuWindow(NVGcontext* vg, const movie_test::ScratchFolder& folder) {
        app = std::make_unique<QuorApp>(vg, QuorOptions{}, false);
        app->mediaCache = std::make_shared<MediaCache>(cq::app::mediaCacheServices(vg), [] {});
        app->compositor->useMediaCache(app->mediaCache.get());
        worker = cq::app::attachViewerWorker(*app->compositor, vg, {});
        app->document.filePath = folder.path("a.cquor");
        app->document.live.width = 320;
        app->document.live.height = 180;
        app->frame.uiScale = 1;
        window = cq::gpu::offscreenFrameBuffer(kWidth, kHeight);
    }
    ~GpuWindow() {
        cq::gpu::releaseTarget(window);
        worker.reset();
        app.reset();
    }
    bool drawUntil(NVGcontext* vg, const std::function<bool()>& done) {
        return viewertest::drawUntil(*app, vg, window, kWidth, kHeight, done);
    }
};

// The middle of the viewer's picture with the tracks given (the first on
// top), the window read back; the frame line's colour just left of it.
struct Drawn {
    std::array<int, 3> middle{}, line{};
    std::string description;
};
Drawn drawTracks(NVGcontext* vg, const movie_test::ScratchFolder& folder,
                 const std::vector<std::pair<const char*, double>>& stills, const std::string& workingSpace) {
    Drawn out;
    GpuWindow w(vg, folder);
    QuorApp& app = *w.app;
    ds::Sequence& s = app.document.live;
    s.workingSpace = workingSpace;
    for (const auto& [colour, opacity] : stills)
        s.tracks.push_back(stillTrack(colour, folder.path(std::string(colour) + ".png"), opacity));
    const bool drawn = w.drawUntil(vg, [&] { return app.sequenceViewer->newPicture; });
    out.description = app.sequenceViewer->description;
    viewertest::Pixels px;
    if (drawn && viewertest::readWindow(w.window, kWidth, kHeight, px)) {
        const dravkit::ui::Rect v = app.sequenceViewer->visible;
        out.middle = px.at(v.x + v.w / 2, v.y + v.h / 2);
        out.line = px.at(v.x - 1, v.y + v.h / 2);
    }
    return out;
}

std::string rgb(const std::array<int, 3>& c) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

// Without colour management a half-transparent layer mixes with the one
// below in the display's values, as ffmpeg's overlay does: half pure blue
// over pure red is (128, 0, 128), and the opacity counts once. A colour-
// managed timeline mixes in its working space's codes: in the wide-gamut
// log space that new documents take, the same mix reads about
// (176, 88, 154), lighter and with green, as the log codes' mix is.
TEST(SequenceViewerGpu, StillsKeepTheirColoursAndHalfOpacityMixesInTheWorkingSpace) {
    ASSERT_TRUE(cq::gpu::ensureRunning()) << cq::gpu::lastError();
    NVGcontext* vg = cq::gpu::createVgContext();
    ASSERT_NE(vg, nullptr);
    movie_test::ScratchFolder folder("seqviewer");
    for (const char* colour : {"red", "blue"})
        ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i color=c=" + std::string(colour) +
                               ":s=320x180 -frames:v 1 '" + folder.path(std::string(colour) + ".png") + "'")
                                  .c_str()),
                  0);
    struct Case {
        const char* workingSpace;
        std::vector<std::pair<const char*, double>> stills;
        std::array<int, 3> want;
        int within;
    } cases[] = {
        {"", {{"red", 1}}, {255, 0, 0}, 3},
        {"", {{"blue", 0.5}, {"red", 1}}, {128, 0, 128}, 3},
        {"", {{"red", 0.5}}, {128, 0, 0}, 3},  // over the viewer's black
        {"dwg", {{"blue", 1}}, {0, 0, 255}, 4},
        {"dwg", {{"blue", 0.5}, {"red", 1}}, {176, 88, 154}, 8},
    };
    for (const Case& c : cases) {
        const Drawn d = drawTracks(vg, folder, c.stills, c.workingSpace);
        SCOPED_TRACE(std::string(c.workingSpace) + ": " + d.description);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(d.middle[std::size_t(k)], c.want[std::size_t(k)], c.within) << rgb(d.middle);
    }
    // The frame line just outside the picture's left edge, and the description.
    const Drawn d = drawTracks(vg, folder, {{"blue", 0.5}, {"red", 1}}, "dwg");
    const int line[3] = {44, 48, 55};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(d.line[std::size_t(k)], line[k], 8) << "channel " << k;
    EXPECT_NE(d.description.find("(opacity 0.50)"), std::string::npos) << d.description;
    cq::gpu::deleteVgContext(vg);
}

// A play asked for waits until the viewer has drawn the playhead's frame
// from its movie's reader: the first frames do not count as dropped.
TEST(SequenceViewerGpu, APendingPlayWaitsForTheViewersFirstFrame) {
    ASSERT_TRUE(cq::gpu::ensureRunning()) << cq::gpu::lastError();
    NVGcontext* vg = cq::gpu::createVgContext();
    ASSERT_NE(vg, nullptr);
    movie_test::ScratchFolder folder("seqviewer-play");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x180:rate=25 -t 2 -pix_fmt "
                           "yuv420p -c:v libx264 '" + folder.path("movie.mp4") + "'")
                              .c_str()),
              0);
    {
        GpuWindow w(vg, folder);
        QuorApp& app = *w.app;
        app.document.live.rate = {25, 1};
        app.document.live.tracks = {stillTrack("v", folder.path("movie.mp4"), 1)};
        // Stopped, the frame's still comes first.
        ASSERT_TRUE(w.drawUntil(vg, [&] { return app.sequenceViewer->newPicture; }));
        EXPECT_FALSE(app.services.frameReadyAt(0)) << "ready before it was drawn playing";
        app.playSequence(1, "test");
        apptest::LogTap tap("play");
        EXPECT_TRUE(w.drawUntil(vg, [&] { return !app.play.pending; }));
        EXPECT_TRUE(app.services.frameReadyAt(app.playhead));
        // Started on the reader's picture, not on the wait's end (0.7 s, far
        // more than a small movie's first frame takes).
        const std::vector<std::string> lines = tap.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].find("not all decoded"), std::string::npos) << lines[0];
        app.stopSequence("test");

        // An offline clip decodes nothing: the play does not wait for it.
        app.document.live.tracks = {stillTrack("v", folder.path("gone.mp4"), 1)};
        app.compositor->offlineMedia.insert(folder.path("gone.mp4"));
        app.playhead = 0;
        ASSERT_TRUE(w.drawUntil(vg, [&] { return !app.sequenceViewer->description.empty(); }));
        app.playSequence(1, "test");
        EXPECT_TRUE(w.drawUntil(vg, [&] { return !app.play.pending; }));
        const std::vector<std::string> offline = tap.lines();
        ASSERT_GE(offline.size(), 3u);
        EXPECT_EQ(offline.back().find("not all decoded"), std::string::npos) << offline.back();
        app.stopSequence("test");
    }
    cq::gpu::deleteVgContext(vg);
}

}  // namespace
}  // namespace quor
