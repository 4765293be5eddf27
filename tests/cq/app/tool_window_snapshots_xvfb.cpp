// Frames are painted with Pango, whose font caches live as long as the
// process: these run with the other binaries that keep such caches.
#include "cq/app/tool_window_snapshots.h"

#include "cq/gpu/gpu.h"
#include "tests/cq/app/tool_window_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace cq::app;

class Snapshots : public cq::app::testing::ToolWindows {
protected:
    void SetUp() override {
        ToolWindows::SetUp();
        test.owners.snapshotLayout = [this] { return layout; };
    }
    void TearDown() override {
        if (texture) cq::gpu::releaseTexture(texture);
        ToolWindows::TearDown();
    }
    std::string draw(int width, int height, std::size_t bytes) {
        picture.assign(bytes, 0);
        std::string account;
        drawn = drawToolWindowsInto(*doc, picture, width, height, account);
        return account;
    }
    const std::uint8_t* at(int x, int y) { return &picture[(std::size_t(y) * 1600 + std::size_t(x)) * 4]; }

    quor::SnapshotLayout layout{1600, 1000, 1600, 1000, 100, 50, 1200, 800};
    std::vector<std::uint8_t> picture;
    bool drawn = false;
    std::int32_t texture = 0;
};

TEST_F(Snapshots, NothingOpenOrNoPicture) {
    EXPECT_EQ(draw(1600, 1000, 1600 * 1000 * 4), "the window's pixels as drawn (no palette nor Motion Editor open)");
    EXPECT_TRUE(drawn);
    EXPECT_EQ(draw(10, 10, 399), "no picture of 10x10 px to draw the palettes into");
    EXPECT_FALSE(drawn);
    EXPECT_EQ(draw(0, 10, 400), "no picture of 0x10 px to draw the palettes into");
    EXPECT_FALSE(drawn);
}

TEST_F(Snapshots, PalettesGoDownTheLayoutsTopRightWithTheirFramesAndPictures) {
    test.palette("a");
    test.palette("b");
    test.palette("closed");
    syncToolWindows(*doc);
    palette("closed")->closeByUser("test");
    // Palette a's picture: one colour, read back from the GPU.
    std::vector<std::uint8_t> red(4 * 4 * 4);
    for (std::size_t i = 0; i < red.size(); i += 4) red[i] = 200, red[i + 1] = 10, red[i + 2] = 20, red[i + 3] = 255;
    texture = cq::gpu::createTexture(4, 4, cq::gpu::RGBA8, red.data(), 16, false);
    ASSERT_GT(texture, 0);
    test.owners.effectPalettes.picture = [this](const std::string& name, quor::ToolPicture& p) {
        if (name != "a") return false;
        p = {texture, 4, 4};
        return true;
    };
    const std::string account = draw(1600, 1000, 1600 * 1000 * 4);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(account,
              "the palette \"a title\" at 880,62 408x410 pt from the window's top left: its frame painted as on "
              "screen, its rows the App's picture (4x4 px into 400x380); the palette \"b title\" at 854,88 408x410 pt "
              "from the window's top left: its frame painted as on screen, its rows not drawn yet");
    const std::uint8_t* border = at(880, 62);
    EXPECT_EQ(std::vector<int>(border, border + 4), (std::vector<int>{60, 60, 66, 255}));
    const std::uint8_t* caption = at(880 + 200, 62 + 2);
    EXPECT_EQ(std::vector<int>(caption, caption + 3), (std::vector<int>{37, 37, 41}));
    const std::uint8_t* body = at(1270, 300);  // right of palette b, which covers the rest
    EXPECT_EQ(std::vector<int>(body, body + 4), (std::vector<int>{200, 10, 20, 255}));
}

TEST_F(Snapshots, AMotionEditorLargerThanTheSnapshotIsCutAndCentred) {
    test.owners.motionEditors.list = [] {
        return std::vector<quor::MotionEditors::Listed>{{"m", "Motion Editor \u2013 Title", ""}};
    };
    syncToolWindows(*doc);
    layout = {800, 500, 800, 500, 0, 0, 0, 0};
    const std::string account = draw(800, 500, 800 * 500 * 4);
    EXPECT_EQ(account, "the Motion Editor \"Motion Editor \u2013 Title\" at 8,8 784x484 pt from the window's top "
                       "left: its frame painted as on screen, its rows not drawn yet");
}

TEST(SampleBilinear, WeighsTheFourNearestSourcePixels) {
    const std::uint8_t source[] = {0, 0, 0, 255, 255, 100, 40, 255};  // 2 x 1
    struct Case {
        int dx;
        int red, green;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 64, 25}, Case{2, 191, 75}, Case{3, 255, 100}}) {
        std::uint8_t rgb[3] = {};
        sampleBilinear(source, 2, 1, 4, 1, c.dx, 0, rgb);
        EXPECT_EQ(rgb[0], c.red) << c.dx;
        EXPECT_EQ(rgb[1], c.green) << c.dx;
    }
    std::uint8_t rgb[3] = {};
    sampleBilinear(source, 2, 1, 1, 1, 0, 0, rgb);  // one pixel: the middle of both
    EXPECT_EQ(rgb[0], 128);
}

}  // namespace
