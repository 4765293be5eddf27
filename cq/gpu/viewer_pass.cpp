#include "cq/gpu/viewer_pass.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "compat/bgfx/bgfx.h"
#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "dravkit/log.h"

namespace cq::gpu {

namespace {

constexpr uint64_t kNormalBlend = 0x6262000;

// The target pixel (row 0 at the top) goes through the transform's rows to a
// picture position; pixels outside the picture stay transparent. A solid
// colour (w >= 0) covers the whole target. Colours are premultiplied.
const char kViewerFragment[] = R"(#version 330 core
uniform sampler2D s_picture;
uniform vec4 u_vpTex;
uniform vec4 u_vpRowX;
uniform vec4 u_vpRowY;
uniform vec4 u_vpSolid;
uniform vec4 u_vpFlags;
in vec2 v_texcoord0;
out vec4 fragColor;
void main() {
  vec4 c;
  if (u_vpSolid.w >= 0.0) {
    c = vec4(u_vpSolid.rgb * u_vpSolid.a, u_vpSolid.a);
  } else {
    vec2 t = gl_FragCoord.xy;
    vec2 p = vec2(dot(u_vpRowX.xy, t) + u_vpRowX.z, dot(u_vpRowY.xy, t) + u_vpRowY.z);
    if (p.x < 0.0 || p.y < 0.0 || p.x > u_vpTex.x || p.y > u_vpTex.y) {
      c = vec4(0.0);
    } else {
      vec2 uv = p / u_vpTex.xy;
      c = u_vpRowX.w >= 0.0 ? textureLod(s_picture, uv, u_vpRowX.w) : texture(s_picture, uv);
    }
  }
  c *= u_vpRowY.w;
  // Darken keeps the minimum colour: what the picture leaves uncovered must not darken.
  if (u_vpFlags.x > 0.5) c.rgb += vec3(1.0 - c.a);
  fragColor = c;
}
)";

float halfToFloat(uint16_t h) {
  uint32_t sign = uint32_t(h >> 15) << 31, exp = (h >> 10) & 0x1f, mant = h & 0x3ff;
  uint32_t bits;
  if (exp == 0) {
    if (mant == 0) {
      bits = sign;
    } else {
      float f = std::ldexp(float(mant), -24);
      return sign ? -f : f;
    }
  } else if (exp == 31) {
    bits = sign | 0x7f800000u | (mant << 13);
  } else {
    bits = sign | ((exp + 112) << 23) | (mant << 13);
  }
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

uint16_t unitTo16(float v) {
  if (!(v > 0)) return 0;
  if (v > 1) v = 1;
  return uint16_t(std::floor(v * 65535.0f + 0.5f));
}

}  // namespace

uint64_t blendModeState(int32_t mode) {
  switch (mode) {
    case 0: return 0x6262000;
    case 1: return 0x6222000;
    case 2: return 0x6242000;
    case 3: return 0x6269000;
    case 4: return 0x2222000 | UINT64_C(0x240000000);
    case 5: return 0x2222000 | UINT64_C(0x230000000);
    default: return 0;
  }
}

float viewerLod(const float* t) {
  float scale = std::max(std::sqrt(t[1] * t[1] + t[3] * t[3]), std::sqrt(t[0] * t[0] + t[2] * t[2]));
  return scale > 1.01f ? std::log2(scale) : -1.0f;
}

ViewerPass::ViewerPass(NVGcontext* ctx) : context(ctx) {}

ViewerPass::~ViewerPass() { release(); }

bool ViewerPass::program() {
  if (!programTried) {
    programTried = true;
    const uint32_t vertexSize = uint32_t(std::strlen(quadVertexSource()) + 1);
    uint16_t p = cq::gpu::program("cq_viewer", quadVertexSource(), vertexSize, quadVertexSource(),
                                  vertexSize, kViewerFragment, sizeof kViewerFragment, kViewerFragment,
                                  sizeof kViewerFragment);
    if (p == kInvalidHandle) {
      dravkit::logError("viewer pass: its program cannot be made (bgfx: %s): the viewer draws with nanovg",
                        lastError().c_str());
      disabled = true;
    } else {
      programHandle = int32_t(p) + 1;
    }
  }
  return !disabled;
}

int32_t ViewerPass::acquireTarget(int32_t w, int32_t h, bool halfFloat, bool mips) {
  if (w < 1 || w > 16384 || h < 1 || h > 16384 || !program()) return -1;
  if (int32_t(targets.size()) <= targetsUsed) targets.resize(size_t(targetsUsed) + 1);
  int32_t index = targetsUsed++;
  TargetRecord& r = targets[size_t(index)];
  if (r.frameBuffer == 0 || r.width != w || r.height != h || r.halfFloat != halfFloat || r.mips != mips) {
    releaseTargetRecord(r);
    if (!makeFrameBuffer(r.frameBuffer, r.texture, w, h, halfFloat ? RGBA16F : RGBA8, mips, false)) {
      dravkit::logError("viewer pass: a %dx%d target cannot be made: the viewer draws with nanovg", w, h);
      releaseTargetRecord(r);
      disabled = true;
      return -1;
    }
    r.image = wrapTexture(context, r.texture, w, h, NVG_IMAGE_PREMULTIPLIED | kImageBorrowed);
    r.width = w;
    r.height = h;
    r.halfFloat = halfFloat;
    r.mips = mips;
  }
  beginTargetPass(r.frameBuffer, 0, 0, 0, 0, false);
  return index;
}

int32_t ViewerPass::targetImage(int32_t index) const {
  if (index < 0 || index >= int32_t(targets.size())) return 0;
  return targets[size_t(index)].image;
}

void ViewerPass::draw(int32_t fb, int32_t tw, int32_t th, bool counted, int32_t picture, int32_t pw, int32_t ph,
                      const float* t, float lod, float opacity, const float* solid, int32_t blendMode) {
  if (fb == 0 || tw <= 0 || th <= 0) return;
  // The mip copy is drawn first: views run in the order they are opened.
  const uint16_t copy = picture != 0 && lod >= 0 ? mipCopy(picture, pw, ph) : kInvalidHandle;
  uint16_t view = openView(fb, tw, th, false);
  if (!setQuad(0, 0, 1, 1)) return;
  uint16_t sampler = uniform("s_picture", bgfx::UniformType::Sampler, 1);
  if (picture == 0) {
    if (fillTexture == 0) {
      const uint8_t white[4] = {255, 255, 255, 255};
      fillTexture = createTexture(1, 1, RGBA8, white, 4, false);
      if (fillTexture == 0) return;
    }
    bgfx::setTexture(0, {sampler}, {uint16_t(fillTexture - 1)}, UINT32_MAX);
  } else if (lod >= 0) {
    bgfx::setTexture(0, {sampler}, {copy != kInvalidHandle ? copy : uint16_t(picture - 1)}, 0xa);
    if (counted) mipDraws++;
  } else {
    bgfx::setTexture(0, {sampler}, {uint16_t(picture - 1)}, 0x14a);
    if (counted) pointDraws++;
  }
  float a = t[0], b = t[1], c = t[2], d = t[3], e = t[4], f = t[5];
  float lx = std::sqrt(a * a + c * c), ly = std::sqrt(b * b + d * d);
  const float tex[4] = {float(pw), float(ph), lx > 0 ? 1.0f / lx : 0.0f, ly > 0 ? 1.0f / ly : 0.0f};
  const float rowX[4] = {a, c, e, lod};
  const float rowY[4] = {b, d, f, std::clamp(opacity, 0.0f, 1.0f)};
  const float none[4] = {0, 0, 0, -1};
  const float flags[4] = {blendMode == 5 ? 1.0f : 0.0f, 0, 0, 0};
  bgfx::setUniform({uniform("u_vpTex", bgfx::UniformType::Vec4, 1)}, tex);
  bgfx::setUniform({uniform("u_vpRowX", bgfx::UniformType::Vec4, 1)}, rowX);
  bgfx::setUniform({uniform("u_vpRowY", bgfx::UniformType::Vec4, 1)}, rowY);
  bgfx::setUniform({uniform("u_vpSolid", bgfx::UniformType::Vec4, 1)}, solid ? solid : none);
  bgfx::setUniform({uniform("u_vpFlags", bgfx::UniformType::Vec4, 1)}, flags);
  // The blend mode's state for this draw only, then the normal one again.
  setBlendState(blendModeState(blendMode));
  bgfx::setState(blendState() | BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A);
  setBlendState(kNormalBlend);
  bgfx::submit(view, {uint16_t(programHandle - 1)}, 0, BGFX_DISCARD_ALL);
}

void ViewerPass::drawImage(int32_t fb, int32_t tw, int32_t th, bool counted, int32_t image, int32_t pw, int32_t ph,
                           const float* transform, float opacity, int32_t blendMode) {
  if (fb == 0 || image == 0 || pw <= 0 || ph <= 0 || !program()) return;
  int32_t picture = imageTexture(context, image);
  if (picture == 0) return;
  draw(fb, tw, th, counted, picture, pw, ph, transform, viewerLod(transform), opacity, nullptr, blendMode);
}

void ViewerPass::drawImageCounted(int32_t fb, int32_t tw, int32_t th, int32_t image, int32_t pw, int32_t ph,
                                  const float* transform, float opacity, int32_t blendMode) {
  drawImage(fb, tw, th, true, image, pw, ph, transform, opacity, blendMode);
}

void ViewerPass::drawIntoTarget(int32_t index, int32_t image, int32_t w, int32_t h, const float* transform,
                                float opacity, int32_t blendMode) {
  if (index < 0 || index >= int32_t(targets.size())) return;
  const TargetRecord& r = targets[size_t(index)];
  drawImage(r.frameBuffer, r.width, r.height, uncounted.count(index) == 0, image, w, h, transform, opacity,
            blendMode);
}

void ViewerPass::fillFrameBuffer(int32_t fb, int32_t w, int32_t h, float red, float green, float blue, float alpha,
                                 int32_t blendMode) {
  if (fb == 0 || !(alpha > 0) || !program()) return;
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  const float solid[4] = {red, green, blue, std::clamp(alpha, 0.0f, 1.0f)};
  draw(fb, w, h, false, 0, 1, 1, identity, -1, 1, solid, blendMode);
}

void ViewerPass::fillTarget(int32_t index, float red, float green, float blue, float alpha, int32_t blendMode) {
  if (index < 0 || index >= int32_t(targets.size())) return;
  const TargetRecord& r = targets[size_t(index)];
  fillFrameBuffer(r.frameBuffer, r.width, r.height, red, green, blue, alpha, blendMode);
}

bool ViewerPass::publish(int32_t L, int32_t index, bool h, int32_t t) {
  if (L < 0 || L > 1 || index < 0 || index >= int32_t(targets.size())) return false;
  const TargetRecord& target = targets[size_t(index)];
  if (target.frameBuffer == 0) return false;
  Layer& layer = layers[L];
  int32_t back = layer.current == 0 ? 1 : 0;
  SurfaceSlot& slot = layer.slots[back];
  if (!(slot.surface && slot.width == target.width && slot.height == target.height && slot.halfFloat == h)) {
    IOSurfaceRelease(slot.surface);
    slot = SurfaceSlot{};
    IOSurfaceRef s = newSurface(target.width, target.height, h ? kFormatRGhA : kFormatBGRA);
    int32_t fb = s ? surfaceFrameBuffer(s, false) : 0;
    int32_t tex = s ? surfaceTexture(s) : 0;
    if (!s || fb == 0 || tex == 0) {
      IOSurfaceRelease(s);
      if (!layer.warned) {
        layer.warned = true;
        dravkit::logError("viewer: no %dx%d %s surface for %s: %s", target.width, target.height,
                          h ? "half-float" : "8-bit", L == 0 ? "the viewer's HDR layer" : "the video window",
                          L == 0 ? "the window shows the picture as the interface draws it" : "it shows none");
      }
      return false;
    }
    slot.surface = s;
    slot.frameBuffer = fb;
    slot.texture = tex;
    slot.width = target.width;
    slot.height = target.height;
    slot.halfFloat = h;
  }
  slot.tag = t;
  if (!copyTexture(target.texture, 0, 0, slot.texture, 0, 0, target.width, target.height)) return false;
  markSurfaceWritten(slot.surface);
  int32_t old = layer.current;
  bool same = old >= 0 && layer.slots[old].surface && layer.slots[old].width == slot.width &&
              layer.slots[old].height == slot.height && layer.slots[old].halfFloat == slot.halfFloat &&
              layer.slots[old].tag == slot.tag;
  layer.shown = same ? old : back;
  layer.published++;
  layer.current = back;
  return true;
}

bool ViewerPass::publishHdr(int32_t L, int32_t index, int32_t tag) {
  if (index < 0 || index >= int32_t(targets.size()) || !targets[size_t(index)].halfFloat) return false;
  return publish(L, index, true, tag);
}

bool ViewerPass::publishSdr(int32_t L, int32_t index) {
  if (index < 0 || index >= int32_t(targets.size()) || targets[size_t(index)].halfFloat) return false;
  return publish(L, index, false, -2);
}

IOSurfaceRef ViewerPass::layerSurface(int32_t L, int32_t* w, int32_t* h, bool* hf, int32_t* tag) const {
  if (L < 0 || L > 1 || layers[L].shown < 0) return nullptr;
  const SurfaceSlot& s = layers[L].slots[layers[L].shown];
  if (w) *w = s.width;
  if (h) *h = s.height;
  if (hf) *hf = s.halfFloat;
  if (tag) *tag = s.tag;
  return s.surface;
}

bool ViewerPass::layerInfo(int32_t L, int32_t* fb, int32_t* w, int32_t* h, bool* hf, int32_t* tag,
                           int64_t* published) const {
  if (L < 0 || L > 1 || layers[L].current < 0) return false;
  const SurfaceSlot& s = layers[L].slots[layers[L].current];
  if (!s.surface || s.frameBuffer == 0) return false;
  if (fb) *fb = s.frameBuffer;
  if (w) *w = s.width;
  if (h) *h = s.height;
  if (hf) *hf = s.halfFloat;
  if (tag) *tag = s.tag;
  if (published) *published = layers[L].published;
  return true;
}

void ViewerPass::markLayerWritten(int32_t L) {
  if (L < 0 || L > 1 || layers[L].current < 0) return;
  markSurfaceWritten(layers[L].slots[layers[L].current].surface);
}

bool ViewerPass::readTarget8(int32_t index, std::vector<uint8_t>& px, int32_t* w, int32_t* h) {
  if (index < 0 || index >= int32_t(targets.size()) || targets[size_t(index)].texture == 0) return false;
  const TargetRecord& r = targets[size_t(index)];
  px.resize(size_t(r.width) * r.height * 4);
  if (!readTexturePixels(r.texture, 0, 0, r.width, r.height, ReadRGBA8, px.data(), r.width * 4)) return false;
  if (w) *w = r.width;
  if (h) *h = r.height;
  return true;
}

bool ViewerPass::readTarget16(int32_t index, std::vector<uint16_t>& px, int32_t* w, int32_t* h) {
  if (index < 0 || index >= int32_t(targets.size()) || targets[size_t(index)].texture == 0) return false;
  const TargetRecord& r = targets[size_t(index)];
  px.resize(size_t(r.width) * r.height * 4);
  if (!readTexturePixels(r.texture, 0, 0, r.width, r.height, ReadRGBA16, px.data(), r.width * 8)) return false;
  if (w) *w = r.width;
  if (h) *h = r.height;
  return true;
}

bool ViewerPass::readLayer16(int32_t L, std::vector<uint16_t>& px, int32_t* w, int32_t* h, bool* hf, int32_t* tag) {
  if (L < 0 || L > 1 || layers[L].current < 0) return false;
  const SurfaceSlot& s = layers[L].slots[layers[L].current];
  if (!s.surface || IOSurfaceLock(s.surface, kIOSurfaceLockReadOnly, nullptr) != 0) return false;
  if (w) *w = s.width;
  if (h) *h = s.height;
  if (hf) *hf = s.halfFloat;
  if (tag) *tag = s.tag;
  const auto* base = static_cast<const uint8_t*>(IOSurfaceGetBaseAddress(s.surface));
  size_t stride = IOSurfaceGetBytesPerRow(s.surface);
  px.resize(size_t(s.width) * s.height * 4);
  for (int32_t y = 0; y < s.height; ++y) {
    const uint8_t* row = base + size_t(y) * stride;
    uint16_t* out = &px[size_t(y) * s.width * 4];
    for (int32_t x = 0; x < s.width; ++x) {
      if (s.halfFloat) {
        for (int ch = 0; ch < 4; ++ch) {
          uint16_t hv;
          std::memcpy(&hv, row + size_t(x) * 8 + ch * 2, 2);
          out[x * 4 + ch] = unitTo16(halfToFloat(hv));
        }
      } else {
        const uint8_t* p = row + size_t(x) * 4;  // B, G, R, A
        out[x * 4 + 0] = uint16_t(p[2] * 257);
        out[x * 4 + 1] = uint16_t(p[1] * 257);
        out[x * 4 + 2] = uint16_t(p[0] * 257);
        out[x * 4 + 3] = uint16_t(p[3] * 257);
      }
    }
  }
  IOSurfaceUnlock(s.surface, kIOSurfaceLockReadOnly, nullptr);
  return true;
}

bool ViewerPass::layerLevels(int32_t L, double* mean, double* peak, int32_t* w, int32_t* h) {
  if (L < 0 || L > 1 || layers[L].current < 0) return false;
  const SurfaceSlot& s = layers[L].slots[layers[L].current];
  if (!s.surface || IOSurfaceLock(s.surface, kIOSurfaceLockReadOnly, nullptr) != 0) return false;
  const auto* base = static_cast<const uint8_t*>(IOSurfaceGetBaseAddress(s.surface));
  size_t stride = IOSurfaceGetBytesPerRow(s.surface);
  double sum = 0, top = 0;
  int64_t counted = 0;
  for (int32_t y = 0; y < s.height; ++y) {
    const uint8_t* row = base + size_t(y) * stride;
    for (int32_t x = 0; x < s.width; ++x) {
      if (s.halfFloat) {
        float c[4];
        for (int ch = 0; ch < 4; ++ch) {
          uint16_t hv;
          std::memcpy(&hv, row + size_t(x) * 8 + ch * 2, 2);
          c[ch] = halfToFloat(hv);
        }
        if (!(c[3] >= 0.5f)) continue;
        for (int ch = 0; ch < 3; ++ch) {
          double v = double(c[ch]) / c[3];
          top = std::max(top, v);
          sum += v;
        }
      } else {
        const uint8_t* p = row + size_t(x) * 4;
        if (p[3] < 128) continue;
        for (int ch = 0; ch < 3; ++ch) {
          double v = p[ch] / 255.0;
          top = std::max(top, v);
          sum += v;
        }
      }
      counted++;
    }
  }
  if (mean) *mean = counted ? sum / (3.0 * double(counted)) : 0.0;
  if (peak) *peak = top;
  if (w) *w = s.width;
  if (h) *h = s.height;
  IOSurfaceUnlock(s.surface, kIOSurfaceLockReadOnly, nullptr);
  return true;
}

int64_t ViewerPass::memoryBytes() const {
  int64_t total = 0;
  for (const TargetRecord& r : targets) total += int64_t(r.width) * r.height * (r.halfFloat ? 8 : 4);
  for (const Layer& l : layers)
    for (const SurfaceSlot& s : l.slots) total += int64_t(s.width) * s.height * (s.halfFloat ? 8 : 4);
  return total;
}

void ViewerPass::releaseTargetRecord(TargetRecord& r) {
  if (r.image != 0 && context) nvgDeleteImage(context, r.image);
  if (r.frameBuffer != 0 || r.texture != 0) releaseFrameBuffer(r.frameBuffer, r.texture);
  r = TargetRecord{};
}

void ViewerPass::releaseLayer(int32_t L) {
  if (L < 0 || L > 1) return;
  for (SurfaceSlot& s : layers[L].slots) {
    IOSurfaceRelease(s.surface);
    s = SurfaceSlot{};
  }
  layers[L].current = -1;
  layers[L].shown = -1;
}

void ViewerPass::release() {
  for (TargetRecord& r : targets) releaseTargetRecord(r);
  releaseLayer(0);
  releaseLayer(1);
  uncounted.clear();
  targets.clear();
  releaseTexture(fillTexture);
}

}  // namespace cq::gpu
