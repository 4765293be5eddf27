#include "cq/color/slots.h"

#include "compat/bgfx/bgfx.h"
#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"

#include <algorithm>

namespace cq::color {

bool TargetSlot::ensure(NVGcontext* vg, int32_t w, int32_t h, bool half, bool withMips) {
  if (frameBuffer && width == w && height == h && halfFloat == half && mips == withMips) return true;
  release(vg);
  if (!cq::gpu::makeFrameBuffer(frameBuffer, texture, w, h, half ? cq::gpu::RGBA16F : cq::gpu::RGBA8, withMips,
                                false))
    return false;
  int flags = cq::gpu::kImageBorrowed | NVG_IMAGE_PREMULTIPLIED | (withMips ? NVG_IMAGE_GENERATE_MIPMAPS : 0);
  image = cq::gpu::wrapTexture(vg, texture, w, h, flags);
  if (image == 0) {
    cq::gpu::releaseFrameBuffer(frameBuffer, texture);
    return false;
  }
  width = w;
  height = h;
  halfFloat = half;
  mips = withMips;
  return true;
}

void TargetSlot::release(NVGcontext* vg) {
  if (image && vg) nvgDeleteImage(vg, image);
  if (frameBuffer || texture) cq::gpu::releaseFrameBuffer(frameBuffer, texture);
  *this = TargetSlot{};
}

int64_t TargetSlot::bytes() const {
  if (!texture) return 0;
  int64_t b = int64_t(width) * height * 4 * (halfFloat ? 2 : 1);
  return mips ? b * 4 / 3 : b;
}

void targetSize(int32_t width, int32_t height, int32_t largestWidth, int32_t largestHeight, int32_t& outWidth,
                int32_t& outHeight) {
  outWidth = std::min(width, std::max(largestWidth, 1));
  outHeight = std::min(height, std::max(largestHeight, 1));
}

bool submitPass(int32_t frameBuffer, int32_t width, int32_t height, int32_t program, int32_t texture) {
  uint16_t view = cq::gpu::openView(frameBuffer, width, height, false);
  if (!cq::gpu::setQuad(0, 0, 1, 1)) return false;
  uint16_t sampler = cq::gpu::uniform("s_picture", bgfx::UniformType::Sampler, 1);
  bgfx::setTexture(0, {sampler}, {uint16_t(texture - 1)});
  bgfx::setState(BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A);
  bgfx::submit(view, {uint16_t(program - 1)}, 0, BGFX_DISCARD_ALL);
  return true;
}

}  // namespace cq::color
