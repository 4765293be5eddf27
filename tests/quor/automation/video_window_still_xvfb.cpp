// The scripted still of the Video Window: in a window on the display it
// writes the window's picture and its measures; headless there is no
// window to take it from and the run fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "automation_support.h"
#include "program_run.h"

namespace {

using namespace automationtest;

TEST(VideoWindowStill, WrittenFromTheWindowOnTheDisplayAndRefusedHeadless) {
    docwin::TempFolder dir;
    const std::string movie = dir / "bars.mov", project = dir / "bars.cquor";
    ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i testsrc=size=320x180:rate=25 -t 5 -pix_fmt yuv420p " +
                           quoted(movie))
                              .c_str()),
              0);
    {
        apptest::FakeClock clock;
        auto app = apptest::makeApp(clock);
        ds::Item item = docwin::clip("i1", 0, 100);
        item.clip.source.path = movie;
        item.clip.sound = false;
        docwin::loadTimelines(*app, {{"tl1", docwin::sequenceOf("Main", {item}, {25, 1})}});
        std::string why;
        ASSERT_TRUE(app->document.write(project, why)) << why;
    }
    const std::string still = dir / "window.png";
    // GTK and its libraries keep caches for the life of the process.
    const std::string noLeakCheck = "ASAN_OPTIONS=detect_leaks=0 ";
    const ProgramRun shown = runProgram({project, "--show-window", "--video-window", "window", "--video-window-still",
                                         still, "--exit-after-render"},
                                        noLeakCheck);
    ASSERT_EQ(shown.code, 0) << shown.output;
    EXPECT_TRUE(std::filesystem::exists(still)) << shown.output;
    EXPECT_NE(shown.output.find("the Video Window's picture at 00:00:00:00: " + still + " ("), std::string::npos)
        << shown.output;
    EXPECT_NE(shown.output.find(", BGRA, sRGB; mean code "), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find(", the band 80-97 % of its height "), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("); its subtitles: no subtitle"), std::string::npos) << shown.output;
    // The window shows the viewer's picture, not black.
    const std::size_t mean = shown.output.find("; mean code ");
    ASSERT_NE(mean, std::string::npos);
    EXPECT_GT(std::stod(shown.output.substr(mean + 12)), 0.01) << shown.output.substr(mean, 80);
    const std::vector<unsigned char> pixels = pngPixels(still);
    ASSERT_FALSE(pixels.empty());
    std::size_t lit = 0;
    for (unsigned char v : pixels) lit += v > 8;
    EXPECT_GT(lit, pixels.size() / 10);

    const std::string none = dir / "none.png";
    const ProgramRun headless =
        runProgram({project, "--video-window-still", none, "--exit-after-render"}, noLeakCheck);
    EXPECT_NE(headless.code, 0) << headless.output;
    EXPECT_NE(headless.output.find("--video-window-still " + none + ": no Video Window open"), std::string::npos)
        << headless.output;
    EXPECT_FALSE(std::filesystem::exists(none));
}

}  // namespace
