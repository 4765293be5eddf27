// The registry of textures and frame buffers, handed out as handle plus one.
#include "cq/gpu/state.h"

#include "dravkit/log.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

namespace cq::gpu {

namespace {

constexpr int32_t kMaxSide = 16384;
constexpr uint64_t kClamp = BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_V_CLAMP;

bool sizeAllowed(int32_t w, int32_t h) { return w >= 1 && w <= kMaxSide && h >= 1 && h <= kMaxSide; }

// Rows of w pixels from a source that advances by pitch (0: tightly packed).
const bgfx::Memory* packRows(const void* pixels, int32_t w, int32_t h, int32_t format, int32_t pitch) {
  uint32_t row = uint32_t(w) * uint32_t(bytesPerPixel(format));
  const bgfx::Memory* mem = bgfx::alloc(row * uint32_t(h));
  const uint8_t* src = static_cast<const uint8_t*>(pixels);
  size_t step = pitch > 0 ? size_t(pitch) : row;
  for (int32_t j = 0; j < h; ++j) std::memcpy(mem->data + size_t(j) * row, src + size_t(j) * step, row);
  return mem;
}

}  // namespace

Registry& registry() {
  static Registry* r = new Registry();
  return *r;
}

int32_t bgfxFormat(int32_t format) {
  switch (format) {
    case BGRA8: return bgfx::TextureFormat::BGRA8;
    case RGBA16F: return bgfx::TextureFormat::RGBA16F;
    case RGBA16: return bgfx::TextureFormat::RGBA16;
    case RGB10A2: return bgfx::TextureFormat::RGB10A2;
    case R8: return bgfx::TextureFormat::R8;
    case RGBA32F: return bgfx::TextureFormat::RGBA32F;
    default: return bgfx::TextureFormat::RGBA8;
  }
}

int32_t bytesPerPixel(int32_t format) {
  switch (format) {
    case RGBA16F:
    case RGBA16: return 8;
    case R8: return 1;
    case RGBA32F: return 16;
    default: return 4;
  }
}

bool FrameBuffer::create(int32_t w, int32_t h, int32_t fmt, bool mips, bool withStencil) {
  release();
  if (!ensureRunning() || !sizeAllowed(w, h)) return false;
  bgfx::TextureHandle c = bgfx::createTexture2D(uint16_t(w), uint16_t(h), mips, 1,
                                                bgfx::TextureFormat::Enum(bgfxFormat(fmt)),
                                                BGFX_TEXTURE_RT | BGFX_TEXTURE_BLIT_DST | kClamp);
  if (!bgfx::isValid(c)) return false;
  bgfx::TextureHandle s = BGFX_INVALID_HANDLE;
  if (withStencil)
    s = bgfx::createTexture2D(uint16_t(w), uint16_t(h), false, 1,
                              bgfx::TextureFormat::Enum(state().stencilFormat), BGFX_TEXTURE_RT_WRITE_ONLY);
  bgfx::TextureHandle both[2] = {c, s};
  bgfx::FrameBufferHandle fb = bgfx::createFrameBuffer(bgfx::isValid(s) ? 2 : 1, both, false);
  if (!bgfx::isValid(fb)) {
    bgfx::destroy(c);
    if (bgfx::isValid(s)) bgfx::destroy(s);
    return false;
  }
  color = c.idx;
  stencil = s.idx;
  frameBuffer = fb.idx;
  width = w;
  height = h;
  format = fmt;
  hasMips = mips;
  Registry& r = registry();
  r.textures[color] = {w, h, fmt, uint8_t(mips), 1, uint32_t(frameBuffer) + 1};
  r.frameBuffers[frameBuffer] = int32_t(color) + 1;
  if (stencil != kInvalidHandle) r.stencils[frameBuffer] = stencil;
  return true;
}

void FrameBuffer::release() {
  Registry& r = registry();
  if (frameBuffer != kInvalidHandle) {
    r.frameBuffers.erase(frameBuffer);
    r.stencils.erase(frameBuffer);
    bgfx::destroy(bgfx::FrameBufferHandle{frameBuffer});
  }
  if (color != kInvalidHandle) {
    r.textures.erase(color);
    dropMipCopy(uint32_t(color) + 1);
    bgfx::destroy(bgfx::TextureHandle{color});
  }
  if (stencil != kInvalidHandle) bgfx::destroy(bgfx::TextureHandle{stencil});
  *this = FrameBuffer();
}

void dropMipCopy(uint32_t texturePlusOne) {
  Registry& r = registry();
  auto it = r.mipCopies.find(texturePlusOne);
  if (it == r.mipCopies.end()) return;
  it->second.copy.release();
  r.mipCopies.erase(texturePlusOne);
}

bool makeFrameBuffer(int32_t& frameBuffer, int32_t& texture, int32_t width, int32_t height, int32_t format,
                     bool hasMips, bool withStencil) {
  FrameBuffer fb;
  if (!fb.create(width, height, format, hasMips, withStencil)) {
    frameBuffer = texture = 0;
    return false;
  }
  frameBuffer = int32_t(fb.frameBuffer) + 1;
  texture = int32_t(fb.color) + 1;
  return true;
}

void releaseFrameBuffer(int32_t& frameBuffer, int32_t& texture) {
  FrameBuffer fb;
  fb.color = uint16_t(texture - 1);
  fb.frameBuffer = uint16_t(frameBuffer - 1);
  if (frameBuffer != 0) {
    auto it = registry().stencils.find(fb.frameBuffer);
    if (it != registry().stencils.end()) fb.stencil = it->second;
  }
  fb.release();
  frameBuffer = texture = 0;
}

int32_t createTexture(int32_t width, int32_t height, int32_t format, const void* pixels, int32_t pitch,
                      bool hasMips) {
  if (!ensureRunning() || !sizeAllowed(width, height)) return 0;
  bgfx::TextureHandle t = bgfx::createTexture2D(uint16_t(width), uint16_t(height), hasMips, 1,
                                                bgfx::TextureFormat::Enum(bgfxFormat(format)),
                                                BGFX_TEXTURE_BLIT_DST | kClamp);
  if (!bgfx::isValid(t)) return 0;
  registry().textures[t.idx] = {width, height, format, uint8_t(hasMips), 0, 0};
  if (pixels)
    bgfx::updateTexture2D(t, 0, 0, 0, 0, uint16_t(width), uint16_t(height),
                          packRows(pixels, width, height, format, pitch), UINT16_MAX);
  return int32_t(t.idx) + 1;
}

void updateTexture(int32_t texture, int32_t x, int32_t y, int32_t width, int32_t height, const void* pixels,
                   int32_t pitch) {
  if (!pixels || width < 1 || height < 1 || texture <= 0) return;
  auto it = registry().textures.find(uint16_t(texture - 1));
  if (it == registry().textures.end()) return;
  const bgfx::Memory* mem = packRows(pixels, width, height, it->second.format, pitch);
  bgfx::updateTexture2D({uint16_t(texture - 1)}, 0, 0, uint16_t(std::clamp(x, 0, 65535)),
                        uint16_t(std::clamp(y, 0, 65535)), uint16_t(std::min(width, 65535)),
                        uint16_t(std::min(height, 65535)), mem, UINT16_MAX);
}

void releaseTexture(int32_t& texture) {
  if (texture == 0) return;
  Registry& r = registry();
  uint16_t handle = uint16_t(texture - 1);
  r.textures.erase(handle);
  dropMipCopy(uint32_t(texture));
  bgfx::destroy(bgfx::TextureHandle{handle});
  // A wrapped texture belongs to its maker: only the reference is dropped.
  r.sharedTextures.erase(handle);
  texture = 0;
}

bool textureInfo(int32_t texture, TextureInfo& out) {
  if (texture <= 0) return false;
  auto it = registry().textures.find(uint16_t(texture - 1));
  if (it == registry().textures.end()) return false;
  out = it->second;
  return true;
}

int32_t frameBufferTexture(int32_t frameBuffer) {
  if (frameBuffer <= 0) return 0;
  auto it = registry().frameBuffers.find(uint16_t(frameBuffer - 1));
  return it == registry().frameBuffers.end() ? 0 : it->second;
}

bool frameBufferSize(int32_t frameBuffer, int32_t& width, int32_t& height) {
  TextureInfo info;
  if (!textureInfo(frameBufferTexture(frameBuffer), info)) return false;
  width = info.width;
  height = info.height;
  return true;
}

void registerTexture(uint16_t handle, int32_t width, int32_t height, int32_t format, bool hasMips) {
  if (handle == kInvalidHandle) return;
  registry().textures[handle] = {width, height, format, uint8_t(hasMips), 0, 0};
}

void forgetTexture(uint16_t handle) {
  registry().textures.erase(handle);
  dropMipCopy(uint32_t(handle) + 1);
}

int32_t openSharedTexture(uintptr_t shared, int32_t width, int32_t height, std::string& error) {
  if (!ensureRunning() || shared == 0 || width <= 0 || height <= 0) {
    error = "no GPU device or no texture";
    return 0;
  }
  if (!d3d11Device()) {
    error = "bgfx does not draw with OpenGL";
    return 0;
  }
  GLuint name = GLuint(shared);
  if (shared > 0xffffffffu || !glIsTexture(name)) {
    error = dravkit::formatString("no GL texture 0x%08lX on the device", static_cast<unsigned long>(shared));
    return 0;
  }
  GLint w = 0, h = 0, internal = 0;
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (glGetError() != GL_NO_ERROR || internal != GL_RGBA8 || w != width || h != height) {
    error = "the shared texture is not RGBA8 of the size asked";
    return 0;
  }
  bgfx::TextureHandle t = bgfx::createTexture2D(uint16_t(width), uint16_t(height), false, 1,
                                                bgfx::TextureFormat::RGBA8, kClamp, nullptr, shared);
  if (!bgfx::isValid(t)) {
    error = "bgfx refused the texture";
    return 0;
  }
  registry().textures[t.idx] = {width, height, RGBA8, 0, 0, 0};
  registry().sharedTextures[t.idx] = shared;
  return int32_t(t.idx) + 1;
}

}  // namespace cq::gpu
