// The GPU layer's services as the gyro warp in the portable engine reaches
// them.
#include "cq/gpu/gpu.h"
#include "dravkit/gyrostab/gpu_services.h"

namespace cq::gpu {

void installGyroServices() {
  dravkit::gyrostab::GpuServices& s = dravkit::gyrostab::gpuServices();
  s.postWork = postWork;
  s.releaseTexture = [](int32_t& texture) { releaseTexture(texture); };
  s.releaseTarget = [](dravkit::gyrostab::GpuTarget& target) {
    if (target.empty()) return;
    FrameBuffer fb;
    fb.color = target.color;
    fb.stencil = target.stencil;
    fb.frameBuffer = target.frameBuffer;
    fb.release();
    target = {};
  };
}

}  // namespace cq::gpu
