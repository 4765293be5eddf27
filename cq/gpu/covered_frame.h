#pragma once
// Frames drawn whole: a pass whose draws write every pixel of the target
// without blending has no use for the clear that a frame begins with.

namespace cq::gpu {

// The frame begun on the current target (useTarget, beginFrame) is drawn
// whole, every pixel without blending: the target is not cleared first.
void skipFrameClear();

}  // namespace cq::gpu
