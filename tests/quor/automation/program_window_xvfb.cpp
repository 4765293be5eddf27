// The same scripted run in a window on the display and headless: the two
// screenshots decode and agree within a small tolerance.
#include <gtest/gtest.h>

#include "program_run.h"

namespace {

using namespace automationtest;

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
    std::size_t differing = 0;
    for (std::size_t i = 0; i < p.size(); i += 3)
        for (std::size_t c = 0; c < 3; ++c)
            if (std::abs(int(p[i + c]) - int(q[i + c])) > 16) {
                ++differing;
                break;
            }
    EXPECT_LT(differing, p.size() / 3 / 100) << differing << " pixels differ";
}

}  // namespace
