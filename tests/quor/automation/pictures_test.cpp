// The screenshot and the frame dumps: files that decode, the numbers in
// their log lines, and the failures that end the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "automation_support.h"
#include "cq/platform/file_services.h"

namespace {

using automationtest::LineTap;
namespace fs = std::filesystem;

// What ffprobe reads of a PNG: "WxH", empty when it cannot decode it.
std::string probe(const std::string& path) {
    const std::string command = "ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 '" +
                                path + "' 2>/dev/null";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[128];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// A 4x2 picture: the top row red and opaque, the bottom row transparent.
quor::ViewerPicture testPicture() {
    quor::ViewerPicture p;
    p.width = 4;
    p.height = 2;
    p.rgba.assign(4 * 2 * 4, 0);
    for (int x = 0; x < 4; ++x) {
        p.rgba[std::size_t(x) * 4] = 200;
        p.rgba[std::size_t(x) * 4 + 1] = 10;
        p.rgba[std::size_t(x) * 4 + 3] = 255;
        p.rgba[std::size_t(4 + x) * 4 + 2] = 250;  // blue but never counted
    }
    p.description = "frame 0 exact";
    return p;
}

class Pictures : public ::testing::Test {
protected:
    docwin::TempFolder dir;
    apptest::FakeClock clock;
    std::unique_ptr<quor::QuorApp> app;
    void SetUp() override {
        cq::platform::installFileServices();
        app = apptest::makeApp(clock);
        automationtest::loadThreeTracks(*app);
    }
    void TearDown() override { cq::platform::uninstallFileServices(); }
};

TEST_F(Pictures, TheStillAndItsPlayedTwinDecodeAndTheLineGivesTheMeans) {
    app->docServices.viewerPicture = [](quor::ViewerPicture& out) {
        out = testPicture();
        return true;
    };
    app->docServices.frameEngineDrew = [] { return true; };
    LineTap tap;
    const std::string still = dir / "F.png";
    bool wantPlayed = false;
    ASSERT_TRUE(app->docServices.dumpFrame(still, "still (the exact frame)", wantPlayed));
    ASSERT_TRUE(wantPlayed);
    ASSERT_TRUE(app->docServices.dumpPlayedFrame(quor::playedFramePath(still), "as playback draws it"));
    EXPECT_EQ(probe(still), "4x2");
    EXPECT_EQ(probe(dir / "F-played.png"), "4x2");
    EXPECT_TRUE(tap.has("dump: the viewer at 00:00:00:00, still (the exact frame): " + still +
                        " (4x2 px, mean RGB 200.00 10.00 0.00); frame 0 exact"));
    EXPECT_FALSE(app->progress.errorFlag);
}

TEST_F(Pictures, WithoutTheViewersPictureTheDumpFailsTheRun) {
    LineTap tap;
    bool wantPlayed = false;
    EXPECT_FALSE(app->docServices.dumpFrame("F.png", "still (the exact frame)", wantPlayed));
    EXPECT_TRUE(tap.has("error: --dump-frame F.png: the viewer's picture cannot be read"));
    EXPECT_TRUE(app->progress.errorFlag);
}

TEST_F(Pictures, TheScreenshotIsTheWindowsPixelsWithItsThreeLines) {
    app->docServices.readWindow = [](int w, int h, std::vector<std::uint8_t>& rgba, std::string& source,
                                     std::string& detail) {
        rgba.assign(std::size_t(w) * std::size_t(h) * 4, 255);
        source = "offscreen frame buffer 8x6";
        detail.clear();
        return true;
    };
    LineTap tap;
    const std::string shot = dir / "shot.png";
    app->writeScreenshot(8, 6, shot);
    EXPECT_EQ(probe(shot), "8x6");
    int lines = 0;
    for (const std::string& l : tap.lines())
        if (l.rfind("screenshot: ", 0) == 0) ++lines;
    EXPECT_EQ(lines, 3);
    EXPECT_TRUE(tap.holds("; read from the offscreen frame buffer 8x6"));
    EXPECT_TRUE(tap.holds("screenshot: " + shot + " (8x6 px, scale "));
    EXPECT_FALSE(app->progress.errorFlag);
}

TEST_F(Pictures, AWindowThatCannotBeReadWritesNoFileAndFailsTheRun) {
    app->docServices.readWindow = [](int, int, std::vector<std::uint8_t>&, std::string&, std::string& detail) {
        detail = "no window frame has been drawn yet";
        return false;
    };
    LineTap tap;
    const std::string shot = dir / "shot.png";
    app->writeScreenshot(8, 6, shot);
    EXPECT_FALSE(fs::exists(shot));
    EXPECT_TRUE(app->progress.errorFlag);
    EXPECT_TRUE(tap.has("error: screenshot " + shot +
                        ": the window's pixels could not be read (no window frame has been drawn yet)"));
}

}  // namespace
