#include "quor/audio/audio_output.h"

#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "cq/media/playback_clock.h"
#include "dravkit/log.h"
#include "quor/audio/fx_runtime.h"
#include "tests/quor/audio/alloc_counter.h"
#include "tests/quor/audio/mix_fixture.h"

namespace quor {
namespace {

using testing::clipOf;
using testing::MadeSource;

// Never zero and never repeating, so that a shift shows.
MadeSource wobble() {
    return MadeSource(48000, 2, 48000 * 10, [](int c, std::int64_t i) {
        return float(0.1 + 0.4 * std::fmod(double(i) * 0.6180339887498949, 1.0) + 0.05 * c);
    });
}

std::shared_ptr<const Mixer::Program> programOf(const MadeSource& s, double length,
                                                std::atomic<int>* freed = nullptr,
                                                std::thread::id* freedOn = nullptr) {
    auto p = new Mixer::Program;
    p->buses.resize(1);
    p->clips = {clipOf(s, 0, length)};
    p->length = length;
    p->indexTracks();
    return std::shared_ptr<const Mixer::Program>(p, [freed, freedOn](const Mixer::Program* q) {
        if (freed) ++*freed;
        if (freedOn) *freedOn = std::this_thread::get_id();
        delete q;
    });
}

std::vector<std::string> linesSince(std::uint64_t before, const char* tag) {
    std::vector<std::string> out;
    if (dravkit::logCount() == before) return out;  // 0 asks for every line
    for (const dravkit::LogEntry& e : dravkit::logLinesSince(std::size_t(dravkit::logCount() - before)))
        if (e.tag == tag) out.push_back(e.text);
    return out;
}

// An output whose renders only the test makes: open on the null device,
// then the clock's thread stopped.
struct DrivenOutput : ::testing::Test {
    AudioOutput out;
    std::vector<float> buffer;

