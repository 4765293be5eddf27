// A headless "--play" run plays its sequence's sound files and movie on the
// null device to the end.
#include <gtest/gtest.h>

#include "automation_support.h"
#include "program_run.h"

namespace {

using namespace automationtest;

TEST(ScriptedPlay, WavAacAndMovieClipsPlayToTheEndOfTheSequence) {
    docwin::TempFolder dir;
    const std::string wav = dir / "tone.wav", aac = dir / "tone.m4a", movie = dir / "tone.mov",
                      project = dir / "play.cquor";
    const std::string sine = "ffmpeg -v error -f lavfi -i sine=frequency=440:duration=1:sample_rate=48000 ";
    ASSERT_EQ(std::system((sine + "-ac 2 " + quoted(wav)).c_str()), 0);
    ASSERT_EQ(std::system((sine + "-ac 2 -c:a aac " + quoted(aac)).c_str()), 0);
    ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i color=c=gray:s=64x64:r=25:d=1 -f lavfi -i "
                           "sine=frequency=660:duration=1:sample_rate=48000 -c:v mpeg4 -c:a pcm_s16le -shortest " +
                           quoted(movie))
                              .c_str()),
              0);
    {
        apptest::FakeClock clock;
        auto app = apptest::makeApp(clock);
        const auto sound = [](const char* id, std::int64_t start, const std::string& path) {
            ds::Item item = docwin::clip(id, start, 25);
            item.clip.source.path = path;
            item.clip.picture = false;
            return item;
        };
        quor::Sequence s = docwin::sequenceOf("Main", {sound("i1", 0, wav), sound("i2", 25, aac)}, {25, 1});
        ds::Track second;
        second.id = "t2";
        second.items.push_back(sound("i3", 10, movie));
        s.tracks.push_back(second);
        docwin::loadTimelines(*app, {{"tl1", s}});
        std::string why;
        ASSERT_TRUE(app->document.write(project, why)) << why;
    }
    const ProgramRun run = runProgram({project, "--play", "--exit-after", "5"});
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("[audio] program: 3 clip(s) of the tracks mixed"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("[play] start at 00:00:00:00, +1x (--play)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("end of the sequence reached: stopped at"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("cannot be decoded"), std::string::npos) << run.output;
}

}  // namespace
