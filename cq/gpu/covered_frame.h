#pragma once
// Frames drawn whole: a pass whose draws write every pixel of the target
// without blending has no use for the clear that a frame begins with.

#include <cstdint>

namespace cq::gpu {

// The frame begun on the current target (useTarget, beginFrame) is drawn
// whole, every pixel without blending: the target is not cleared first.
void skipFrameClear();

// The frame begun on the current target drawn whole by a copy of `texture`,
// of the target's size, texel for pixel (no filtering, no blending), with no
// clear before it. False, and nothing done, where the target or the texture
// allows no copy (a window's swap chain, another size or kind of pixels).
bool copyOverFrame(int32_t texture);

}  // namespace cq::gpu
