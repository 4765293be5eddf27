#pragma once
// A small ring of GPU surfaces drawn for a window outside the main swap
// chain (a floating palette): one is drawn into while the latest finished
// one is shown. UI thread only.

#include <cstdint>

#include "cq/gpu/gpu.h"

namespace quor {

class ReadbackRing {
public:
    ReadbackRing() = default;
    ~ReadbackRing();
    ReadbackRing(const ReadbackRing&) = delete;
    ReadbackRing& operator=(const ReadbackRing&) = delete;

    // Picks a surface other than the latest, made width x height pixels,
    // clears it and makes it the drawing target; false for an empty size or
    // when the surface cannot be made.
    bool begin(int width, int height);
    // Ends the drawing into the current surface and makes it the latest.
    void submit();
    // The latest finished surface's texture (0: none) and its size.
    std::int32_t latest(int& width, int& height) const;
    // Lets the GPU surfaces go; the ring can begin again.
    void release();

private:
    static constexpr int kSurfaces = 3;
    struct Surface {
        std::int32_t frameBuffer = 0, texture = 0;
        int width = 0, height = 0;
    };
    Surface surfaces_[kSurfaces];
    int latest_ = -1, drawing_ = -1;
    cq::gpu::Pass saved_;
};

}  // namespace quor
