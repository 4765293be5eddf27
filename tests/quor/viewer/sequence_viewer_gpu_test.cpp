// The window's sequence viewer on llvmpipe: two stills composited at the
// playhead, the upper at 50 % opacity, read back from the window with the
// frame line around the picture.
#include <gtest/gtest.h>

#include <array>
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

TEST(SequenceViewerGpu, TwoLayersBlendAtHalfOpacityInsideTheFrameLine) {
    ASSERT_TRUE(cq::gpu::ensureRunning()) << cq::gpu::lastError();
    NVGcontext* vg = cq::gpu::createVgContext();
    ASSERT_NE(vg, nullptr);
    movie_test::ScratchFolder folder("seqviewer");
    for (const char* colour : {"red", "blue"})
        ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i color=c=" + std::string(colour) +
                               ":s=320x180 -frames:v 1 '" + folder.path(std::string(colour) + ".png") + "'")
                                  .c_str()),
                  0);
    {
        auto app = std::make_unique<QuorApp>(vg, QuorOptions{}, false);
        app->mediaCache = std::make_shared<MediaCache>(cq::app::mediaCacheServices(vg), [] {});
        app->compositor->useMediaCache(app->mediaCache.get());
        std::shared_ptr<void> worker = cq::app::attachViewerWorker(*app->compositor, vg, {});
        app->document.filePath = folder.path("a.cquor");
        ds::Sequence& s = app->document.live;
        s.width = 320;
        s.height = 180;
        // The first track is the top one.
        s.tracks = {stillTrack("top", folder.path("blue.png"), 0.5), stillTrack("bottom", folder.path("red.png"), 1)};
        app->frame.uiScale = 1;

        cq::gpu::Target* window = cq::gpu::offscreenFrameBuffer(kWidth, kHeight);
        ASSERT_TRUE(viewertest::drawUntil(*app, vg, window, kWidth, kHeight,
                                          [&] { return app->sequenceViewer->newPicture; }))
            << app->sequenceViewer->description;
        viewertest::Pixels px;
        ASSERT_TRUE(viewertest::readWindow(window, kWidth, kHeight, px));
        const auto at = [&](float x, float y) { return px.at(x, y); };
        const dravkit::ui::Rect v = app->sequenceViewer->visible;
        // Inside: half blue over red, however the blend's space rounds.
        const auto middle = at(v.x + v.w / 2, v.y + v.h / 2);
        EXPECT_NEAR(middle[0], middle[2], 30) << middle[0] << "," << middle[1] << "," << middle[2];
        // The frame line just outside the picture's left edge.
        const auto line = at(v.x - 1, v.y + v.h / 2);
        const int want[3] = {44, 48, 55};
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(line[std::size_t(c)], want[c], 8) << "channel " << c;
        EXPECT_NE(app->sequenceViewer->description.find("(opacity 0.50)"), std::string::npos)
            << app->sequenceViewer->description;
        cq::gpu::releaseTarget(window);
        worker.reset();
    }
    cq::gpu::deleteVgContext(vg);
}

}  // namespace
}  // namespace quor
