// A snapshot run's window: drawn at the pictures' size into a frame buffer
// of its own whatever the window's size on screen, which shows it scaled
// down and centred on black.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cq/app/doc_window.h"
#include "cq/app/quor_host.h"
#include "cq/gpu/gpu.h"
#include "dravkit/log.h"
#include "quor/app/args.h"
#include "tests/cq/app/headless_windows.h"

namespace cq::app {
namespace {

TEST(PictureFit, ThePictureKeepsItsShapeCentredInTheWindow) {
    const struct {
        int pictureWidth, pictureHeight, width, height;
        int x, y, w, h;
    } cases[] = {
        {2880, 1800, 1440, 900, 0, 0, 1440, 900},  // 2x: the whole window
        {1100, 800, 600, 300, 93, 0, 413, 300},    // bars left and right
        {1920, 1080, 1000, 1000, 0, 218, 1000, 563},
        {0, 0, 640, 480, 0, 0, 640, 480},  // no picture: the whole window
    };
    for (const auto& c : cases) {
        int x = -1, y = -1, w = -1, h = -1;
        fitPicture(c.pictureWidth, c.pictureHeight, c.width, c.height, x, y, w, h);
        EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({c.x, c.y, c.w, c.h}))
            << c.pictureWidth << "x" << c.pictureHeight << " in " << c.width << "x" << c.height;
    }
}

class SnapshotWindow : public testing::HeadlessWindows {
protected:
    void SetUp() override {
        HeadlessWindows::SetUp();
        setAppFactory(makeQuorHost);
    }
    void TearDown() override {
        HeadlessWindows::TearDown();
        setLaunchOptions(quor::QuorOptions());
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    const std::string folder = (std::filesystem::temp_directory_path() /
                                ("cq-snapshot-window-" + std::to_string(::getpid())))
                                   .string();
};

TEST_F(SnapshotWindow, AWindowOfAnotherSizeDrawsOffscreenAndShowsThePictureScaledDown) {
    ASSERT_TRUE(cq::gpu::ensureRunning()) << cq::gpu::lastError();
    quor::QuorOptions options;
    options.snapshot.dir = folder;
    options.snapshot.width = 1100;
    options.snapshot.height = 800;
    setLaunchOptions(options);
    nextWindowOptions() = options;
    DocWindow* window = openWindow("", true);
    ASSERT_NE(window, nullptr);
    // As on screen: the window's own swap chain is smaller than the pictures.
    cq::gpu::releaseTarget(window->graphics->swapChain);
    window->graphics->swapChain = cq::gpu::offscreenFrameBuffer(600, 300);
    window->pixelWidth = 600;
    window->pixelHeight = 300;
    window->scale = 1;
    const std::uint64_t from = dravkit::logCount();
    window->render(true);
    window->render(true);
    cq::gpu::Target* target = window->graphics->snapshotTarget;
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->width, 1100);
    EXPECT_EQ(target->height, 800);
    int made = 0;
    for (const dravkit::LogEntry& e : dravkit::logLinesSince(std::size_t(dravkit::logCount() - from)))
        made += e.text ==
                "--snapshot: the window drawn into an offscreen frame buffer 1100x800 px (1100x800 pt), whatever "
                "the screen; the window on screen shows it scaled down";
    EXPECT_EQ(made, 1);  // made once

    std::vector<std::uint8_t> shown(600 * 300 * 4), picture(1100 * 800 * 4);
    ASSERT_TRUE(cq::gpu::readTexturePixels(cq::gpu::targetTexture(window->graphics->swapChain), 0, 0, 600, 300,
                                           cq::gpu::ReadRGBA8, shown.data(), 600 * 4))
        << cq::gpu::pixelsError();
    ASSERT_TRUE(cq::gpu::readTexturePixels(cq::gpu::targetTexture(target), 0, 0, 1100, 800, cq::gpu::ReadRGBA8,
                                           picture.data(), 1100 * 4))
        << cq::gpu::pixelsError();
    const auto rgb = [](const std::vector<std::uint8_t>& p, int width, int x, int y) {
        const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
        return std::vector<int>({p[i], p[i + 1], p[i + 2]});
    };
    EXPECT_EQ(rgb(shown, 600, 20, 150), std::vector<int>({0, 0, 0}));   // the bar left of the picture
    EXPECT_EQ(rgb(shown, 600, 580, 150), std::vector<int>({0, 0, 0}));  // and right of it
    // The window shows the whole picture: their mean colours agree.
    const auto mean = [](const std::vector<std::uint8_t>& p, int width, int x0, int x1, int height) {
        std::vector<double> sums(3, 0);
        for (int y = 0; y < height; ++y)
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 3; ++c) sums[std::size_t(c)] += p[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4 + std::size_t(c)];
        for (double& v : sums) v /= double(x1 - x0) * height;
        return sums;
    };
    const std::vector<double> whole = mean(picture, 1100, 0, 1100, 800), seen = mean(shown, 600, 94, 505, 300);
    EXPECT_GT(whole[0] + whole[1] + whole[2], 30);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(seen[std::size_t(c)], whole[std::size_t(c)], 4) << c;
}

}  // namespace
}  // namespace cq::app
