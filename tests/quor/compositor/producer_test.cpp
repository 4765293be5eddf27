// The frame producer: how much of a frame is made at what size, and the
// viewer's picture of a generated clip read back from its target against
// ffmpeg's own decode of the same frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "compat/nanovg/nanovg.h"
#include "cq/app/viewer_decode_services.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "cq/gpu/viewer_pass.h"
#include "dravkit/log.h"
#include "layers_fixture.h"
#include "picture_fakes.h"
#include "quor/compositor/outputs.h"
#include "quor/viewer/viewer_decode.h"
#include "tests/cq/media/movie_files.h"

namespace quor::test {
namespace {

TEST(PlanView, MakesOnlyWhatTheViewerShows) {
    const FrameRect frame{10, 20, 1000, 500};
    struct Case {
        const char* what;
        FrameRect view;
        float ppp;
        bool lookMoves;
        std::int32_t outputWidth, sequenceWidth;
        std::int32_t width, height;
        bool alone, whole, mips;
        const char* text;
    };
    const Case cases[] = {
        {"no view", {}, 2, false, 0, 1920, 2000, 1000, false, false, false, ""},
        {"a view within half a point of the frame", {10.4f, 20.4f, 999.6f, 499.6f}, 1, false, 0, 0, 1000, 500,
         false, false, false, ""},
        {"a zoomed view", {100, 100, 250, 125}, 2, false, 0, 0, 500, 250, true, false, false,
         "its view 250x125 pt of a frame 1000x500 pt made alone, 500x250 px"},
        {"a zoomed view with a moving look", {100, 100, 250, 125}, 2, true, 0, 0, 1000, 500, false, true, false,
         "its view 250x125 pt of a frame 1000x500 pt shown from the whole frame made 1000x500 px (an output's own "
         "look: at most twice the viewer's pixels)"},
        {"a moving look but a large view", {100, 100, 900, 450}, 1, true, 0, 0, 1000, 500, false, true, false,
         nullptr},
        {"an output copy wider than the viewer", {}, 1, false, 3840, 1920, 1920, 960, false, false, true, ""},
        {"an output copy narrower", {}, 1, false, 640, 1920, 1000, 500, false, false, false, ""},
        {"no output copy with a view", {100, 100, 250, 125}, 1, false, 3840, 1920, 250, 125, true, false, false,
         nullptr},
    };
    for (const Case& c : cases) {
        const ViewPlan p = planView(frame, c.view, c.ppp, c.lookMoves, c.outputWidth, c.sequenceWidth);
        EXPECT_EQ(p.width, c.width) << c.what;
        EXPECT_EQ(p.height, c.height) << c.what;
        EXPECT_EQ(p.viewAlone, c.alone) << c.what;
        EXPECT_EQ(p.wholeForLook, c.whole) << c.what;
        EXPECT_EQ(p.mips, c.mips) << c.what;
        if (c.text) EXPECT_EQ(p.viewText, c.text) << c.what;
    }
}

TEST(NestFrameRect, IsTheNestsPictureSizeInTheFrame) {
    auto nest = std::make_shared<NestLook>();
    nest->width = 1920;
    nest->height = 1080;
    nest->scale = 0.5;
    nest->offsetX = 30;  // offsets do not move it
    const FrameRect r = nest->frameRect({5, 6, 1280, 720}, 1280);
    EXPECT_FLOAT_EQ(r.x, 5);
    EXPECT_FLOAT_EQ(r.y, 6);
    EXPECT_FLOAT_EQ(r.w, 640);
    EXPECT_FLOAT_EQ(r.h, 360);
    // Inside another nest, the inner one is sized in its parent's picture.
    auto inner = std::make_shared<NestLook>(*nest);
    inner->parent = nest;
    const FrameRect i = inner->frameRect({0, 0, 1280, 720}, 1280);
    EXPECT_FLOAT_EQ(i.w, 320);
    EXPECT_FLOAT_EQ(i.h, 180);
}

class ProducerGpu : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (cq::gpu::ensureRunning()) vg = cq::gpu::createVgContext();
        folder = new movie_test::ScratchFolder("producer");
        made = std::system(("ffmpeg -v error -y -f lavfi -i gradients=size=320x180:rate=25:speed=0.05 -t 1 -c:v libx264 "
                            "-pix_fmt yuv420p -g 25 -colorspace bt709 -color_primaries bt709 -color_trc bt709 '" + folder->path("clip.mp4") + "'").c_str()) == 0 &&
               std::system(("ffmpeg -v error -y -i '" + folder->path("clip.mp4") +
                            "' -vf 'select=eq(n\\,10),scale=in_color_matrix=bt709' -frames:v 1 -f rawvideo -pix_fmt rgba '" +
                            folder->path("frame10.rgba") + "'").c_str()) == 0;
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
        cq::gpu::deleteVgContext(vg);
        vg = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(vg, nullptr) << cq::gpu::lastError();
        ASSERT_TRUE(made) << "the test clip could not be made";
        worker = std::make_unique<VideoWindowWorker>(cq::app::viewerDecodeServices(vg), std::function<void()>{});
        useViewerWorker(compositor.pictures, worker.get());
        compositor.useGpu(vg);
    }
    void TearDown() override {
        useViewerWorker(compositor.pictures, nullptr);
        worker.reset();
        cq::gpu::submitFrame();
    }
    Layer clip() const {
        Layer l;
        l.key = l.label = "clip";
        l.trackKey = "T1";
        l.mediaPath = l.openPath = folder->path("clip.mp4");
        l.width = 320;
        l.height = 180;
        l.cover = false;
        l.frameDuration = 0.04;
        l.frameRef = FrameRef{0, 10, 25, 0, 0};
        l.firstFrameRef = FrameRef{0, 0, 25, 0, 0};
        l.mediaTime = 0.40005;
        return l;
    }
    // Produces the frame once per UI frame until it is complete.
    bool produceUntilComplete(const std::vector<Layer>& layers, const FrameRect& frame) {
        for (int i = 0; i < 2000; ++i) {
            compositor.beginFrame();
            nvgBeginFrame(vg, 640, 360, 1);
            const bool complete = compositor.producePicture(layers, frame, 320, 1, false);
            nvgCancelFrame(vg);
            cq::gpu::submitFrame();
            if (complete) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    static inline NVGcontext* vg = nullptr;
    static inline movie_test::ScratchFolder* folder = nullptr;
    static inline bool made = false;
    Compositor compositor;
    std::unique_ptr<VideoWindowWorker> worker;
};

TEST_F(ProducerGpu, TheViewersFrameEqualsFfmpegsDecode) {
    const std::vector<Layer> layers{clip()};
    ASSERT_TRUE(produceUntilComplete(layers, {0, 0, 320, 180}));
    std::vector<std::uint8_t> px;
    std::int32_t w = 0, h = 0;
    ASSERT_TRUE(compositor.gpu()->readViewerPixels(false, px, w, h));
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 180);
    const std::string want = movie_test::readFile(folder->path("frame10.rgba"));
    ASSERT_EQ(want.size(), px.size());
    double total = 0;
    int far = 0;
    for (std::size_t i = 0; i < px.size(); ++i) {
        if (i % 4 == 3) {
            EXPECT_EQ(px[i], 255) << "opaque at " << i / 4;
            continue;
        }
        const int d = std::abs(int(px[i]) - int(std::uint8_t(want[i])));
        total += d;
        if (d > 12) ++far;
    }
    EXPECT_LT(total / (px.size() * 3 / 4), 2.5);
    EXPECT_LT(far, int(px.size() / 400)) << "more than a quarter percent of samples differ by more than 12";
    EXPECT_EQ(compositor.mainTarget, compositor.gpu()->mainTarget);
    EXPECT_FALSE(compositor.frameExact) << "stopped, the frame is never exact";
}

TEST_F(ProducerGpu, AZoomedViewMakesOnlyTheViewAndAMovingLookAtMostTwice) {
    const std::vector<Layer> layers{clip()};
    struct Case {
        const char* what;
        bool moving;
        std::int32_t width, height;
    };
    for (const Case& c : {Case{"made alone", false, 200, 100}, Case{"shown from the whole frame", true, 400, 225}}) {
        auto look = std::make_shared<BusLook>();
        look->scale = c.moving ? 1.5 : 1;
        compositor.masterLookNow = c.moving ? look : nullptr;
        compositor.viewRect = {100, 100, 200, 100};
        nvgBeginFrame(vg, 640, 360, 1);
        compositor.producePicture(layers, {0, 0, 1600, 900}, 320, 1, false);
        nvgCancelFrame(vg);
        cq::gpu::submitFrame();
        ASSERT_GE(compositor.mainTarget, 0) << c.what;
        const auto& target = compositor.gpu()->viewerPass->targets[std::size_t(compositor.mainTarget)];
        EXPECT_EQ(target.width, c.width) << c.what;
        EXPECT_EQ(target.height, c.height) << c.what;
        EXPECT_NE(compositor.viewText.find(c.what), std::string::npos) << compositor.viewText;
        EXPECT_EQ(compositor.viewRect.w, 0) << "the view is asked for once";
        compositor.beginFrame();
    }
}

TEST_F(ProducerGpu, CopiesForOtherWindowsAndTheScopes) {
    Layer grey;
    grey.key = "grey";
    grey.solid = true;
    grey.solidColour[0] = grey.solidColour[1] = grey.solidColour[2] = 0.5f;
    const std::vector<Layer> layers{grey};
    struct Case {
        const char* what;
        bool hdr, copyHdr;
        std::int32_t copyWidth;
        std::int32_t mainWidth;  // the viewer's own target
        bool mainHalf, mainMips, throughHdr;
        std::int32_t copyWide, copyKind;  // the copy in slot 1: width, 1 standard / 2 half float
    };
    const Case cases[] = {
        {"a copy wider than the viewer: the viewer's picture made at its width", false, false, 640, 640, false, true,
         false, 640, 1},
        {"a copy narrower: the viewer's own picture", false, false, 160, 320, false, false, false, 320, 1},
        {"HDR with a standard-range copy: a separate 8-bit target", true, false, 320, 320, true, false, true, 320, 1},
        {"HDR with an HDR copy: the viewer's own picture", true, true, 320, 320, true, false, true, 320, 2},
    };
    for (const Case& c : cases) {
        compositor.hdrOutput = c.hdr;
        compositor.outputCopyWanted = true;
        compositor.outputCopyHdr = c.copyHdr;
        compositor.outputCopyWidth = c.copyWidth;
        compositor.beginFrame();
        nvgBeginFrame(vg, 640, 360, 1);
        EXPECT_TRUE(compositor.producePicture(layers, {0, 0, 320, 180}, 1920, 1, false)) << c.what;
        nvgCancelFrame(vg);
        cq::gpu::submitFrame();
        CompositorOutputs& out = *compositor.gpu();
        ASSERT_GE(compositor.mainTarget, 0) << c.what;
        const auto& main = out.viewerPass->targets[std::size_t(compositor.mainTarget)];
        EXPECT_EQ(main.width, c.mainWidth) << c.what;
        EXPECT_EQ(main.halfFloat, c.mainHalf) << c.what;
        EXPECT_EQ(main.mips, c.mainMips) << c.what;
        EXPECT_EQ(out.shownThroughHdr, c.throughHdr) << c.what;
        OutputPicture copy;
        EXPECT_TRUE(out.outputCopyReady) << c.what;
        ASSERT_TRUE(out.outputCopyPicture(copy)) << c.what;
        EXPECT_EQ(copy.width, c.copyWide) << c.what;
        EXPECT_EQ(copy.kind, c.copyKind) << c.what;
    }
    compositor.hdrOutput = compositor.outputCopyWanted = false;

    // The scopes get one copy per request, no wider than they take.
    compositor.gpu()->setScopes(1, 100, true, 0, 0);
    for (int frame = 0; frame < 2; ++frame) {
        compositor.beginFrame();
        nvgBeginFrame(vg, 640, 360, 1);
        compositor.producePicture(layers, {0, 0, 320, 180}, 1920, 1, false);
        nvgCancelFrame(vg);
        cq::gpu::submitFrame();
    }
    CompositorOutputs& out = *compositor.gpu();
    EXPECT_EQ(out.scopesCopies, 1);
    EXPECT_FALSE(out.scopesWanted);
}

TEST_F(ProducerGpu, ATruncatedClipPlaysItsGoodFramesThenHoldsOrSaysSoOnce) {
    // The first half of the bytes of a file with its index in front, and of
    // one in fragments.
    std::vector<std::string> cuts;
    for (const char* flags : {"+faststart", "frag_keyframe+empty_moov"}) {
        // A key frame every five: half the bytes hold about half the frames.
        const std::string remuxed = folder->path(std::string("remuxed") + flags + ".mp4");
        ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x180:rate=25 -t 1 -c:v libx264 "
                               "-pix_fmt yuv420p -g 5 -movflags " + std::string(flags) + " '" + remuxed + "'").c_str()),
                  0);
        const std::string bytes = movie_test::readFile(remuxed);
        cuts.push_back(folder->path(std::string("cut") + flags + ".mp4"));
        movie_test::writeFile(cuts.back(), bytes.substr(0, bytes.size() / 2));
    }
    for (const std::string& path : cuts) {
        KnownMedia media;
        media.video(path, 1, 25, 1, 320, 180);
        CompositorServices services = media.services();
        services.makeEngine = frameEngineOn(vg);
        Compositor player(services);
        player.useGpu(vg);
        useViewerWorker(player.pictures, worker.get());
        ds::Sequence timeline = timelineOf({trackOf("t1", {clipItem("cut", 0, 25, path)})});
        timeline.width = 320;
        timeline.height = 180;
        timeline.rate.num = 25;
        timeline.rate.den = 1;
        CadrellItems items;
        const auto since = dravkit::logCount();
        for (int frame = 0; frame < 25; ++frame) {
            player.beginFrame();
            player.syncEngine(timeline, "", items, frame / 25.0, true, 320);
            const auto layers = player.compositeFrame(timeline, "", items, frame, true, false, true);
            nvgBeginFrame(vg, 640, 360, 1);
            player.producePicture(layers, {0, 0, 320, 180}, 320, 1, true);
            nvgCancelFrame(vg);
            cq::gpu::submitFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        player.syncEngine(timeline, "", items, 1.0, false, 320);
        EXPECT_GT(player.picturesFromEngine, 0) << path;
        EXPECT_LE(logLinesWith(since, "no picture at"), 1u) << path;
        useViewerWorker(player.pictures, nullptr);
    }
}

