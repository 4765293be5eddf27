#pragma once
// The play clock when the audio device does not call back: a thread that
// watches the device's callbacks and, while they are missing (no device, or
// a device that stopped asking), runs the same render callback itself at
// the sample rate, paced by the monotonic clock, into a buffer nobody hears.
// A busy flag keeps the render callback from running on two threads at once.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

struct ma_device;

namespace cq::media {

// Renders that many frames of interleaved stereo floats.
using RenderCallback = void (*)(void* user, float* output, std::uint32_t frames);

class PlaybackClock {
public:
    PlaybackClock(const char* name, double sampleRate, RenderCallback render, void* user);
    ~PlaybackClock();
    PlaybackClock(const PlaybackClock&) = delete;
    PlaybackClock& operator=(const PlaybackClock&) = delete;

    // Starts the thread when none runs; throws std::system_error when it
    // cannot be made.
    void start();
    // Ends the thread when one runs, then frees the discard buffer.
    void stop();
    // First thing in the device's data callback. True: render, then call
    // leaveFromDevice. False: write silence and render nothing.
    bool enterFromDevice();
    void leaveFromDevice() { busy.store(0, std::memory_order_release); }

    const char* name;
    double sampleRate;  // 48000 when given as 0 or less
    RenderCallback render;
    void* user;
    std::vector<float> discard;  // what the clock renders into
    std::thread thread;
    std::atomic<bool> stopFlag{false};
    std::atomic<std::uint8_t> busy{0};
    // Set by the owner before start when the output runs on the null device.
    bool noDevice = false;
    std::atomic<double> lastDeviceCallback{0};

private:
    void makeDiscardBuffer();
    void run();
};

// How late sound leaves the speakers: SDL's buffer plus one device period.
// False with the reason in `text` when it cannot be known.
bool outputLatency(const ma_device* device, double& seconds, std::string& text);

}  // namespace cq::media
