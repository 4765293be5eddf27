// The program's scripted runs end by themselves: exit 0 with the steps'
// values saved and the screenshot written, exit 1 after a refusal.
#include <gtest/gtest.h>

#include <filesystem>

#include "program_run.h"

namespace {

using namespace automationtest;

TEST(ScriptedProgram, AHeadlessRunAppliesItsStepsShowsTheMenuAndSaves) {
    docwin::TempFolder dir;
    const std::string project = dir / "fixture.cquor", saved = dir / "out.cquor", shot = dir / "shot.png";
    writeFixture(project);
    const ProgramRun run = runProgram({project, "--window-size", "1100x620", "--track-set", "T1:mute=on",
                                       "--master-set", "opacity=0.5", "--select", "i2", "--seek", "1", "--scope",
                                       "waveform", "--menu", "bar:Edit", "--screenshot", shot, "--save", saved});
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(countLines(run.output, "[screenshot] "), 3) << run.output;

    quor::Document document;
    std::string why;
    ASSERT_TRUE(document.openFile(saved, why)) << why;
    EXPECT_TRUE(document.live.tracks.back().mute);
    EXPECT_EQ(document.live.master.opacity, 0.5);

    // The Edit menu opens at 30 % of the width, 4 points from the top: its
    // face differs from the viewer's beside it (above the waveform's palette,
    // which the headless shell places at 16,96).
    const std::vector<unsigned char> pixels = pngPixels(shot);
    ASSERT_EQ(pixels.size(), std::size_t(1100) * 620 * 3);
    const auto at = [&](int x, int y) {
        const std::size_t i = (std::size_t(y) * 1100 + std::size_t(x)) * 3;
        return std::vector<unsigned char>(pixels.begin() + long(i), pixels.begin() + long(i) + 3);
    };
    EXPECT_NE(at(330 + 40, 60), at(330 - 20, 60));
}

TEST(ScriptedProgram, ARefusedStepEndsWithExitOneAndItsLineTheLaterStepsApplied) {
    docwin::TempFolder dir;
    const std::string project = dir / "fixture.cquor", saved = dir / "out.cquor";
    writeFixture(project);
    const ProgramRun run =
        runProgram({project, "--track-set", "T9:mute=on", "--master-set", "opacity=0.5", "--save", saved});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.output.find("--track-set T9:mute=on: no track T9"), std::string::npos) << run.output;
    quor::Document document;
    std::string why;
    ASSERT_TRUE(document.openFile(saved, why)) << why;
    EXPECT_EQ(document.live.master.opacity, 0.5);
}

TEST(ScriptedProgram, AFrameDumpWritesTheViewersPicture) {
    docwin::TempFolder dir;
    const std::string project = dir / "fixture.cquor";
    writeFixture(project);
    const ProgramRun run = runProgram({project, "--dump-frame", dir / "F.png"});
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("[dump] the viewer at 00:00:00:00"), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::exists(dir / "F.png"));
}

TEST(ScriptedProgram, AFileThatDoesNotOpenEndsWithExitOne) {
    docwin::TempFolder dir;
    const ProgramRun run = runProgram({dir / "missing.cquor", "--screenshot", dir / "shot.png"});
    EXPECT_EQ(run.code, 1) << run.output;
}

TEST(ScriptedProgram, ActionsRunInOrderBeforeTheSaveAndARefusedOneEndsWithExitOne) {
    docwin::TempFolder dir;
    const std::string project = dir / "fixture.cquor", saved = dir / "out.cquor";
    writeFixture(project);
    const ProgramRun run = runProgram({project, "--keys", "home", "--drag", "T3@1s>T3@3s", "--wait", "0.2", "--save",
                                       saved});
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_LT(run.output.find("[keys] home: "), run.output.find("[drag] T3@1s")) << run.output;
    quor::Document document;
    std::string why;
    ASSERT_TRUE(document.openFile(saved, why)) << why;
    EXPECT_EQ(document.live.tracks.front().items.front().start, 50) << "the drag moved the clip before the save";

    const ProgramRun refused = runProgram({project, "--ofx-allow", "com.example.blur", "--save", saved});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.output.find("--ofx-allow com.example.blur: OFX plugins are not hosted on Linux yet"),
              std::string::npos)
        << refused.output;
}

}  // namespace

namespace {

TEST(ScriptedProgram, ASnapshotRunWritesEachStatesPictureAtItsSizeAndEndsByItself) {
    using namespace automationtest;
    docwin::TempFolder dir;
    const std::string project = dir / "fixture.cquor", out = dir / "out";
    writeFixture(project);
    const ProgramRun run = runProgram({project, "--snapshot", out, "--snapshot-states", "timeline@2,effects:i99"});
    EXPECT_EQ(run.code, 1) << run.output;
    EXPECT_NE(run.output.find("2880x1800 px each (the window 1440x900 pt drawn at 2x"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("--snapshot effects:i99: no item i99 (no picture of it)"), std::string::npos);
    EXPECT_NE(run.output.find("done: 1 of 2 picture(s) written into " + out + ", 1 failure(s) said above"),
              std::string::npos);
    EXPECT_EQ(pngPixels(out + "/timeline.png").size(), std::size_t(2880) * 1800 * 3);
}

}  // namespace
