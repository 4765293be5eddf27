// A small project drawn headless with real decoders once the pool has
// delivered: graded, reversed, still and compound clips, a title and a
// sound clip with fades, compared with a reference picture.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "../edit/notation.h"
#include "cq/app/media_cache_services.h"
#include "quor/document/document.h"
#include "quor/library/media_cache.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"
#include "dravkit/ui/ui.h"
#include "tests/picture_check.h"

namespace {

namespace ds = dravkit::sequence;
constexpr int kW = 640, kH = 330;

bool run(const std::string& command) {
    return std::system(("ffmpeg -nostdin -v error -y " + command + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(ClipPictures, AProjectDrawsAsTheReference) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("quor-clip-pictures-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string movie = (folder / "bars.mov").string(), still = (folder / "card.png").string();
    ASSERT_TRUE(run("-f lavfi -i testsrc=size=160x90:rate=25 -t 4 -c:v mpeg4 -q:v 3 '" + movie + "'"));
    ASSERT_TRUE(run("-f lavfi -i color=c=0x3060c0:size=120x90 -frames:v 1 '" + still + "'"));

    quor::Document document;
    document.live = edittest::parse("a@0+100 b@100+100 | r@0+100 s@100+60 | c@0+100 | snd:w@0+100");
    auto& tracks = document.live.tracks;
    for (ds::Item* item : {&tracks[0].items[0], &tracks[0].items[1], &tracks[1].items[0], &tracks[1].items[1]})
        item->clip.source.path = movie;
    tracks[1].items[1].clip.source.path = still;
    std::string error;
    ASSERT_TRUE(ds::Json::parse(R"({"exposureEv":1,"saturation":0})", tracks[0].items[1].clip.color, error));
    tracks[1].items[0].clip.reverse = true;
    tracks[2].items[0].clip.timeline = "tl2";
    quor::Document::TimelineEntry nested{"tl2", edittest::parse("n@0+100")};
    nested.sequence.tracks[0].items[0].clip.source.path = movie;
    document.timelines.push_back(nested);
    ds::Item title;
    title.id = "t";
    title.kind = ds::ItemKind::title;
    title.start = 110;
    title.duration = 60;
    tracks[2].items.push_back(title);
    tracks[3].items[0].clip.fadeIn = 20;
    tracks[3].items[0].clip.fadeOut = 40;

    ASSERT_TRUE(cq::gpu::ensureRunning()) << cq::gpu::lastError();
    NVGcontext* vg = cq::gpu::createVgContext();
    cq::gpu::Target* target = vg ? cq::gpu::offscreenFrameBuffer(kW, kH) : nullptr;
    ASSERT_TRUE(target);
    ASSERT_GE(nvgCreateFont(vg, "sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), 0);
    std::vector<uint8_t> px;
    {
        quor::MediaCache media(cq::app::mediaCacheServices(vg));
        quor::Timeline timeline;
        quor::ToolSettings tools;
        int64_t playhead = 400;
        dravkit::ui::Ui ui;
        dravkit::ui::Input input;
        bool pending = true;
        for (int frame = 0; frame < 400 && pending; ++frame) {
            cq::gpu::useTarget(target);
            cq::gpu::beginFrame(kW, kH, 0, 0, 0);
            nvgBeginFrame(vg, float(kW), float(kH), 1);
            timeline.thumbnailCache.beginFrame();
            ui.beginPanel(vg, &input, 0);
            quor::TimelineFrame f;
            f.ui = &ui;
            f.vg = vg;
            f.document = &document;
            f.tools = &tools;
            f.playhead = &playhead;
            f.mediaCache = &media;
            timeline.draw(f, {0, 0, float(kW), float(kH)});
            ui.endPanel();
            nvgEndFrame(vg);
            cq::gpu::endFrame();
            cq::gpu::present();
            pending = timeline.picturePending;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            media.step(frame + 1);
        }
        EXPECT_FALSE(pending) << "the pictures never arrived";
        EXPECT_GT(timeline.thumbnailCache.madeCount, 0) << timeline.thumbnailCache.describe();
        px.assign(std::size_t(kW) * kH * 4, 0);
        EXPECT_TRUE(cq::gpu::readTexturePixels(cq::gpu::targetTexture(target), 0, 0, kW, kH, cq::gpu::ReadRGBA8,
                                               px.data(), kW * 4));
    }  // the pool's and the cache's images go before their context
    cq::gpu::releaseTarget(target);
    cq::gpu::deleteVgContext(vg);
    std::filesystem::remove_all(folder);
    if (!picturetest::writeReferenceInstead(px, kW, kH, "timeline/clip_pictures.png"))
        picturetest::expectMatchesReference(px, kW, kH, "timeline/clip_pictures.png");
}

}  // namespace
