#include "cq/gpu/vg_context.h"

#include <vector>

#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/nvg_backend.h"

namespace cq::gpu {

void installTextureHooks() { vg::setTextureHooks(&vgTextureCreated, &vgTextureDeleted); }

NVGcontext* createVgContext() {
  if (!ensureRunning()) return nullptr;
  installTextureHooks();
  NVGcontext* ctx = vg::createContext(0);
  if (!ctx) return nullptr;
  vg::setViewHook(ctx, &vgViewHook, nullptr);
  vg::setStateHook(ctx, &vgStateHook, nullptr);
  return ctx;
}

void deleteVgContext(NVGcontext* ctx) { vg::deleteContext(ctx); }

uint16_t vgViewHook(void*, bool* upsideDown) {
  bool fb = false;
  uint16_t view = passView(fb);
  if (upsideDown) *upsideDown = fb;
  return view;
}

uint64_t vgStateHook(void*) { return vgStateBits(); }

void vgTextureCreated(uint16_t handle, int width, int height, int type, bool mips) {
  registerTexture(handle, width, height, type == NVG_TEXTURE_RGBA ? RGBA8 : R8, mips);
}

void vgTextureDeleted(uint16_t handle) { forgetTexture(handle); }

void swapRgb10(const uint32_t* in, uint32_t* out, int width, int height) {
  size_t n = size_t(width) * size_t(height);
  for (size_t i = 0; i < n; ++i) {
    uint32_t w = in[i];
    out[i] = ((w >> 20) & 0x3ffu) | (w & (0x3ffu << 10)) | ((w & 0x3ffu) << 20) | (3u << 30);
  }
}

int createImage(NVGcontext* ctx, int width, int height, const void* pixels, bool packed10, int flags,
                bool sixteenBit) {
  if (!ctx || width <= 0 || height <= 0 || !pixels) return 0;
  if (!packed10 && !sixteenBit)
    return nvgCreateImageRGBA(ctx, width, height, flags, static_cast<const unsigned char*>(pixels));
  int32_t texture = 0;
  if (sixteenBit) {
    texture = createTexture(width, height, RGBA16, pixels, 0, false);
  } else {
    std::vector<uint32_t> swapped(size_t(width) * height);
    swapRgb10(static_cast<const uint32_t*>(pixels), swapped.data(), width, height);
    texture = createTexture(width, height, RGB10A2, swapped.data(), 0, false);
  }
  if (texture == 0) return 0;
  int image = vg::imageOverTextureEx(ctx, uint16_t(texture - 1), width, height, flags & ~kImageBorrowed, true);
  if (image == 0) releaseTexture(texture);
  return image;
}

void updateImage(NVGcontext* ctx, int image, int width, int height, const void* pixels, bool packed10,
                 bool sixteenBit) {
  if (!ctx || image == 0 || !pixels) return;
  if (!packed10 && !sixteenBit) {
    nvgUpdateImage(ctx, image, static_cast<const unsigned char*>(pixels));
    return;
  }
  uint16_t handle = vg::textureOfImage(ctx, image);
  if (handle == kInvalidHandle) return;
  if (sixteenBit) {
    updateTexture(int32_t(handle) + 1, 0, 0, width, height, pixels, 0);
    return;
  }
  std::vector<uint32_t> swapped(size_t(width) * height);
  swapRgb10(static_cast<const uint32_t*>(pixels), swapped.data(), width, height);
  updateTexture(int32_t(handle) + 1, 0, 0, width, height, swapped.data(), 0);
}

int wrapTexture(NVGcontext* ctx, int32_t texture, int width, int height, int flags) {
  if (!ctx || texture == 0) return 0;
  return vg::imageOverTextureEx(ctx, uint16_t(texture - 1), width, height, flags & ~kImageBorrowed,
                                (flags & kImageBorrowed) == 0);
}

int32_t imageTexture(NVGcontext* ctx, int image) {
  if (!ctx || image == 0) return 0;
  uint16_t handle = vg::textureOfImage(ctx, image);
  return handle == kInvalidHandle ? 0 : int32_t(handle) + 1;
}

}  // namespace cq::gpu
