#include "quor/effects/readback_ring.h"

namespace quor {

ReadbackRing::~ReadbackRing() { release(); }

bool ReadbackRing::begin(int width, int height) {
    if (width < 1 || height < 1) return false;
    if (drawing_ >= 0) submit();
    const int slot = (latest_ + 1) % kSurfaces;
    Surface& s = surfaces_[slot];
    if (!s.frameBuffer || s.width != width || s.height != height) {
        if (s.frameBuffer || s.texture) cq::gpu::releaseFrameBuffer(s.frameBuffer, s.texture);
        s = Surface{};
        if (!cq::gpu::makeFrameBuffer(s.frameBuffer, s.texture, width, height, cq::gpu::RGBA8, false, true))
            return false;
        s.width = width;
        s.height = height;
    }
    saved_ = cq::gpu::currentPass();
    cq::gpu::bindTarget(s.frameBuffer);
    cq::gpu::beginTargetPass(s.frameBuffer, 0, 0, 0, 0, true);
    cq::gpu::bindTarget(s.frameBuffer);
    drawing_ = slot;
    return true;
}

void ReadbackRing::submit() {
    if (drawing_ < 0) return;
    latest_ = drawing_;
    drawing_ = -1;
    cq::gpu::setCurrentPass(saved_);
}

std::int32_t ReadbackRing::latest(int& width, int& height) const {
    if (latest_ < 0) return 0;
    const Surface& s = surfaces_[latest_];
    width = s.width;
    height = s.height;
    return s.texture;
}

void ReadbackRing::release() {
    if (drawing_ >= 0) cq::gpu::setCurrentPass(saved_);
    for (Surface& s : surfaces_) {
        if (s.frameBuffer || s.texture) cq::gpu::releaseFrameBuffer(s.frameBuffer, s.texture);
        s = Surface{};
    }
    latest_ = drawing_ = -1;
}

}  // namespace quor
