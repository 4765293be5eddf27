// The functions a window's media pools work with: real images in a vector
// context on the headless GPU, the memory hold, and the still reader.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cq/app/media_pool_services.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "quor/app/memory_watchdog.h"
#include "tests/cadrell/media_pool_fakes.h"

namespace cq::app {
namespace {

struct VgContext {
    NVGcontext* vg = nullptr;
    VgContext() {
        if (cq::gpu::ensureRunning()) vg = cq::gpu::createVgContext();
    }
    ~VgContext() {
        if (vg) cq::gpu::deleteVgContext(vg);
    }
};

std::vector<int32_t> imagesOf(const cadrell::MediaPool& pool) {
    std::vector<int32_t> out;
    for (const auto& [key, e] : pool.entries())
        for (int32_t image : {e.full.image, e.thumb.image})
            if (image) out.push_back(image);
    return out;
}

TEST(MediaPoolServices, StillsOpenThroughTheStillReaderAndVideosThroughTheProbe) {
    pooltest::Folder folder({"a.jpg", "b.mov"});
    const std::string still = folder.path("c.png");
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i color=red:size=64x48 -frames:v 1 '" + still + "'").c_str()),
              0);
    const std::string movie = folder.path("d.mp4");
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=96x64:rate=25 -t 0.4 -c:v mpeg4 '" + movie + "'")
                              .c_str()),
              0);
    cadrell::MediaPool::Config cfg = pooltest::config();
    cfg.fullSize = 32;
    cfg.thumbSize = 16;
    cadrell::MediaPool pool(mediaPoolServices(nullptr), cfg, nullptr);
    cadrell::MediaPool::ScanCounts counts;
    std::string error;
    ASSERT_TRUE(pool.scanFolder(folder.path(), counts, error));
    ASSERT_TRUE(pooltest::settle(pool, 1));
    ASSERT_EQ(pool.sourceCount(), 4);
    auto named = [&](const std::string& name) -> const cadrell::MediaSource* {
        for (int32_t i = 0; i < pool.sourceCount(); ++i)
            if (pool.source(i)->name == name) return pool.source(i);
        return nullptr;
    };
    const cadrell::MediaSource* jpg = named("a.jpg");
    const cadrell::MediaSource* mov = named("b.mov");
    const cadrell::MediaSource* png = named("c.png");
    const cadrell::MediaSource* mp4 = named("d.mp4");
    ASSERT_TRUE(jpg && mov && png && mp4);
    EXPECT_EQ(jpg->status, 2);  // one byte is no JPEG: the reader's own reason
    EXPECT_NE(jpg->error, "no decoder yet");
    EXPECT_FALSE(jpg->error.empty());
    EXPECT_EQ(mov->status, 2);  // one byte is no movie: the decoder's reason
    EXPECT_NE(mov->error, "no decoder yet");
    EXPECT_FALSE(mov->error.empty());
    EXPECT_EQ(mp4->status, 1) << mp4->error;
    EXPECT_EQ(mp4->info.width, 96);
    EXPECT_NEAR(mp4->info.durationSeconds, 0.4, 0.05);
    EXPECT_EQ(png->status, 1) << png->error;
    EXPECT_EQ(png->still.width, 64);
    EXPECT_EQ(png->still.height, 48);
    for (const cadrell::MediaSource* s : {jpg, mov, png, mp4}) EXPECT_EQ(s->gyro.state, 0);
    EXPECT_EQ(pool.stillsFailed + pool.videosFailed, 2);
    EXPECT_GT(pool.allOpenedSec, 0);

    const auto services = mediaPoolServices(nullptr);
    // A frame of the movie, and its thumbnail from the same decode.
    cadrell::DecodedPicture frame, thumb;
    ASSERT_TRUE(services.decodeFrameAt(movie, 1, 5, 48, frame, &thumb, 24, error, false)) << error;
    EXPECT_EQ(frame.width, 48);
    EXPECT_EQ(frame.pixels.size(), std::size_t(frame.width) * std::size_t(frame.height) * 4);
    EXPECT_EQ(thumb.width, 24);
    EXPECT_FALSE(services.decodeFrameAt(folder.path("b.mov"), 0, 25, 48, frame, nullptr, 0, error, false));
    EXPECT_EQ(services.makeImage(2, 2, std::vector<uint8_t>(16).data(), false), 0);  // no context
    quor::memoryWatchdog().held = true;
    EXPECT_TRUE(services.held());
    quor::memoryWatchdog().held = false;
    EXPECT_FALSE(services.held());
}

TEST(MediaPoolServices, RealImagesAreMadeAndAllFreedByClearAndTeardown) {
    VgContext c;
    ASSERT_NE(c.vg, nullptr) << cq::gpu::lastError();
    pooltest::FakeMedia media;
    cadrell::MediaPool::Services services = media.services();
    const cadrell::MediaPool::Services app = mediaPoolServices(c.vg);
    services.makeImage = app.makeImage;
    services.deleteImage = app.deleteImage;
    pooltest::Folder folder({"a.jpg", "b.mov", "c.png"});
    cadrell::MediaPool::Config cfg = pooltest::config();
    cfg.fullSize = 64;
    cfg.thumbSize = 16;

    for (bool teardown : {false, true}) {
        std::vector<int32_t> images;
        {
            cadrell::MediaPool pool(services, cfg, nullptr);
            cadrell::MediaPool::ScanCounts counts;
            std::string error;
            ASSERT_TRUE(pool.scanFolder(folder.path(), counts, error));
            ASSERT_TRUE(pooltest::settle(pool, 0));
            pool.requestFrame({1, 10, 25, false, 0}, true, true, 1);
            pool.requestFrame({1, 20, 25, false, 48}, false, true, 1);
            ASSERT_TRUE(pooltest::settle(pool, 1));
            images = imagesOf(pool);
            ASSERT_EQ(images.size(), 7u);  // both stills' two pictures, the frame's two, the sized thumbnail
            for (int32_t image : images) EXPECT_NE(cq::gpu::imageTexture(c.vg, image), 0) << image;
            const cadrell::Texture* thumb = pool.frameReady({1, 20, 25, false, 48});
            ASSERT_NE(thumb, nullptr);
            EXPECT_EQ(thumb->width, 48);
            cq::gpu::TextureInfo info;
            ASSERT_TRUE(cq::gpu::textureInfo(cq::gpu::imageTexture(c.vg, thumb->image), info));
            EXPECT_EQ(info.width, 48);
            EXPECT_TRUE(info.hasMips);
            if (!teardown) {
                pool.clear();
                EXPECT_EQ(pool.gpuBytes, 0u);
            }
        }
        for (int32_t image : images) EXPECT_EQ(cq::gpu::imageTexture(c.vg, image), 0) << image;
    }
}

}  // namespace
}  // namespace cq::app
