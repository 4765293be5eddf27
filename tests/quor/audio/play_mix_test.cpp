#include "quor/audio/play_mix.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quor/audio/sound_store.h"
#include "tests/quor/audio/mix_fixture.h"

namespace quor::Mixer {
namespace {

using testing::clipOf;
using testing::dcSource;
using testing::MadeSource;

struct Heard {
    double t;
    float left, right;
};

// Renders the program at the listed times (one call) and compares each.
void expectHeard(const Program& p, const std::vector<Heard>& want, const std::string& name,
                 PeakSlots* meters = nullptr) {
    std::vector<double> times;
    for (const Heard& h : want) times.push_back(h.t);
    const int n = int(times.size());
    std::vector<float> l(times.size()), r(times.size()), sl(times.size()), sr(times.size());
    renderProgram(p, times.data(), n, l.data(), r.data(), sl.data(), sr.data(), nullptr, meters);
    for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(l[k], want[k].left, 1e-5) << name << " left at t=" << want[k].t;
        EXPECT_NEAR(r[k], want[k].right, 1e-5) << name << " right at t=" << want[k].t;
    }
}

Program withTracks(int tracks) {
    Program p;
    p.buses.resize(std::size_t(tracks));
    return p;
}

TEST(ProgramMix, ProgramsWithKnownAnswers) {
    const MadeSource one = dcSource(10, 2, 1.0f, 1.0f);
    const MadeSource mono = dcSource(10, 1, 0.5f);
    // The left channel holds its own time in seconds: reads show where they are.
    const MadeSource ramp(48000, 2, 480000, [](int c, std::int64_t i) { return c == 0 ? float(i) / 48000 : 0.0f; });
    const double h = std::sqrt(0.5);

    struct Case {
        std::string name;
        std::function<Program()> make;
        std::vector<Heard> heard;
    };
    const std::vector<Case> cases = {
        {"equal-power crossfade",
         [&] {
             Program p = withTracks(1);
             Clip a = clipOf(one, 0, 2), b = clipOf(one, 1, 2);
             a.crossfadeOut = b.crossfadeIn = true;
             a.crossfadeOutStart = b.crossfadeInStart = 1;
             a.crossfadeOutEnd = b.crossfadeInEnd = 2;
             p.clips = {a, b};
             return p;
         },
         {{0.5, 1, 1}, {1.0, 1, 1}, {1.5, float(2 * h), float(2 * h)}, {2.5, 1, 1}}},
        {"pan 0.5 on the clip and on the track",
         [&] {
             Program p = withTracks(2);
             Clip a = clipOf(one, 0, 1, 0);
             a.pan.points = {{0.0, 0.5}};
             Clip b = clipOf(one, 2, 1, 1);
             p.clips = {a, b};
             std::tie(p.buses[1].leftGain, p.buses[1].rightGain) = balance(0, 0.5);
             return p;
         },
         {{0.5, 0.5, 1}, {2.5, 0.5, 1}}},
        {"a stage window over a clip",
         [&] {
             Program p = withTracks(1);
             Clip a = clipOf(one, 0, 4);
             Stage s;
             s.windowStart = 1;
             s.windowEnd = 2;
             s.volume.points = {{0.0, -6.0206}};
             a.stages = {s};
             p.clips = {a};
             return p;
         },
         {{0.5, 0, 0}, {1.5, 0.5, 0.5}, {2.5, 0, 0}}},
        {"a mono source on both sides with each side's gain",
         [&] {
             Program p = withTracks(1);
             Clip a = clipOf(mono, 0, 1);
             a.leftGain = 0.5f;
             a.rightGain = 2.0f;
             p.clips = {a};
             return p;
         },
         {{0.5, 0.25, 1.0}}},
        {"a reversed clip reads backwards from its in-point",
         [&] {
             Program p = withTracks(1);
             Clip a = clipOf(ramp, 5, 3);
             a.sourceIn = 2;
             a.reverse = true;
             p.clips = {a};
             return p;
         },
         {{5.25, 1.75, 0}, {6.5, 0.5, 0}, {7.5, 0, 0}}},
        {"a clip at twice the speed",
         [&] {
             Program p = withTracks(1);
             Clip a = clipOf(ramp, 1, 2);
             a.sourceIn = 1;
             a.speed = 2;
             p.clips = {a};
             return p;
         },
         {{1.5, 2.0, 0}, {2.25, 3.5, 0}}},
        {"track and master volume curves and gains",
         [&] {
             Program p = withTracks(1);
             p.clips = {clipOf(one, 0, 4)};
             p.buses[0].volume.points = {{0.0, 0.0}, {2.0, -20.0}};
             p.masterLeftGain = 0.5f;
             return p;
         },
         {{0.0, 0.5, 1}, {2.0, 0.05f, 0.1f}}},
        {"times before every clip",
         [&] {
             Program p = withTracks(1);
             p.clips = {clipOf(one, 5, 1)};
             return p;
         },
         {{0.0, 0, 0}, {4.99, 0, 0}}},
        {"a program with a chain but no runtime renders dry",
         [&] {
             Program p = withTracks(1);
             p.clips = {clipOf(one, 0, 1)};
             p.chains.resize(1);
             p.masterChain = 0;
             p.clips[0].chain = 0;
             p.buses[0].leftGain = 0.25f;
             return p;
         },
         {{0.5, 0.25, 1}}},
    };
    for (const Case& c : cases) {
        Program p = c.make();
        p.indexTracks();
        expectHeard(p, c.heard, c.name);
    }
}

TEST(ProgramMix, MetersRaiseOnlyTracksThatSoundAndOnlyTheFirst128) {
    const MadeSource one = dcSource(2, 2, 0.5f, 0.25f);
    Program p = withTracks(131);
    p.clips = {clipOf(one, 0, 1, 0), clipOf(one, 0, 1, 130), clipOf(one, 3, 1, 127)};
    p.indexTracks();
    PeakSlots meters;
    // Track 130 sounds without a meter; track 127's clip is not reached.
    expectHeard(p, {{0.5, 1.0f, 0.5f}}, "track 130", &meters);
    EXPECT_FLOAT_EQ(meters.take(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(meters.take(0, 1), 0.25f);
    EXPECT_EQ(meters.take(0, 0), 0.0f);  // taken
    EXPECT_EQ(meters.take(127, 0), 0.0f);
    EXPECT_EQ(meters.take(130, 0), 0.0f);
}

TEST(ProgramMix, MissingBlocksAreCountedSilenceAndBlockEdgesReadTheGuardFrame) {
    const std::int64_t B = sound::kBlockFrames;
    const MadeSource two(48000, 2, 3 * B, [](int, std::int64_t i) { return float(i % 7); }, {1});
    Program p = withTracks(1);
    p.clips = {clipOf(two, 0, 100)};
    p.indexTracks();
    const double last = double(B - 1) / 48000;
    const std::uint64_t before = SoundStore::misses();
    // Half-way between the last frame of block 0 and the first of block 1
    // (its guard copy); then one frame in the missing block; then block 2.
    const float edge = (float((B - 1) % 7) + float(B % 7)) / 2;
    expectHeard(p,
                {{last + 0.5 / 48000, edge, edge},
                 {double(B + 10) / 48000, 0, 0},
                 {double(2 * B + 3) / 48000, float((2 * B + 3) % 7), float((2 * B + 3) % 7)}},
                "missing block");
    EXPECT_EQ(SoundStore::misses() - before, 1u);
}

TEST(ProgramMix, BlocksOfEvenTimesSoundAsFrameByFrame) {
    // Fades, a crossfade, a block edge, a block not decoded, a reversed and
    // a faster clip: a whole block at once must equal its frames one by one.
    const std::int64_t B = sound::kBlockFrames;
    const MadeSource s(48000, 2, 3 * B, [](int c, std::int64_t i) { return float((i * 7 + c) % 101) / 100; }, {2});
    Program p = withTracks(2);
    Clip a = clipOf(s, 0, 12), b = clipOf(s, 11, 10), r = clipOf(s, 0, 20, 1), f = clipOf(s, 20, 5, 1);
    a.fadeIn = 0.05;
    a.crossfadeOut = b.crossfadeIn = true;
    a.crossfadeOutStart = b.crossfadeInStart = 11;
    a.crossfadeOutEnd = b.crossfadeInEnd = 12;
    b.sourceIn = double(B - 100) / 48000;
    b.fadeOut = 0.5;
    r.reverse = true;
    r.sourceIn = 20;
    f.speed = 1.5;
    p.clips = {a, b, r, f};
    p.indexTracks();
    for (double from : {0.0, 11.99, 12.02, 19.99, 20.49, 21.0 - 1000 / 48000.0, 24.99}) {
        std::vector<double> times(4096);
        for (int k = 0; k < 4096; ++k) times[std::size_t(k)] = from + k / 48000.0;
        std::vector<float> l(4096), rr(4096), sl(4096), sr(4096);
        renderProgram(p, times.data(), 4096, l.data(), rr.data(), sl.data(), sr.data(), nullptr, nullptr);
        for (int k = 0; k < 4096; k += 1) {
            float one[2] = {0, 0}, scratch[2];
            renderProgram(p, &times[std::size_t(k)], 1, &one[0], &one[1], &scratch[0], &scratch[1], nullptr, nullptr);
            ASSERT_NEAR(l[std::size_t(k)], one[0], 1e-5) << "from " << from << " frame " << k;
            ASSERT_NEAR(rr[std::size_t(k)], one[1], 1e-5) << "from " << from << " frame " << k;
        }
    }
}

TEST(ProgramMix, MixdownEqualsRenderingItsTimes) {
    const MadeSource ramp(48000, 2, 96000, [](int c, std::int64_t i) { return c == 0 ? float(i) / 96000 : 0.5f; });
    Program p = withTracks(1);
    Clip a = clipOf(ramp, 0.5, 1.5);
    a.fadeIn = 0.25;
    p.clips = {a};
    p.indexTracks();
    const double start = 0.25;
    const dravkit::AudioBuffer mix = mixdown(p, start, 10000, 48000, nullptr);
    ASSERT_EQ(mix.channels, 2);
    ASSERT_EQ(mix.frames(), 10000);
    for (std::int64_t k : {0, 11999 - 2000, 4095, 4096, 9999}) {
        const double t = double(k) / 48000 + start;
        const double into = t - 0.5;
        const double e = into < 0 ? 0 : std::min(1.0, into / 0.25);
        EXPECT_NEAR(mix.samples[0][std::size_t(k)], e * into / 2, 1e-5) << k;
        EXPECT_NEAR(mix.samples[1][std::size_t(k)], e * 0.5, 1e-5) << k;
    }
}

}  // namespace
}  // namespace quor::Mixer
