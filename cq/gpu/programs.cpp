// The built-in programs, the full-view quad, blit, copy, solid fill, cleared
// passes and the mip-mapped copies of textures drawn smaller.
#include "cq/gpu/state.h"

#include "dravkit/log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cq::gpu {

namespace {

// The vertex program of every built-in pass: the quad's position is in clip
// space already.
const char kQuadVertex[] = R"(#version 330 core
in vec2 a_position;
in vec2 a_texcoord0;
out vec2 v_texcoord0;
void main() {
  v_texcoord0 = a_texcoord0;
  gl_Position = vec4(a_position, 0.0, 1.0);
}
)";

const char kBlitFragment[] = R"(#version 330 core
uniform sampler2D s_tex;
in vec2 v_texcoord0;
out vec4 fragColor;
void main() { fragColor = texture(s_tex, v_texcoord0); }
)";

const char kSolidFragment[] = R"(#version 330 core
uniform vec4 u_cqColor;
out vec4 fragColor;
void main() { fragColor = u_cqColor; }
)";

}  // namespace

const char* quadVertexSource() { return kQuadVertex; }

namespace {

uint16_t builtIn(const char* name, const char* fragment) {
  return program(name, kQuadVertex, sizeof kQuadVertex, kQuadVertex, sizeof kQuadVertex, fragment,
                 uint32_t(std::strlen(fragment) + 1), fragment, uint32_t(std::strlen(fragment) + 1));
}

uint16_t solidProgram() { return builtIn("cq_solid", kSolidFragment); }

bool exactByte(float v) { return v == 0.0f || v == 1.0f; }

FrameBuffer& scratch() {
  static FrameBuffer* fb = new FrameBuffer();
  return *fb;
}

uint16_t clampU16(int32_t v) { return uint16_t(std::clamp(v, 0, 65535)); }

}  // namespace

uint16_t program(const char* name, const void* vertex, uint32_t vertexSize, const void* vertex12,
                 uint32_t vertex12Size, const void* fragment, uint32_t fragmentSize, const void* fragment12,
                 uint32_t fragment12Size) {
  Registry& r = registry();
  auto it = r.programs.find(name);
  if (it != r.programs.end()) return it->second;
  uint16_t handle = kInvalidHandle;
  if (ensureRunning()) {
    bool d3d12 = state().onDirect3D12;
    bgfx::ShaderHandle vs = bgfx::createShader(d3d12 ? bgfx::makeRef(vertex12, vertex12Size)
                                                     : bgfx::makeRef(vertex, vertexSize));
    bgfx::ShaderHandle fs = bgfx::createShader(d3d12 ? bgfx::makeRef(fragment12, fragment12Size)
                                                     : bgfx::makeRef(fragment, fragmentSize));
    bgfx::ProgramHandle p = BGFX_INVALID_HANDLE;
    if (bgfx::isValid(vs) && bgfx::isValid(fs)) {
      p = bgfx::createProgram(vs, fs, true);
    } else {
      if (bgfx::isValid(vs)) bgfx::destroy(vs);
      if (bgfx::isValid(fs)) bgfx::destroy(fs);
    }
    if (bgfx::isValid(p))
      handle = p.idx;
    else
      dravkit::logMessage("gpu", "the program %s cannot be made on %s", name, describeDevice().c_str());
  }
  r.programs[name] = handle;
  return handle;
}

uint16_t uniform(const char* name, int32_t type, uint16_t count) {
  Registry& r = registry();
  auto it = r.uniforms.find(name);
  if (it != r.uniforms.end()) return it->second;
  uint16_t handle = kInvalidHandle;
  if (state().running) handle = bgfx::createUniform(name, bgfx::UniformType::Enum(type), count).idx;
  r.uniforms[name] = handle;
  return handle;
}

bool setQuad(float left, float top, float right, float bottom) {
  Registry& r = registry();
  if (!r.quadLayoutMade) {
    r.quadLayout.begin()
        .add(bgfx::Attrib::Position, 2, bgfx::AttribType::Float)
        .add(bgfx::Attrib::TexCoord0, 2, bgfx::AttribType::Float)
        .end();
    r.quadLayoutMade = true;
  }
  if (bgfx::getAvailTransientVertexBuffer(6, r.quadLayout) < 6) return false;
  bgfx::TransientVertexBuffer tvb;
  bgfx::allocTransientVertexBuffer(&tvb, 6, r.quadLayout);
  const float v[24] = {-1, 1,  left, top,    1, 1,  right, top,    1,  -1, right, bottom,
                       -1, 1,  left, top,    1, -1, right, bottom, -1, -1, left,  bottom};
  std::memcpy(tvb.data, v, sizeof v);
  bgfx::setVertexBuffer(0, &tvb);
  return true;
}

uint16_t blitProgram() { return builtIn("cq_blit", kBlitFragment); }

bool blit(int32_t texture, float tw, float th, float sx, float sy, float sw, float sh, int32_t frameBuffer, int32_t dx,
          int32_t dy, int32_t dw, int32_t dh, bool linear, bool blend) {
  if (texture == 0 || !(tw > 0) || !(th > 0) || dw <= 0 || dh <= 0) return false;
  if (!ensureRunning()) return false;
  uint16_t prog = blitProgram();
  if (prog == kInvalidHandle) return false;
  uint16_t view = viewOn(frameBuffer, dx, dy, dw, dh);
  if (!setQuad(sx / tw, sy / th, (sx + sw) / tw, (sy + sh) / th)) return false;
  uint16_t sampler = uniform("s_tex", bgfx::UniformType::Sampler, 1);
  bgfx::setTexture(0, {sampler}, {uint16_t(texture - 1)}, linear ? 0xa : 0x14a);
  uint64_t st = BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A;
  if (blend)
    st |= BGFX_STATE_BLEND_FUNC_SEPARATE(BGFX_STATE_BLEND_SRC_ALPHA, BGFX_STATE_BLEND_INV_SRC_ALPHA,
                                         BGFX_STATE_BLEND_ONE, BGFX_STATE_BLEND_INV_SRC_ALPHA);
  bgfx::setState(st);
  bgfx::submit(view, {prog}, 0, BGFX_DISCARD_ALL);
  return true;
}