// A frame too large for a target: the runner draws straight into the
// window, the viewer pass's line is logged once for that size, and again
// only for another size.
TEST_F(ProducerGpu, AFrameTooLargeForATargetIsSaidOncePerSize) {
    std::vector<std::string> lines;
    dravkit::setLogListener([&lines](const char* tag, const std::string& text, bool) {
        if (std::string(tag) == "error" && text.rfind("viewer pass: ", 0) == 0) lines.push_back(text);
    });
    const std::vector<Layer> layers{clip()};
    for (const float width : {20000.0f, 20000.0f, 0.0f, 24000.0f}) {
        compositor.beginFrame();
        nvgBeginFrame(vg, 640, 360, 1);
        compositor.producePicture(layers, {0, 0, width, 100}, 320, 1, false);
        nvgCancelFrame(vg);
        cq::gpu::submitFrame();
        EXPECT_EQ(compositor.mainTarget, -1) << width;
    }
    dravkit::setLogListener(nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "viewer pass: a 20000x100 target cannot be made: the viewer draws with nanovg",
                         "viewer pass: a 24000x100 target cannot be made: the viewer draws with nanovg"}));
}

TEST_F(ProducerGpu, AnEmptyFrameMakesNoTargetButVisitsTheLayers) {
    const std::vector<Layer> layers{clip()};
    nvgBeginFrame(vg, 640, 360, 1);
    const bool complete = compositor.producePicture(layers, {0, 0, 0, 0}, 320, 1, false);
    nvgCancelFrame(vg);
    EXPECT_EQ(compositor.mainTarget, -1);
    EXPECT_FALSE(complete);
    EXPECT_EQ(compositor.noPictureStopped, 1);
}

}  // namespace
}  // namespace quor::test

