// The viewer's decode worker on the real decoders and the headless GPU:
// movies and stills made at test time come back as images 960 px wide.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cq/app/viewer_decode_services.h"
#include "cq/gpu/vg_context.h"
#include "tests/cq/media/log_lines.h"
#include "tests/cq/media/movie_files.h"
#include "tests/cq/media/vg_fixture.h"

namespace cq::app {
namespace {

class ViewerDecodeServices : public cq::media::testing::VgTest {
protected:
    static void SetUpTestSuite() {
        VgTest::SetUpTestSuite();
        folder = new movie_test::ScratchFolder("viewer-decode");
        const std::string src = " -f lavfi -i testsrc2=size=1280x720:rate=25 ";
        const std::string still = " -f lavfi -i testsrc2=size=1280x720 -frames:v 1 ";
        made = make("h264.mp4", src + "-t 2 -c:v libx264 -g 50 -pix_fmt yuv420p") &&
               make("hevc10.mp4", src + "-t 0.4 -c:v libx265 -x265-params log-level=error -pix_fmt yuv420p10le") &&
               make("prores.mov", src + "-t 0.4 -c:v prores_ks -profile:v 2") &&
               make("deep.png", still + "-pix_fmt rgb48be") && make("photo.jpg", still + "-q:v 3") &&
               std::system(("convert '" + folder->path("photo.jpg") + "' '" + folder->path("photo.heic") + "'")
                               .c_str()) == 0;
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
        VgTest::TearDownTestSuite();
    }
    static bool make(const std::string& name, const std::string& args) {
        return std::system(("ffmpeg -v error -y" + args + " '" + folder->path(name) + "'").c_str()) == 0;
    }
    void SetUp() override {
        VgTest::SetUp();
        ASSERT_TRUE(made) << "the test media could not be made";
    }
    // Collects once a frame until the worker is idle.
    static void settle(quor::VideoWindowWorker& worker) {
        for (int i = 0; i < 3000 && worker.busy(); ++i) {
            worker.collect();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(worker.busy());
    }
    static inline movie_test::ScratchFolder* folder = nullptr;
    static inline bool made = false;
};

TEST_F(ViewerDecodeServices, MoviesAndStillsDecodeAt960Pixels) {
    struct Case {
        const char* name;
        std::int64_t frame;
        std::int32_t rate;
        bool variant;
    };
    quor::VideoWindowWorker worker(viewerDecodeServices(vg), {});
    for (const Case& c : {Case{"h264.mp4", 37, 25, false}, Case{"hevc10.mp4", 5, 25, true},
                          Case{"prores.mov", 3, 25, false}, Case{"deep.png", 0, 0, true},
                          Case{"photo.jpg", 0, 0, false}, Case{"photo.heic", 0, 0, false}}) {
        const std::string path = folder->path(c.name);
        EXPECT_FALSE(worker.request(path, c.frame, c.rate, 960, c.variant));
        settle(worker);
        EXPECT_FALSE(worker.failed(path, c.frame, c.rate, 960, c.variant)) << c.name;
        const auto image = worker.request(path, c.frame, c.rate, 960, c.variant);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->width, 960) << c.name;
        EXPECT_EQ(image->height, 540) << c.name;
        EXPECT_NE(cq::gpu::imageTexture(vg, image->id), 0) << c.name;
    }
    EXPECT_EQ(worker.statsText().rfind("6 decoded at the viewer's size", 0), 0u) << worker.statsText();
}

TEST_F(ViewerDecodeServices, DeepPicturesKeepTheirBitsForTheVariant) {
    const auto services = viewerDecodeServices(vg);
    quor::ViewerPicture picture;
    std::string error;
    ASSERT_TRUE(services.readStill(folder->path("deep.png"), 960, true, picture, error)) << error;
    EXPECT_TRUE(picture.sixteenBit);
    ASSERT_TRUE(services.readStill(folder->path("deep.png"), 960, false, picture, error)) << error;
    EXPECT_FALSE(picture.sixteenBit);
    ASSERT_TRUE(services.readFrameAt(folder->path("hevc10.mp4"), 2, 25, 960, true, picture, error)) << error;
    EXPECT_TRUE(picture.tenBit);
    const std::int32_t image = services.makeImage(picture);
    EXPECT_NE(image, 0);
    services.deleteImage(image);
}

TEST_F(ViewerDecodeServices, AFramePastTheEndFailsOnceWithItsReason) {
    quor::VideoWindowWorker worker(viewerDecodeServices(vg), {});
    const std::string path = folder->path("h264.mp4");
    const std::uint64_t since = dravkit::logCount();
    worker.request(path, 1000, 25, 960, false);
    settle(worker);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_FALSE(worker.request(path, 1000, 25, 960, false));
        EXPECT_FALSE(worker.busy());  // not asked again
        worker.collect();
    }
    EXPECT_TRUE(worker.failed(path, 1000, 25, 960, false));
    const std::vector<std::string> lines = log_test::linesSince(since, "viewer");
    ASSERT_EQ(lines.size(), 1u);
    const std::string head = path + " at 40.000 s: no picture at 960 px (";
    EXPECT_EQ(lines[0].rfind(head, 0), 0u) << lines[0];
    EXPECT_GT(lines[0].size(), head.size() + 1) << "no reason given";
}

}  // namespace
}  // namespace cq::app
