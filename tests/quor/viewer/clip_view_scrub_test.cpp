// Audio While Scrubbing in a window: the ruler's grains on the scrub
// player, none while something plays or with the switch off, and a library
// skim's grains counted when the skim ends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "cadrell/source_audio.h"
#include "cq/media/movie_sound.h"
#include "quor/app/quor_app.h"
#include "quor/audio/app_playback.h"
#include "quor/audio/audio_cache.h"
#include "quor/audio/audio_output.h"
#include "quor/audio/fx_runtime.h"
#include "quor/viewer/clip_view.h"
#include "quor/viewer/clip_view_scrub.h"
#include "tests/cq/media/movie_files.h"
#include "tests/quor/app/app_test_support.h"

namespace quor {
namespace {

QuorOptions scripted() {
    QuorOptions o;
    o.exitAfterSeconds = 60;  // a scripted run: the null device, every grain logged
    return o;
}

TEST(ClipViewScrub, TheRulersDragPlaysOneGrainPerFrameOnTheScrubPlayerAlone) {
    apptest::FakeClock clock;
    auto app = apptest::makeApp(clock, scripted());
    app->update();  // the sequence's program
    ASSERT_TRUE(app->playback->program);
    apptest::LogTap tap("scrub");
    app->playhead = 10;
    updateScrubSound(*app);
    EXPECT_TRUE(tap.lines().empty()) << "no drag, no grain";

    app->timeline.dragMode = 1;  // the playhead dragged on the ruler
    updateScrubSound(*app);
    updateScrubSound(*app);  // held still: one grain
    std::vector<std::string> lines = tap.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Audio While Scrubbing: grains through ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "the sequence: a grain of its sound at 00:00:00:10 (0.400 s), 90 ms (the playhead scrubbed "
                        "on the ruler; not heard: the null device)");
    ASSERT_TRUE(app->clipViewer->scrub && app->clipViewer->scrub->player);
    EXPECT_NE(app->clipViewer->scrub->player.get(), app->audioOutput.get());

    // Nothing while a play waits to start, nor with the switch off.
    struct Case {
        bool pending, switchedOn;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        app->playhead += 1;
        app->play.pending = c.pending;
        audioWhileScrubbing() = c.switchedOn;
        updateScrubSound(*app);
        EXPECT_EQ(tap.lines().size(), 2u) << c.pending << c.switchedOn;
    }
    audioWhileScrubbing() = true;
    app->play.pending = false;
}

TEST(ClipViewScrub, TheSequenceGrainIsACopyCutAfter90msWithFreshEffects) {
    auto program = std::make_shared<Mixer::Program>();
    program->length = 30;
    program->buses.resize(1);
    AudioFxPlan::Effect gain;
    gain.key = "track 0:g";
    gain.kind = dravkit::audiofx::gain;
    gain.slots.resize(4);
    program->chains.push_back({"track 0", {gain}, 0});
    program->buses[0].chain = 0;
    program->runtime = FxRuntime::instantiate(*program, 48000, nullptr, false);
    const auto grain = sequenceGrainProgram(program, 12);
    ASSERT_NE(grain, nullptr);
    EXPECT_NEAR(grain->length, 12.09, 1e-9);
    EXPECT_DOUBLE_EQ(program->length, 30);  // the main player's stays whole
    ASSERT_NE(grain->runtime, nullptr);
    EXPECT_NE(grain->runtime, program->runtime);
    program->chains.clear();
    EXPECT_EQ(sequenceGrainProgram(program, 1)->runtime, nullptr);
    EXPECT_EQ(sequenceGrainProgram(nullptr, 1), nullptr);
}

TEST(ClipViewScrub, ASkimsGrainsAreCountedWhenTheSkimEnds) {
    movie_test::ScratchFolder folder("clipscrub");
    const std::string wav = folder.path("tone.wav");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 '" +
                           wav + "'")
                              .c_str()),
              0);
    const SoundDecoders savedDecoders = soundDecoders();
    const OpenServices savedOpen = openServices();
    cq::media::installSoundServices();
    {
        auto app = std::make_unique<QuorApp>(nullptr, scripted(), false);
        LibrarySkim skim;
        skim.path = wav;
        skim.name = "tone.wav";
        skim.frame = 5;
        skim.hasSound = true;
        apptest::LogTap tap("library");
        // The sound is asked for at once; its grains begin when it is decoded.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (app->clipViewer->skimmedPath.empty() || !app->clipViewer->scrub || !app->clipViewer->scrub->grainCount) {
            ASSERT_LT(std::chrono::steady_clock::now(), limit) << "no grain";
            app->update();  // the cache collects what its worker decoded
            followLibrarySkim(*app, skim);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        followLibrarySkim(*app, skim);  // the same frame: no second grain
        EXPECT_EQ(app->clipViewer->scrub->grainCount, 1);
        followLibrarySkim(*app, LibrarySkim{});  // the skim is over
        EXPECT_TRUE(app->clipViewer->skimmedPath.empty());
        EXPECT_EQ(tap.lines(), std::vector<std::string>{
                                   "tone.wav: 1 grain(s) of its sound while skimmed (Audio While Scrubbing; not heard: "
                                   "the null device)"});
    }
    soundDecoders() = savedDecoders;
    openServices() = savedOpen;
}

}  // namespace
}  // namespace quor
