#include <gtest/gtest.h>

#include "cadrell/source_audio.h"
#include "dravkit/log.h"
#include "quor/viewer/scrub_sound.h"

namespace {

std::shared_ptr<const cadrell::SourceAudio> sound(double seconds) {
    auto s = std::make_shared<cadrell::SourceAudio>();
    s->buffer = dravkit::AudioBuffer(48000, 2, std::int64_t(seconds * 48000));
    return s;
}

TEST(ScrubSound, AGrainIsShorterNearTheEndAndNoneAfterIt) {
    const auto s = sound(1.0);
    struct Case {
        double t, length;  // length -1: no grain
    };
    const Case cases[] = {{0, 0.09}, {0.5, 0.09}, {0.95, 0.05}, {1.0, -1}, {1.5, -1}};
    for (const Case& c : cases) {
        const auto program = quor::sourceGrainProgram(s, c.t);
        if (c.length < 0) {
            EXPECT_EQ(program, nullptr) << c.t;
            continue;
        }
        ASSERT_NE(program, nullptr) << c.t;
        ASSERT_EQ(program->clips.size(), 1u);
        EXPECT_NEAR(program->clips[0].length, c.length, 1e-9) << c.t;
        EXPECT_DOUBLE_EQ(program->clips[0].sourceIn, c.t);
        EXPECT_DOUBLE_EQ(program->clips[0].fadeOut, 0.03);
        EXPECT_NEAR(program->length, c.t + 0.09, 1e-9);
    }
}

struct Player {
    bool opens = true, playing = false;
    int opened = 0, grains = 0;
    float gain = -1;
    quor::ScrubSound scrub{quor::GrainPlayer{
        [this](bool, std::string& d) {
            ++opened;
            d = opens ? "the null device" : "no device";
            return opens;
        },
        [this] { return playing; }, [this](std::shared_ptr<const quor::Mixer::Program>) { ++grains; }, [](bool) {},
        [](double) {}, [this](double) { playing = true; }, [this](float g) { gain = g; }}};
};

TEST(ScrubSound, OneGrainPerNewFrameAtMostOnePer45ms) {
    const auto s = sound(10);
    const quor::GrainFunction grain = [&s](double t) { return quor::sourceGrainProgram(s, t); };
    struct Step {
        const char* key;
        std::int64_t frame;
        double now;
        bool playing;  // the last grain still sounds
        bool starts;
    };
    const Step steps[] = {
        {"clip:a", 10, 0.000, false, true},
        {"clip:a", 10, 0.100, false, false},  // held still
        {"clip:a", 11, 0.020, true, false},   // too soon while it sounds
        {"clip:a", 11, 0.050, true, true},
        {"clip:a", 12, 0.060, false, true},   // the grain ended: no wait
        {"clip:b", 12, 0.070, false, true},  // another source at the same frame
        {"clip:a", 12, 0.080, true, false},  // the 45 ms hold counts across sources
        {"clip:b", -1, 1.000, false, false},
    };
    Player p;
    for (const Step& st : steps) {
        p.playing = st.playing;
        const bool started = p.scrub.playGrain(st.key, st.frame, 25, st.now, grain, "test", "a", "tc");
        EXPECT_EQ(started, st.starts) << st.key << " " << st.frame << " " << st.now;
    }
    EXPECT_EQ(p.opened, 1);
}

TEST(ScrubSound, AnOutputThatCannotOpenEndsTheGrainsAndOffOrMutedIsSilent) {
    const auto s = sound(10);
    const quor::GrainFunction grain = [&s](double t) { return quor::sourceGrainProgram(s, t); };
    Player p;
    p.opens = false;
    EXPECT_FALSE(p.scrub.playGrain("timeline", 1, 25, 0, grain, "test", "a", "tc"));
    EXPECT_FALSE(p.scrub.playGrain("timeline", 2, 25, 1, grain, "test", "a", "tc"));
    EXPECT_TRUE(p.scrub.failed());
    EXPECT_EQ(p.opened, 1);

    Player q;
    q.scrub.enabled = false;
    EXPECT_FALSE(q.scrub.playGrain("timeline", 1, 25, 0, grain, "test", "a", "tc"));
    q.scrub.enabled = true;
    q.scrub.gain = 0;  // "--mute"
    q.scrub.nullDevice = true;
    const std::uint64_t since = dravkit::logCount();
    EXPECT_TRUE(q.scrub.playGrain("timeline", 1, 25, 0, grain, "test", "a", "tc"));
    EXPECT_EQ(q.gain, 0.0f);
    const auto lines = dravkit::logLinesSince(std::size_t(dravkit::logCount() - since));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].text, "a: a grain of its sound at tc (0.040 s), 90 ms (test; not heard: the null device)");
}

}  // namespace
