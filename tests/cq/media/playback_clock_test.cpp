#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "compat/miniaudio/miniaudio.h"
#include "cq/media/playback_clock.h"
#include "dravkit/log.h"
#include "quor/app/clock.h"

using namespace cq::media;

namespace {

// What the render callback saw.
struct Renders {
    std::mutex mutex;
    std::vector<std::uint32_t> frames;  // per call
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> slowMs{0};  // how long each call takes

    std::size_t calls() {
        std::lock_guard lock(mutex);
        return frames.size();
    }
    std::uint64_t total() {
        std::lock_guard lock(mutex);
        std::uint64_t t = 0;
        for (auto f : frames) t += f;
        return t;
    }
};

void render(void* user, float* output, std::uint32_t frames) {
    auto* r = static_cast<Renders*>(user);
    if (r->inside.fetch_add(1) != 0) r->overlaps.fetch_add(1);
    std::memset(output, 0, frames * 2 * sizeof(float));  // the whole buffer is there to write
    if (int ms = r->slowMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    {
        std::lock_guard lock(r->mutex);
        r->frames.push_back(frames);
    }
    r->inside.fetch_sub(1);
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The "audio" lines logged since the given count that name this clock.
std::vector<std::string> clockLines(std::uint64_t since, const std::string& name) {
    std::vector<std::string> out;
    for (const dravkit::LogEntry& e : dravkit::logLinesSince(std::size_t(dravkit::logCount() - since)))
        if (e.tag == "audio" && e.text.rfind(name + " clock: ", 0) == 0) out.push_back(e.text);
    return out;
}

// Calls back like a device: `frames` a call every `periodMs` while calling;
// with a burst, `gapMs` of silence after every `burst` calls.
struct FakeDevice {
    PlaybackClock& clock;
    Renders& renders;
    std::uint32_t frames = 480;
    int periodMs = 10;
    int burst = 0;
    int gapMs = 0;
    std::atomic<bool> running{true};
    std::atomic<bool> calling{true};
    std::atomic<int> silent{0};  // calls that found the clock rendering
    std::thread thread{[this] {
        std::vector<float> buffer(2 * frames);
        for (int n = 1; running; ++n) {
            if (calling) {
                if (clock.enterFromDevice()) {
                    render(&renders, buffer.data(), frames);
                    clock.leaveFromDevice();
                } else {
                    silent.fetch_add(1);
                }
            }
            sleepMs(burst > 0 && n % burst == 0 ? gapMs : periodMs);
        }
    }};
    ~FakeDevice() { stop(); }
    void stop() {
        running = false;
        if (thread.joinable()) thread.join();
    }
};

}  // namespace

TEST(PlaybackClock, WithoutADeviceItRendersAtTheSampleRate) {
    Renders renders;
    const std::uint64_t since = dravkit::logCount();
    PlaybackClock clock("nodev", 0, render, &renders);
    EXPECT_EQ(clock.sampleRate, 48000);
    EXPECT_EQ(clock.discard.size(), 24002u);
    clock.noDevice = true;
    EXPECT_FALSE(clock.enterFromDevice());  // the device side writes silence
    const double start = quor::nowSeconds();
    clock.start();
    clock.start();  // a running clock is not started twice
    sleepMs(600);
    clock.stop();
    const double seconds = quor::nowSeconds() - start;
    EXPECT_TRUE(clock.discard.empty());
    ASSERT_GT(renders.calls(), 20u);
    std::vector<std::uint32_t> frames;
    {
        std::lock_guard lock(renders.mutex);
        frames = renders.frames;
    }
    std::sort(frames.begin(), frames.end());
    const std::uint32_t median = frames[frames.size() / 2];
    EXPECT_GE(median, 150u);  // about 4 ms a tick
    EXPECT_LE(median, 320u);  // late wake-ups on a loaded machine make longer ticks
    EXPECT_NEAR(double(renders.total()), 48000 * seconds, 48000 * 0.2);
    const std::vector<std::string> lines = clockLines(since, "nodev");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "nodev clock: the computer's (CLOCK_MONOTONIC), no audio output (miniaudio's null device); "
                        "frames shown at the sequence's rate");

    // Started again after a stop, it renders again.
    const std::size_t before = renders.calls();
    clock.start();
    sleepMs(100);
    clock.stop();
    EXPECT_GT(renders.calls(), before + 5);
    EXPECT_EQ(renders.overlaps.load(), 0);
}

TEST(PlaybackClock, TakesOverWhenTheDeviceFallsSilentAndGivesBack) {
    Renders renders;
    const std::uint64_t since = dravkit::logCount();
    PlaybackClock clock("dev", 48000, render, &renders);
    clock.start();
    FakeDevice device{clock, renders};
    sleepMs(250);
    EXPECT_EQ(renders.total(), renders.calls() * 480) << "the clock rendered while the device called back";
    device.calling = false;  // the device stops asking
    sleepMs(400);
    device.calling = true;
    sleepMs(250);
    clock.stop();
    const std::vector<std::string> lines = clockLines(since, "dev");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "dev clock: the audio device's");
    EXPECT_EQ(lines[1], "dev clock: the computer's (CLOCK_MONOTONIC), the audio device's callback has not come for "
                        "over 100 ms; frames shown at the sequence's rate");
    EXPECT_EQ(lines[2], "dev clock: the audio device's again");
    // About 300 ms of the silence was rendered by the clock, not the 400.
    std::uint64_t byClock = 0;
    {
        std::lock_guard lock(renders.mutex);
        for (auto f : renders.frames)
            if (f != 480) byClock += f;
    }
    EXPECT_GT(byClock, 48000 * 0.15);
    EXPECT_LT(byClock, 48000 * 0.40);
    EXPECT_EQ(renders.overlaps.load(), 0);
}

