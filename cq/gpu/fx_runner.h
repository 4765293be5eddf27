#pragma once
// The effect pass runner: draws an effect stack's list of passes on the GPU,
// either into one of two half-float targets kept per vector context and slot
// (applyFx, for the compositor and the previews) or from one emulated
// IOSurface into another (runFx, for mattes). UI thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cq/gpu/surface.h"
#include "quor/effects/fx_pass.h"

struct NVGcontext;

namespace cq::gpu {

// The result in the slot's target that the previous call did not use, as a
// borrowed premultiplied nanovg image; 0 with the reason on failure.
int applyFx(NVGcontext* vg, int32_t slotId, int32_t inputTexture, int32_t width, int32_t height,
            const std::vector<quor::FxPass>& passes, double time, std::string& error);
// Runs the passes from `input` into `output` (two different surfaces of one
// size) and marks the output written by the GPU.
bool runFx(IOSurfaceRef input, IOSurfaceRef output, const std::vector<quor::FxPass>& passes, double time,
           std::string& error);
void releaseFxSlots(NVGcontext* vg);
std::string fxStatsLine();

// What the runner holds between runs.
struct FxCacheSizes {
  size_t tables = 0, mattes = 0, intermediates = 0, slots = 0;
};
FxCacheSizes fxCacheSizes();

}  // namespace cq::gpu