namespace quor::test {
namespace {

struct SourceAsks {
    std::vector<std::string> asked;
    std::optional<PictureImage> exact, largest, nearest;
    bool failed = false;
    void fill(PictureSources& p) {
        p.request = [this](const std::string&, std::int64_t, std::int32_t, std::int32_t size, bool) {
            asked.push_back("request " + std::to_string(size));
            return exact;
        };
        p.failed = [this](const std::string&, std::int64_t, std::int32_t, std::int32_t, bool) { return failed; };
        p.largest = [this](const std::string&, std::int64_t, std::int32_t, bool) { return largest; };
        p.nearest = [this](const std::string&, std::int64_t, std::int32_t, bool, double&, std::int64_t&) {
            asked.push_back("nearest");
            return nearest;
        };
    }
};

TEST(SourcePicture, TellsWhetherABetterPictureWillCome) {
    const PictureImage some{5, 64, 36};
    struct Case {
        const char* what;
        std::int32_t width, height, scale;
        std::optional<PictureImage> exact, largest;
        bool failed;
        bool result;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"decoded at the size shown", 1920, 1080, 25, some, {}, false, true, {"request 640"}},
        {"a smaller one stands in", 1920, 1080, 25, {}, some, false, false, {"request 640"}},
        {"the decode failed", 1920, 1080, 25, {}, {}, true, true, {"request 640"}},
        {"nothing yet", 1920, 1080, 25, {}, {}, false, false, {"request 640", "nearest"}},
        {"no size: the pool's picture", 0, 0, 25, {}, {}, false, false, {}},
        {"a still is never searched for a nearest frame", 300, 200, 0, {}, {}, false, false, {"request 300"}},
    };
    for (const Case& c : cases) {
        Compositor compositor;
        SourceAsks asks;
        asks.exact = c.exact;
        asks.largest = c.largest;
        asks.failed = c.failed;
        asks.fill(compositor.pictures);
        const std::optional<PictureImage> pool =
            std::string(c.what).find("pool") != std::string::npos ? std::optional<PictureImage>(some) : std::nullopt;
        EXPECT_EQ(compositor.produceSourcePicture("/media/a.mov", 10, c.scale, c.width, c.height, {0, 0, 640, 360}, 1,
                                                  pool, {}, std::nullopt),
                  c.result)
            << c.what;
        EXPECT_EQ(asks.asked, c.asked) << c.what;
    }
}

TEST_F(ProducerGpu, AZoomedClipViewMakesOnlyItsVisiblePart) {
    // Left half red, right half blue.
    std::vector<std::uint8_t> px;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const bool left = x < 100;
            px.insert(px.end(), {std::uint8_t(left ? 255 : 0), 0, std::uint8_t(left ? 0 : 255), 255});
        }
    const int image = cq::gpu::createImage(vg, 200, 100, px.data(), false, NVG_IMAGE_PREMULTIPLIED, false);
    SourceAsks asks;
    asks.exact = PictureImage{image, 200, 100};
    asks.fill(compositor.pictures);
    compositor.viewRect = {100, 0, 100, 100};
    nvgBeginFrame(vg, 640, 360, 1);
    EXPECT_TRUE(compositor.produceSourcePicture("/media/a.png", 0, 0, 200, 100, {0, 0, 200, 100}, 1, std::nullopt,
                                                {}, std::nullopt));
    nvgCancelFrame(vg);
    cq::gpu::submitFrame();
    EXPECT_EQ(compositor.viewText,
              "its view 100x100 pt of a picture 200x100 pt (200x100 px decoded) made alone, 100x100 px");
    cq::gpu::ViewerPass& pass = *compositor.gpu()->viewerPass;
    std::vector<std::uint8_t> got;
    std::int32_t w = 0, h = 0;
    ASSERT_TRUE(pass.readTarget8(pass.targetsUsed - 1, got, &w, &h));
    ASSERT_EQ(w, 100);
    ASSERT_EQ(h, 100);
    for (int x : {0, 50, 99}) {
        const std::size_t at = (std::size_t(50) * 100 + x) * 4;
        EXPECT_LE(got[at], 2) << x;
        EXPECT_GE(got[at + 2], 253) << x;
    }
    nvgDeleteImage(vg, image);
}

}  // namespace
}  // namespace quor::test
