// The same scripted run in a window on the display and headless: the two
// screenshots (and the two snapshot pictures) decode and agree within a
// small tolerance.
#include <gtest/gtest.h>

#include "program_run.h"

namespace {

using namespace automationtest;

// Pixels of two pictures of one size that differ by more than 16 in a channel.
std::size_t differingPixels(const std::vector<unsigned char>& p, const std::vector<unsigned char>& q) {
    std::size_t differing = 0;
    for (std::size_t i = 0; i + 2 < p.size() && i + 2 < q.size(); i += 3)
        for (std::size_t c = 0; c < 3; ++c)
            if (std::abs(int(p[i + c]) - int(q[i + c])) > 16) {
                ++differing;
                break;
            }
    return differing;
}

TEST(ScriptedWindow, ShownAndHeadlessScreenshotsAgree) {
    docwin::TempFolder dir;
    const std::string project = dir / "fixture.cquor";
    writeFixture(project);
    const std::vector<std::string> common = {project, "--window-size", "1100x620", "--select", "i2", "--menu",
                                             "bar:Edit"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = common;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    // GTK and its libraries keep caches for the life of the process.
    const std::string noLeakCheck = "ASAN_OPTIONS=detect_leaks=0 ";
    const std::string shown = dir / "shown.png", headless = dir / "headless.png";
    const ProgramRun a = runProgram(with({"--show-window", "--screenshot", shown}), noLeakCheck);
    ASSERT_EQ(a.code, 0) << a.output;
    EXPECT_NE(a.output.find("swap chain"), std::string::npos) << "not drawn in a window on the display";
    const ProgramRun b = runProgram(with({"--screenshot", headless}), noLeakCheck);
    ASSERT_EQ(b.code, 0) << b.output;

    const std::vector<unsigned char> p = pngPixels(shown), q = pngPixels(headless);
    ASSERT_EQ(p.size(), std::size_t(1100) * 620 * 3);
    ASSERT_EQ(q.size(), p.size());
    const std::size_t differing = differingPixels(p, q);
    EXPECT_LT(differing, p.size() / 3 / 100) << differing << " pixels differ";
}

TEST(ScriptedWindow, ShownAndHeadlessSnapshotsAgree) {
    docwin::TempFolder dir;
    const std::string project = dir / "fixture.cquor";
    writeFixture(project);
    const std::string noLeakCheck = "ASAN_OPTIONS=detect_leaks=0 ";
    auto run = [&](const std::string& out, bool shown) {
        std::vector<std::string> args = {project, "--snapshot", out, "--snapshot-size", "1100x800",
                                         "--snapshot-states", "timeline@2"};
        if (shown) args.push_back("--show-window");
        return runProgram(args, noLeakCheck);
    };
    const ProgramRun a = run(dir / "shown", true);
    ASSERT_EQ(a.code, 0) << a.output;
    EXPECT_NE(a.output.find("--snapshot: the window drawn into an offscreen frame buffer 1100x800 px (1100x800 pt), "
                            "whatever the screen; the window on screen shows it scaled down"),
              std::string::npos)
        << a.output;
    const ProgramRun b = run(dir / "headless", false);
    ASSERT_EQ(b.code, 0) << b.output;

    const std::vector<unsigned char> p = pngPixels(dir / "shown/timeline.png"),
                                     q = pngPixels(dir / "headless/timeline.png");
    ASSERT_EQ(p.size(), std::size_t(1100) * 800 * 3);
    ASSERT_EQ(q.size(), p.size());
    const std::size_t differing = differingPixels(p, q);
    EXPECT_LT(differing, p.size() / 3 / 100) << differing << " pixels differ";
}

}  // namespace
