// A headless "--play" run plays its sequence on the null device to the end.
#include <gtest/gtest.h>

#include "automation_support.h"
#include "program_run.h"

namespace {

using namespace automationtest;

TEST(ScriptedPlay, AWavClipPlaysToTheEndOfTheSequence) {
    docwin::TempFolder dir;
    const std::string wav = dir / "tone.wav", project = dir / "play.cquor";
    ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i sine=frequency=440:duration=2 -ar 48000 -ac 2 " + quoted(wav))
                              .c_str()),
              0);
    {
        apptest::FakeClock clock;
        auto app = apptest::makeApp(clock);
        ds::Item item = docwin::clip("i1", 0, 25);
        item.clip.source.path = wav;
        item.clip.picture = false;
        docwin::loadTimelines(*app, {{"tl1", docwin::sequenceOf("Main", {item}, {25, 1})}});
        std::string why;
        ASSERT_TRUE(app->document.write(project, why)) << why;
    }
    const ProgramRun run = runProgram({project, "--play", "--exit-after", "4"});
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("[audio] program: 1 clip(s) of the tracks mixed"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("[play] start at 00:00:00:00, +1x (--play)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("end of the sequence reached: stopped at"), std::string::npos) << run.output;
}

}  // namespace
