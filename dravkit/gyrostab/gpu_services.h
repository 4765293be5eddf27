#pragma once
// What the gyro warp asks of the GPU layer, filled once at start-up by the
// platform layer (the engine itself links no GPU code). Every entry may be
// empty: then nothing is posted and nothing released.

#include <cstdint>
#include <functional>
#include <string>

namespace dravkit::gyrostab {

// A render target as the GPU layer hands it out: raw handles, 0xffff when
// absent.
struct GpuTarget {
    uint16_t color = 0xffff;
    uint16_t stencil = 0xffff;
    uint16_t frameBuffer = 0xffff;
    int32_t width = 0, height = 0;

    bool empty() const { return color == 0xffff && stencil == 0xffff && frameBuffer == 0xffff; }
};

struct GpuServices {
    // Runs the work on the UI thread (at once when called there), waiting at
    // most the time-out; false with the reason when it did not run in time
    // or cannot run. Work that timed out stays queued and runs later.
    std::function<bool(const std::function<void()>& work, std::string& error, int64_t timeoutMs)> postWork;
    // Both leave the value empty. UI thread only.
    std::function<void(int32_t& texturePlusOne)> releaseTexture;
    std::function<void(GpuTarget& target)> releaseTarget;
};

GpuServices& gpuServices();

}  // namespace dravkit::gyrostab