TEST(PlaybackClock, TheRenderCallbackNeverRunsTwiceAtOnce) {
    Renders renders;
    renders.slowMs = 3;  // each render takes a while, so both sides meet
    PlaybackClock clock("busy", 48000, render, &renders);
    clock.start();
    // A device that calls back in bursts with gaps over 100 ms in between.
    FakeDevice device{clock, renders, 256, 1, 20, 180};
    // Run until the device has met the clock rendering a few times (a
    // loaded machine needs longer for that).
    for (int waited = 0; waited < 8000 && (waited < 1000 || device.silent.load() < 3); waited += 50) sleepMs(50);
    device.stop();
    clock.stop();
    EXPECT_EQ(renders.overlaps.load(), 0);
    EXPECT_GT(device.silent.load(), 0);  // the device found the clock rendering and wrote silence
}

TEST(OutputLatency, SdlBufferPlusOnePeriod) {
    double seconds = -1;
    std::string text;
    EXPECT_FALSE(outputLatency(nullptr, seconds, text));
    EXPECT_EQ(text, "output latency unknown (no device)");
    EXPECT_EQ(seconds, 0);

    ma_context context{ma_backend_null};
    ma_device device{};
    device.pContext = &context;
    EXPECT_FALSE(outputLatency(&device, seconds, text));
    EXPECT_EQ(text, "output latency unknown (not an SDL audio device)");
    context.backend = ma_backend_sdl;
    EXPECT_FALSE(outputLatency(&device, seconds, text));
    EXPECT_EQ(text, "output latency unknown (SDL gave no audio device)");
    device.sdl.deviceID = 2;
    EXPECT_FALSE(outputLatency(&device, seconds, text));
    EXPECT_EQ(text, "output latency unknown (SDL gave no buffer size)");

    device.sdl.obtainedSamples = 480;
    device.sdl.obtainedRate = 48000;
    std::strcpy(device.sdl.driverName, "pulseaudio");
    device.playback.internalSampleRate = 48000;
    device.playback.internalPeriodSizeInFrames = 480;
    EXPECT_TRUE(outputLatency(&device, seconds, text));
    EXPECT_DOUBLE_EQ(seconds, 0.02);
    EXPECT_EQ(text, "output latency 20.0 ms = pulseaudio stream latency 10.0 ms + period 480 frames at 48000 Hz "
                    "(endpoint buffer 480 frames)");
}