bool copyTexture(int32_t source, int32_t sx, int32_t sy, int32_t destination, int32_t dx, int32_t dy, int32_t width,
                 int32_t height) {
  TextureInfo src, dst;
  if (!textureInfo(source, src) || !textureInfo(destination, dst) || width <= 0 || height <= 0) return false;
  auto gpuCopy = [&](uint16_t view, uint16_t from) {
    bgfx::touch(view);
    bgfx::blit(view, {uint16_t(destination - 1)}, clampU16(dx), clampU16(dy), {from}, clampU16(sx), clampU16(sy), uint16_t(std::min(width, 65535)), uint16_t(std::min(height, 65535)));
  };
  if (src.format == dst.format) {
    int32_t fb = dst.frameBuffer ? int32_t(dst.frameBuffer) : int32_t(src.frameBuffer);
    uint16_t view = viewOn(fb, 0, 0, std::max(dst.width, 1), std::max(dst.height, 1));
    gpuCopy(view, uint16_t(source - 1));
    return true;
  }
  if (dst.frameBuffer)
    return blit(source, float(src.width), float(src.height), float(sx), float(sy), float(width), float(height),
                int32_t(dst.frameBuffer), dx, dy, width, height, false, false);
  // Between formats into a texture without a frame buffer: draw into a
  // scratch target of the destination's format, then copy within the format.
  FrameBuffer& s = scratch();
  if (s.frameBuffer == kInvalidHandle || s.width < width || s.height < height || s.format != dst.format) {
    int32_t w = s.frameBuffer == kInvalidHandle ? width : std::max(width, s.width);
    int32_t h = s.frameBuffer == kInvalidHandle ? height : std::max(height, s.height);
    if (!s.create(w, h, dst.format, false, false)) return false;
  }
  if (!blit(source, float(src.width), float(src.height), float(sx), float(sy), float(width), float(height),
            int32_t(s.frameBuffer) + 1, 0, 0, width, height, false, false))
    return false;
  uint16_t view = viewOn(int32_t(s.frameBuffer) + 1, 0, 0, s.width, s.height);
  sx = sy = 0;
  gpuCopy(view, s.color);
  return true;
}

bool fillSolid(uint16_t view, float red, float green, float blue, float alpha) {
  uint16_t prog = solidProgram();
  if (prog == kInvalidHandle) return false;
  if (!setQuad(0, 0, 1, 1)) return false;
  uint16_t color = uniform("u_cqColor", bgfx::UniformType::Vec4, 1);
  const float value[4] = {red, green, blue, alpha};
  bgfx::setUniform({color}, value);
  bgfx::setState(BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A);
  bgfx::submit(view, {prog}, 0, BGFX_DISCARD_ALL);
  return true;
}

uint16_t mipCopy(int32_t texture, int32_t width, int32_t height) {
  Registry& r = registry();
  TextureInfo info;
  int32_t format = RGBA8;
  if (textureInfo(texture, info) &&
      (info.format == RGBA16F || info.format == RGBA16 || info.format == RGB10A2 || info.format == RGBA32F))
    format = RGBA16F;
  uint32_t key = uint32_t(texture);
  MipCopy& entry = r.mipCopies[key];
  if (entry.copy.frameBuffer == kInvalidHandle || entry.copy.width != width || entry.copy.height != height ||
      entry.copy.format != format) {
    if (!entry.copy.create(width, height, format, true, false)) {
      r.mipCopies.erase(key);
      return kInvalidHandle;
    }
  }
  entry.lastUse = ++r.useCounter;
  if (!blit(texture, float(width), float(height), 0, 0, float(width), float(height), int32_t(entry.copy.frameBuffer) + 1,
            0, 0, width, height, false, false))
    return kInvalidHandle;
  uint16_t result = entry.copy.color;
  while (r.mipCopies.size() > 8) {
    auto oldest = r.mipCopies.begin();
    for (auto it = r.mipCopies.begin(); it != r.mipCopies.end(); ++it)
      if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    if (oldest->first == key) break;
    oldest->second.copy.release();
    r.mipCopies.erase(oldest);
  }
  return result;
}

void beginTargetPass(int32_t frameBuffer, float red, float green, float blue, float alpha, bool clearStencil) {
  if (!ensureRunning()) return;
  State& s = state();
  if (frameBuffer == 0) {
    s.clearRed = red;
    s.clearGreen = green;
    s.clearBlue = blue;
    if (s.targetCleared) nextView();
    return;
  }
  int32_t w = 0, h = 0;
  if (!frameBufferSize(frameBuffer, w, h)) return;
  uint16_t view = viewOn(frameBuffer, 0, 0, std::max(w, 1), std::max(h, 1));
  bgfx::setViewClear(view, clearStencil ? BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH | BGFX_CLEAR_STENCIL : BGFX_CLEAR_COLOR,
                     packRgba(red, green, blue, alpha), 1.0f, 0);
  bgfx::touch(view);
  // A colour that 8 bits cannot carry exactly (or a NaN) is painted after the clear.
  if (!(exactByte(red) && exactByte(green) && exactByte(blue) && exactByte(alpha)))
    fillSolid(view, red, green, blue, alpha);
}

}  // namespace cq::gpu
