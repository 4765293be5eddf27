#include "cq/media/playback_clock.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <pthread.h>

#include "compat/miniaudio/miniaudio.h"
#include "dravkit/log.h"
#include "dravkit/sys/shims.h"
#include "quor/app/clock.h"

namespace cq::media {

namespace {

constexpr double kSilenceLimit = 0.1;  // seconds without a device callback
constexpr double kMaxTick = 0.25;      // seconds one tick may make up for

// Thread names keep 15 characters here.
void nameThisThread(const char* name) {
    char cut[16] = {};
    for (int i = 0; i < 15 && name[i]; ++i) cut[i] = name[i];
    pthread_setname_np(pthread_self(), cut);
}

}  // namespace

PlaybackClock::PlaybackClock(const char* clockName, double rate, RenderCallback renderCallback, void* userData)
    : name(clockName), sampleRate(rate > 0 ? rate : 48000.0), render(renderCallback), user(userData) {
    makeDiscardBuffer();
}

PlaybackClock::~PlaybackClock() { stop(); }

void PlaybackClock::makeDiscardBuffer() {
    const std::size_t frames = std::size_t(std::ceil(sampleRate * kMaxTick));
    discard.assign(2 * frames + 2, 0.0f);
}

void PlaybackClock::start() {
    if (thread.joinable()) return;
    // A stop freed the buffer; a clock started again needs it back.
    if (discard.empty()) makeDiscardBuffer();
    stopFlag.store(false);
    lastDeviceCallback.store(quor::nowSeconds(), std::memory_order_relaxed);
    thread = std::thread([this] { run(); });
}

void PlaybackClock::stop() {
    if (thread.joinable()) {
        stopFlag.store(true);
        thread.join();
    }
    discard.clear();
    discard.shrink_to_fit();
}

bool PlaybackClock::enterFromDevice() {
    if (noDevice) return false;
    lastDeviceCallback.store(quor::nowSeconds(), std::memory_order_relaxed);
    std::uint8_t idle = 0;
    return busy.compare_exchange_strong(idle, 1, std::memory_order_acquire);
}

void PlaybackClock::run() {
    nameThisThread("Cadrell Quor playback clock");
    dravkit::setThreadQos(25, 0);  // above normal when allowed; ignored otherwise
    const std::size_t capacity = discard.size() / 2;
    double previous = quor::nowSeconds();
    double accumulator = 0;
    enum class Mode { none, device, computer } mode = Mode::none;
    bool hadComputer = false;
    while (!stopFlag.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        const double now = quor::nowSeconds();
        const bool computer =
            noDevice || now - lastDeviceCallback.load(std::memory_order_relaxed) > kSilenceLimit;
        const Mode wanted = computer ? Mode::computer : Mode::device;
        if (wanted != mode) {
            if (computer) {
                dravkit::logMessage("audio", "%s clock: the computer's (CLOCK_MONOTONIC), %s; frames shown at the sequence's rate",
                                    name, noDevice ? "no audio output (miniaudio's null device)"
                                                   : "the audio device's callback has not come for over 100 ms");
                hadComputer = true;
            } else {
                dravkit::logMessage("audio", hadComputer ? "%s clock: the audio device's again" : "%s clock: the audio device's",
                                    name);
            }
            mode = wanted;
            accumulator = 0;
        }
        const double elapsed = now - previous;
        previous = now;
        if (!computer) continue;
        accumulator += std::min(elapsed, kMaxTick) * sampleRate;
        const std::size_t n = std::min(capacity, std::size_t(std::floor(accumulator)));
        std::uint8_t idle = 0;
        if (n > 0 && busy.compare_exchange_strong(idle, 1, std::memory_order_acquire)) {
            accumulator -= double(n);
            render(user, discard.data(), std::uint32_t(n));
            busy.store(0, std::memory_order_release);
        }
    }
}

bool outputLatency(const ma_device* device, double& seconds, std::string& text) {
    seconds = 0;
    if (!device) {
        text = "output latency unknown (no device)";
        return false;
    }
    if (!device->pContext || device->pContext->backend != ma_backend_sdl) {
        text = "output latency unknown (not an SDL audio device)";
        return false;
    }
    if (device->sdl.deviceID == 0) {
        text = "output latency unknown (SDL gave no audio device)";
        return false;
    }
    if (device->sdl.obtainedSamples == 0 || device->sdl.obtainedRate == 0) {
        text = "output latency unknown (SDL gave no buffer size)";
        return false;
    }
    // What SDL holds before the device plays it, and one more period.
    const double stream = double(device->sdl.obtainedSamples) / device->sdl.obtainedRate;
    const ma_uint32 period = device->playback.internalPeriodSizeInFrames;
    const ma_uint32 rate = device->playback.internalSampleRate;
    seconds = (rate ? double(period) / rate : 0.0) + stream;
    const std::string driver(device->sdl.driverName, strnlen(device->sdl.driverName, sizeof device->sdl.driverName));
    text = dravkit::formatString(
        "output latency %.1f ms = %s stream latency %.1f ms + period %u frames at %.0f Hz (endpoint buffer %u frames)",
        seconds * 1000.0, driver.empty() ? "SDL" : driver.c_str(), stream * 1000.0, period, double(rate),
        device->sdl.obtainedSamples);
    return true;
}

}  // namespace cq::media
