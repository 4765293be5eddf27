#include "cq/gpu/motion_state.h"

#include "compat/nanovg/nanovg.h"

namespace quor {

MotionRenderer& MotionRenderer::instance() {
  // Never destroyed: GPU objects must not be released after the device stops.
  static MotionRenderer* renderer = new MotionRenderer();
  return *renderer;
}

MotionRenderer::PictureSlot& MotionRenderer::pictureSlot(NVGcontext* ctx, int32_t n) {
  auto [it, made] = slots.try_emplace({ctx, n});
  if (made) {
    it->second.context = ctx;
    it->second.slot = n;
  }
  return it->second;
}

void MotionRenderer::releaseSlot(PictureSlot& s) {
  for (int i = 0; i < 2; ++i) {
    s.targets[i].release();
    s.targetHandles[i] = 0xffff;
    if (s.images[i] != 0 && s.context) nvgDeleteImage(s.context, s.images[i]);
    s.images[i] = 0;
  }
  s.resultImage = 0;
  s.aheadWaiting = false;
  s.aheadOff = false;
}

void MotionRenderer::clearTextures() {
  for (auto& [key, handle] : textures)
    if (handle != 0xffff) bgfx::destroy(bgfx::TextureHandle{handle});
  textures.clear();
}

uint16_t MotionRenderer::outOfRoom(void* user) {
  auto* r = static_cast<MotionRenderer*>(user);
  cq::gpu::present();
  return cq::gpu::openRawView(r->outOfRoomFrameBuffer, r->outOfRoomWidth, r->outOfRoomHeight, false);
}

}  // namespace quor