    void SetUp() override {
        ASSERT_TRUE(out.open(true)) << out.lastError;
        out.clock()->stop();
    }
    // Renders n frames; left channel.
    std::vector<float> run(int n) {
        buffer.assign(std::size_t(2 * n), -9.0f);
        out.render(buffer.data(), std::uint32_t(n));
        std::vector<float> left(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) left[std::size_t(k)] = buffer[std::size_t(2 * k)];
        return left;
    }
};

TEST_F(DrivenOutput, SeeksJumpAtOnceWhenStoppedAndFadeOutJumpAndFadeInWhilePlaying) {
    const MadeSource one = testing::dcSource(10, 2, 1.0f, 1.0f);
    out.setProgram(programOf(one, 10));
    out.seek(3);
    EXPECT_DOUBLE_EQ(out.position(), 3);  // before any callback
    EXPECT_TRUE(out.seekPending());
    run(64);
    EXPECT_FALSE(out.seekPending());
    EXPECT_DOUBLE_EQ(out.position(), 3);  // stopped: nothing moves

    out.requestStart(1);
    std::vector<float> l = run(400);
    EXPECT_NEAR(l[0], 1.0f / 192, 1e-5);
    EXPECT_NEAR(l[190], 191.0f / 192, 1e-5);
    EXPECT_EQ(l[191], 1.0f);  // exactly: the fade lands on its ends
    // Two seeks between callbacks: only the later one is applied.
    out.seek(7);
    out.seek(1);
    l = run(400);
    EXPECT_NEAR(l[0], 191.0f / 192, 1e-5);  // fading out at the old place
    EXPECT_EQ(l[191], 0.0f);                // the jump
    EXPECT_NEAR(l[192], 1.0f / 192, 1e-5);  // fading in at the new one
    EXPECT_TRUE(out.seekPending());         // published by the next callback
    EXPECT_NEAR(out.position(), 1 + 209.0 / 48000, 1e-9);
    run(1);
    EXPECT_FALSE(out.seekPending());

    // The stop fades out while the position still moves, then stands still.
    out.clearRequest();
    const double before = out.position();
    l = run(300);
    EXPECT_NEAR(l[0], 191.0f / 192, 1e-5);
    EXPECT_EQ(l[200], 0.0f);
    // It moves with every frame whose fade is still above 0.
    EXPECT_NEAR(out.position(), before + 191.0 / 48000, 1e-9);
    run(1);
    EXPECT_EQ(out.positionAt(steadyNowSeconds() + 100), out.position());
}

TEST_F(DrivenOutput, LoopsWrapWithoutAFadeAndEndsStopThePlay) {
    const MadeSource one = testing::dcSource(10, 2, 1.0f, 1.0f);
    out.setProgram(programOf(one, 6));
    out.setLoop(true, 5, 2);  // start after end: no loop
    out.seek(5.9);
    out.requestStart(1);
    run(48000 / 5);
    EXPECT_FALSE(out.playing());
    EXPECT_TRUE(out.ended());
    EXPECT_DOUBLE_EQ(out.position(), 6);  // held at the program's length

    out.setLoop(true, 2, 5);
    out.seek(4.99);
    out.requestStart(1);
    run(192);  // faded in
    std::vector<float> l = run(2400);
    for (float v : l) ASSERT_EQ(v, 1.0f);  // across the wrap
    EXPECT_TRUE(out.playing());
    EXPECT_NEAR(out.position(), 2 + (4.99 + 2592.0 / 48000 - 5), 3e-5);

    out.setLoop(false, 0, 0);
    out.seek(0.01);
    run(1);
    out.requestStart(-1);
    run(48000 / 50);
    EXPECT_FALSE(out.playing());
    EXPECT_TRUE(out.ended());
    EXPECT_EQ(out.position(), 0);
}

TEST_F(DrivenOutput, ReplacedProgramsLiveUntilTheAudioThreadLetsGoAndRenderingAllocatesNothing) {
    const MadeSource s = wobble();
    std::atomic<int> freed{0};
    std::thread::id freedOn;
    out.setProgram(programOf(s, 10, &freed, &freedOn));
    out.requestStart(1);
    run(256);
    // The next one runs effects: a limiter's chain on the master.
    auto withChain = std::make_shared<Mixer::Program>(*programOf(s, 10));
    AudioFxPlan::Effect limiter;
    limiter.key = "master:l";
    limiter.kind = dravkit::audiofx::limiter;
    limiter.slots.resize(3);
    limiter.slots[0].fixed = 5;
    limiter.slots[1].fixed = -1;
    limiter.slots[2].fixed = 80;
    withChain->chains = {{"master", {limiter}, 240}};
    withChain->masterChain = 0;
    withChain->runtime = FxRuntime::instantiate(*withChain, 48000, nullptr, true);
    out.setProgram(withChain);
    EXPECT_EQ(freed, 0);  // announced by the last callback
    out.pruneRetired();
    EXPECT_EQ(freed, 0);
    buffer.assign(2 * 5000, 0.0f);
    std::int64_t allocations = -1;
    {
        testing::AllocationCounter count;
        out.render(buffer.data(), 4096 + 100);
        out.seek(2);
        out.render(buffer.data(), 1000);
        allocations = count.allocations();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(freed, 0);  // only the UI thread's prune frees
    out.pruneRetired();
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(freedOn, std::this_thread::get_id());
    EXPECT_EQ(out.retiredCount(), 1u);
}

// SDL's disk driver writes what the callback produced into a file.
struct DiskOutput : ::testing::Test {
    std::string path;
    void SetUp() override {
        const char* given = std::getenv("SDL_DISKAUDIOFILE");
        if (given) {
            path = given;
        } else {
            // One file per process: two test runs on one machine must not share it.
            path = ::testing::TempDir() + "quor-disk-audio-" + std::to_string(getpid()) + ".raw";
            setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);  // read by SDL when the device opens
        }
        ASSERT_EQ(ma_sdl_use_driver("disk"), MA_SUCCESS);
    }
    void TearDown() override {
        ma_sdl_use_driver("dummy");
        std::remove(path.c_str());
    }
    std::vector<float> written() const {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<float> f(bytes.size() / sizeof(float));
        if (!f.empty()) std::memcpy(f.data(), bytes.data(), f.size() * sizeof(float));
        return f;
    }
};

void sleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// Where in the written left channel the mixdown from `mixFrom` plays at full
// level for 2000 frames; -1 when nowhere.
std::int64_t findMix(const std::vector<float>& file, const std::vector<float>& mix, std::int64_t from) {
    const std::int64_t frames = std::int64_t(file.size() / 2);
    for (std::int64_t j = from; j + 2000 < frames; ++j) {
        bool same = true;
        for (std::int64_t m = 0; m < 2000 && same; ++m)
            same = std::fabs(file[std::size_t(2 * (j + m))] - mix[std::size_t(m)]) < 1e-6f;
        if (same) return j;
    }
    return -1;
}

TEST_F(DiskOutput, TheDeviceWritesTheMixdownAndSeeksFadeOutJumpAndFadeIn) {
    const MadeSource s = wobble();
    std::thread::id freedOn;
    std::atomic<int> freed{0};
    auto program = programOf(s, 10, &freed, &freedOn);
    const dravkit::AudioBuffer mix0 = Mixer::mixdown(*program, 0, 48000, 48000, nullptr);
    const dravkit::AudioBuffer mix5 = Mixer::mixdown(*program, 5, 48000, 48000, nullptr);
    {
        AudioOutput out;
        ASSERT_TRUE(out.open(false)) << out.lastError;
        EXPECT_EQ(out.description.rfind("disk \"", 0), 0u) << out.description;
        EXPECT_GT(out.outputLatency, 0);
        out.setProgram(std::move(program));
        out.requestStart(1);
        sleepSeconds(0.4);
        out.seek(5);
        sleepSeconds(0.4);
        EXPECT_GT(out.positionAt(steadyNowSeconds()), 5.1);
        out.setProgram(nullptr);
        sleepSeconds(0.1);
        out.pruneRetired();
        out.close();
    }
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(freedOn, std::this_thread::get_id());

    const std::vector<float> file = written();
    // The start: 192 frames of fade-in at 0, then the mixdown itself.
    std::int64_t first = 0;
    while (first < std::int64_t(file.size() / 2) && file[std::size_t(2 * first)] == 0) ++first;
    ASSERT_LT(first, std::int64_t(file.size() / 2));
    for (int k = 0; k < 192; ++k)
        ASSERT_NEAR(file[std::size_t(2 * (first + k))], (k + 1) / 192.0f * mix0.samples[0][std::size_t(k)], 1e-5)
            << k;
    for (std::int64_t k = 192; k < 9600; ++k) {
        ASSERT_NEAR(file[std::size_t(2 * (first + k))], mix0.samples[0][std::size_t(k)], 1e-6) << k;
        ASSERT_NEAR(file[std::size_t(2 * (first + k) + 1)], mix0.samples[1][std::size_t(k)], 1e-6) << k;
    }
    // The seek: the sound after 5 s fades in from the frame after the
    // fade-out's 0 (the jump's own frame moves on by one).
    const std::vector<float> at5(mix5.samples[0].begin() + 193, mix5.samples[0].end());
    const std::int64_t full = findMix(file, at5, first + 192);
    ASSERT_GE(full, 0);
    const std::int64_t jump = full - 192;
    EXPECT_EQ(file[std::size_t(2 * (jump - 1))], 0.0f);
    EXPECT_GT(file[std::size_t(2 * (jump - 2))], 0.0f);
    for (int k = 0; k < 192; ++k)
        ASSERT_NEAR(file[std::size_t(2 * (jump + k))], (k + 1) / 192.0f * mix5.samples[0][std::size_t(k + 1)], 1e-5);
}

TEST_F(DiskOutput, ADeviceThatStopsCallingHandsTheRenderToTheClockAndTakesItBack) {
    const MadeSource s = wobble();
    AudioOutput out;
    ASSERT_TRUE(out.open(false)) << out.lastError;
    out.setProgram(programOf(s, 10));
    out.requestStart(1);
    sleepSeconds(0.3);
    const std::uint64_t before = dravkit::logCount();
    ma_device_stop(out.device());
    const double at = out.position();
    sleepSeconds(0.6);
    // At most 0.1 s without a render, then the computer's pace.
    EXPECT_GT(out.position() - at, 0.4);
    ma_device_start(out.device());
    sleepSeconds(0.2);
    const std::vector<std::string> lines = linesSince(before, "audio");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("playback clock: the computer's (CLOCK_MONOTONIC), the audio device's callback", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[1], "playback clock: the audio device's again");
    out.close();
}

TEST(AudioOutputFallback, WithoutADeviceTheOpenFallsBackAndThePlayheadRunsOnTheClock) {
    // SDL's ALSA driver starts without a sound card and then opens nothing; where
    // even it is missing, SDL's own choice (the dummy driver here) answers.
    if (ma_sdl_use_driver("alsa") != MA_SUCCESS) ASSERT_EQ(ma_sdl_use_driver("dummy"), MA_SUCCESS);
    const MadeSource s = wobble();
    const std::uint64_t before = dravkit::logCount();
    AudioOutput out;
    ASSERT_TRUE(out.open(false)) << out.lastError;
    EXPECT_EQ(out.description, "silent: miniaudio's null device (no audio device opened), 48000 Hz stereo f32");
    EXPECT_EQ(out.outputLatency, 0);
    const std::vector<std::string> lines = linesSince(before, "audio");
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("no audio output device could be opened: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("playback runs silent on miniaudio's null device"), std::string::npos);
    out.setProgram(programOf(s, 10));
    out.requestStart(1);
    sleepSeconds(0.5);
    EXPECT_GT(out.positionAt(steadyNowSeconds()), 0.3);
    EXPECT_GT(out.position(), 0.3);
    out.close();
    ma_sdl_use_driver("dummy");
}

}  // namespace
}  // namespace quor
