// nanovg's render back end on bgfx.
#include "cq/gpu/nvg_backend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "compat/bgfx/bgfx.h"
#include "compat/nanovg/kept.h"

namespace cq::vg {

namespace {

constexpr uint16_t kInvalid = UINT16_MAX;
constexpr int kMaxVertices = 65535;
// Batches end at this many indices so that the device can hand each part to
// a software rasterizer while the next is being set up.
constexpr size_t kBatchIndices = 36000;
constexpr double kPi = 3.14159265358979323846;

enum CallKind { kFill = 0, kConvexFill = 1, kStroke = 2, kTriangles = 3 };
enum Mode { kModeGradient = 0, kModeImage = 1, kModeStencil = 2, kModeTriangles = 3, kModeRamp = 4 };
// A gradient whose two colours are the same: the shader skips the paint
// transform and the box distance, and takes its colour from the vertices.
constexpr int kSolid = 5;
// Plain colour whose every vertex has a stroke mask of exactly 1 (the middle
// of a stroke's width, a fill's inside, or geometry not anti-aliased): the
// shader only writes the vertex colour.
constexpr int kFlat = 6;
constexpr int kVariants = 7;

struct Texture {
  int id = 0;
  uint16_t handle = kInvalid;
  int width = 0, height = 0;
  int type = 0;
  int flags = 0;
  bool owned = true;
};

struct Call {
  int kind = 0;
  int image = 0;
  int pathOffset = 0, pathCount = 0;
  int triangleOffset = 0, triangleCount = 0;
  int uniformOffset = 0;
  uint64_t srcRGB = 0, dstRGB = 0, srcAlpha = 0, dstAlpha = 0;
  bool evenOdd = false;
  bool texelExact = false;  // every pixel centre falls on a texel centre
};

struct PathRange {
  int fillOffset = 0, fillCount = 0;
  int strokeOffset = 0, strokeCount = 0;
};

struct FragUniforms {
  float scissorMat[12];
  float paintMat[12];
  float innerCol[4];
  float outerCol[4];
  float scissorExt[2];
  float scissorScale[2];
  float extent[2];
  float radius;
  float feather;
  float strokeMult;
  float texType;
  float type;
};
static_assert(sizeof(FragUniforms) == 43 * sizeof(float));

// What the GPU reads per vertex: nanovg's vertex, then the premultiplied
// colour and the stroke factor of the call it belongs to. Plain-colour calls
// of any colour then share their uniforms and go out as one draw: a software
// rasterizer pays dearly for every change of uniforms.
struct GpuVertex {
  float x, y, u, v;
  int16_t color[4];
  float strokeMult;
};
static_assert(sizeof(GpuVertex) == 28);

}  // namespace

// Indices of one draw, counted from its lowest vertex (`base`): the draw
// then reaches only vertices base..hi. Calls add their vertices in order, so
// the first vertex added is almost always the lowest.
struct IndexList {
  std::vector<uint16_t> v;
  int base = 0, hi = -1;
  bool empty() const { return v.empty(); }
  size_t size() const { return v.size(); }
  void clear() {
    v.clear();
    hi = -1;
  }
  // Room for n triangles over vertices first..last.
  uint16_t* grow(int n, int first, int last) {
    if (v.empty()) {
      base = first;
    } else if (first < base) {
      for (uint16_t& i : v) i = uint16_t(i + (base - first));
      base = first;
    }
    hi = std::max(hi, last);
    size_t at = v.size();
    v.resize(at + size_t(std::max(n, 0)) * 3);
    return v.data() + at;
  }
};

struct Backend {
  Backend() {
    for (auto& pair : programs) pair[0] = pair[1] = bgfx::ProgramHandle{kInvalid};
  }
  // One program per mode, with and without a scissor (same uniforms): a
  // software rasterizer runs every branch of a shader, so each gets a shader
  // without the others' work.
  bgfx::ProgramHandle programs[kVariants][2];
  int drawMode = 0;
  bool drawScissor = false;
  bool drawNearest = false;
  bgfx::UniformHandle uScissorMat{kInvalid}, uPaintMat{kInvalid}, uInnerCol{kInvalid}, uOuterCol{kInvalid},
      uViewSize{kInvalid}, uScissorExtScale{kInvalid}, uExtentRadius{kInvalid}, uParams{kInvalid}, sTex{kInvalid};
  bgfx::TextureHandle placeholder{kInvalid};
  bgfx::TextureHandle drawTexture{kInvalid};
  bgfx::VertexLayout layout;
  bgfx::TransientVertexBuffer tvb{};
  uint16_t viewId = 0;
  uint64_t state = 0;
  float view[4] = {1, 1, 0, 0};
  bool evenOdd = false;
  std::vector<Texture> textures;
  int nextImage = 1;
  std::vector<Call> calls;
  std::vector<PathRange> paths;
  std::vector<NVGvertex> verts;
  std::vector<FragUniforms> uniforms;
  IndexList batch;  // indices of the draw being gathered
  OutOfRoomHook outOfRoom = nullptr;
  void* outOfRoomUser = nullptr;
  Stats stats;
  ViewHook viewHook = nullptr;
  void* viewUser = nullptr;
  StateHook stateHook = nullptr;
  void* stateUser = nullptr;
  // The last paint converted: calls in a row mostly share paint and scissor.
  struct {
    bool valid = false, ok = false;
    NVGpaint paint;
    NVGscissor scissor;
    float width, fringe;
    FragUniforms u;
  } lastPaint;
};

namespace {

TextureCreatedHook gCreated = nullptr;
TextureDeletedHook gDeleted = nullptr;

Backend* backendOf(NVGcontext* ctx) { return ctx ? static_cast<Backend*>(nvgInternalParams(ctx)->userPtr) : nullptr; }

Texture* findTexture(Backend* b, int id) {
  if (id == 0) return nullptr;
  for (Texture& t : b->textures)
    if (t.id == id) return &t;
  return nullptr;
}

Texture* allocTexture(Backend* b, int w, int h, int type, int flags, bool owned) {
  Texture* slot = nullptr;
  for (Texture& t : b->textures)
    if (t.id == 0) {
      slot = &t;
      break;
    }
  if (!slot) {
    b->textures.emplace_back();
    slot = &b->textures.back();
  }
  *slot = Texture{};
  slot->id = b->nextImage++;
  slot->width = w;
  slot->height = h;
  slot->type = type;
  slot->flags = flags;
  slot->owned = owned;
  return slot;
}

void freeSlot(Texture* t) {
  t->id = 0;
  t->handle = kInvalid;
  t->owned = true;
}

uint32_t samplerFlags(int imageFlags) {
  uint32_t f = 0;
  if (!(imageFlags & NVG_IMAGE_REPEATX)) f |= BGFX_SAMPLER_U_CLAMP;
  if (!(imageFlags & NVG_IMAGE_REPEATY)) f |= BGFX_SAMPLER_V_CLAMP;
  if (imageFlags & NVG_IMAGE_NEAREST) f |= BGFX_SAMPLER_MIN_POINT | BGFX_SAMPLER_MAG_POINT;
  return f;
}

const char* kVertexSource = R"(#version 330 core
in vec2 a_position;
in vec2 a_texcoord0;
in vec4 a_color0;
in float a_texcoord1;
uniform vec4 u_viewSize;
out vec2 v_position;
out vec2 v_texcoord0;
flat out vec4 v_color;
flat out float v_strokeMult;
void main() {
  v_position = a_position;
  v_texcoord0 = a_texcoord0;
  v_color = a_color0;
  v_strokeMult = a_texcoord1;
  float s = u_viewSize.z < 0.0 ? -1.0 : 1.0;
  gl_Position = vec4(2.0 * a_position.x / u_viewSize.x - 1.0, s * (1.0 - 2.0 * a_position.y / u_viewSize.y), 0.0, 1.0);
}
)";

// The mode is chosen by the program (MODE and SCISSOR are defined before
// this text).
const char* kFragmentSource = R"(
uniform mat3 u_scissorMat;
uniform mat3 u_paintMat;
uniform vec4 u_innerCol;
uniform vec4 u_outerCol;
uniform vec4 u_scissorExtScale;
uniform vec4 u_extentRadius;
uniform vec4 u_params;
uniform sampler2D s_tex;
in vec2 v_position;
in vec2 v_texcoord0;
flat in vec4 v_color;
flat in float v_strokeMult;
out vec4 fragColor;

float roundedBox(vec2 q, vec2 ext, float rad) {
  vec2 d = abs(q) - (ext - vec2(rad));
  return min(max(d.x, d.y), 0.0) + length(max(d, vec2(0.0))) - rad;
}

float scissorMask(vec2 p) {
#if SCISSOR == 0
  return 1.0;
#endif
  vec2 sc = abs((u_scissorMat * vec3(p, 1.0)).xy) - u_scissorExtScale.xy;
  sc = vec2(0.5) - sc * u_scissorExtScale.zw;
  return clamp(sc.x, 0.0, 1.0) * clamp(sc.y, 0.0, 1.0);
}

float strokeMask(float mult) {
  return min(1.0, (1.0 - abs(v_texcoord0.x * 2.0 - 1.0)) * mult) * min(1.0, v_texcoord0.y);
}

vec4 texel(vec2 uv) {
  vec4 c = texture(s_tex, uv);
  int kind = int(u_params.z + 0.5);
  if (kind == 1) c = vec4(c.rgb * c.a, c.a);
  if (kind == 2) c = vec4(c.r);
  return c;
}

void main() {
  float scissor = scissorMask(v_position);
#if MODE == 2
  fragColor = vec4(1.0);
#elif MODE == 3
  fragColor = texel(v_texcoord0) * scissor * v_color;
#elif MODE == 5
  fragColor = v_color * (strokeMask(v_strokeMult) * scissor);
#elif MODE == 6
  fragColor = v_color * scissor;
#else
  float alpha = strokeMask(u_params.y) * scissor;
  vec2 q = (u_paintMat * vec3(v_position, 1.0)).xy;
#if MODE == 1
  fragColor = texel(q / u_extentRadius.xy) * u_innerCol * alpha;
#else
  float d = clamp((roundedBox(q, u_extentRadius.xy, u_extentRadius.z) + u_extentRadius.w * 0.5) / u_extentRadius.w,
                  0.0, 1.0);
#if MODE == 4
  fragColor = texture(s_tex, vec2((d * 255.0 + 0.5) / 256.0, 0.5)) * u_innerCol * alpha;
#else
  fragColor = mix(u_innerCol, u_outerCol, d) * alpha;
#endif
#endif
#endif
}
)";

bgfx::ShaderHandle shaderFrom(const char* source) {
  return bgfx::createShader(bgfx::copy(source, uint32_t(std::strlen(source) + 1)));
}

bgfx::ShaderHandle fragmentFor(int mode, bool scissor) {
  std::string text = "#version 330 core\n#define MODE " + std::to_string(mode) + "\n#define SCISSOR " +
                     (scissor ? "1" : "0") + "\n" + kFragmentSource;
  return shaderFrom(text.c_str());
}

int renderCreate(void* uptr) {
  Backend* b = static_cast<Backend*>(uptr);
  // One program for every renderer here: the shaders are GLSL sources.
  for (int mode = 0; mode < kVariants; ++mode)
    for (int scissor = 0; scissor < 2; ++scissor) {
      bgfx::ProgramHandle& p = b->programs[mode][scissor];
      p = bgfx::createProgram(shaderFrom(kVertexSource), fragmentFor(mode, scissor == 1), true);
      if (!bgfx::isValid(p)) return 0;
    }
  static const unsigned char zeros[4 * 4 * 4] = {0};
  b->placeholder = bgfx::createTexture2D(4, 4, false, 1, bgfx::TextureFormat::BGRA8, 0, bgfx::copy(zeros, sizeof zeros));
  b->uScissorMat = bgfx::createUniform("u_scissorMat", bgfx::UniformType::Mat3);
  b->uPaintMat = bgfx::createUniform("u_paintMat", bgfx::UniformType::Mat3);
  b->uInnerCol = bgfx::createUniform("u_innerCol", bgfx::UniformType::Vec4);
  b->uOuterCol = bgfx::createUniform("u_outerCol", bgfx::UniformType::Vec4);
  b->uViewSize = bgfx::createUniform("u_viewSize", bgfx::UniformType::Vec4);
  b->uScissorExtScale = bgfx::createUniform("u_scissorExtScale", bgfx::UniformType::Vec4);
  b->uExtentRadius = bgfx::createUniform("u_extentRadius", bgfx::UniformType::Vec4);
  b->uParams = bgfx::createUniform("u_params", bgfx::UniformType::Vec4);
  b->sTex = bgfx::createUniform("s_tex", bgfx::UniformType::Sampler);
  b->layout.begin()
      .add(bgfx::Attrib::Position, 2, bgfx::AttribType::Float)
      .add(bgfx::Attrib::TexCoord0, 2, bgfx::AttribType::Float)
      .add(bgfx::Attrib::Color0, 4, bgfx::AttribType::Int16, true)
      .add(bgfx::Attrib::TexCoord1, 1, bgfx::AttribType::Float)
      .end();
  return 1;
}

int renderCreateTexture(void* uptr, int type, int w, int h, int imageFlags, const unsigned char* data) {
  Backend* b = static_cast<Backend*>(uptr);
  if (w < 1 || h < 1 || w > 16384 || h > 16384) return 0;
  Texture* t = allocTexture(b, w, h, type, imageFlags, true);
  uint64_t flags = samplerFlags(imageFlags);
  bool mips = type == NVG_TEXTURE_RGBA && (imageFlags & NVG_IMAGE_GENERATE_MIPMAPS);
  bgfx::TextureHandle handle{kInvalid};
  if (mips) {
    const bgfx::Memory* mem = nullptr;
    if (data) {
      std::vector<unsigned char> chain = buildMipChain(data, w, h);
      mem = bgfx::copy(chain.data(), uint32_t(chain.size()));
    }
    handle = bgfx::createTexture2D(uint16_t(w), uint16_t(h), true, 1, bgfx::TextureFormat::RGBA8, flags, mem);
  } else {
    bool alpha = type != NVG_TEXTURE_RGBA;
    handle = bgfx::createTexture2D(uint16_t(w), uint16_t(h), false, 1,
                                   alpha ? bgfx::TextureFormat::R8 : bgfx::TextureFormat::RGBA8,
                                   flags | BGFX_TEXTURE_BLIT_DST);
    if (data && bgfx::isValid(handle)) {
      uint32_t bytes = uint32_t(w) * uint32_t(h) * (alpha ? 1 : 4);
      bgfx::updateTexture2D(handle, 0, 0, 0, 0, uint16_t(w), uint16_t(h), bgfx::copy(data, bytes));
    }
  }
  if (!bgfx::isValid(handle)) {
    freeSlot(t);
    return 0;
  }
  t->handle = handle.idx;
  if (gCreated) gCreated(handle.idx, w, h, type, mips);
  return t->id;
}

int renderDeleteTexture(void* uptr, int image) {
  Backend* b = static_cast<Backend*>(uptr);
  Texture* t = findTexture(b, image);
  if (!t) return 0;
  if (t->owned && t->handle != kInvalid) {
    if (gDeleted) gDeleted(t->handle);
    bgfx::destroy(bgfx::TextureHandle{t->handle});
  }
  freeSlot(t);
  b->lastPaint.valid = false;  // a paint of this image no longer converts
  return 1;
}

int renderUpdateTexture(void* uptr, int image, int x, int y, int w, int h, const unsigned char* data) {
  Backend* b = static_cast<Backend*>(uptr);
  Texture* t = findTexture(b, image);
  if (!t || w <= 0 || h <= 0 || !data || t->handle == kInvalid) return 0;
  bgfx::TextureHandle handle{t->handle};
  if (t->owned && t->type == NVG_TEXTURE_RGBA && (t->flags & NVG_IMAGE_GENERATE_MIPMAPS)) {
    // A mipped image is rebuilt whole: every level follows level 0.
    std::vector<unsigned char> chain = buildMipChain(data, t->width, t->height);
    size_t at = 0;
    int lw = t->width, lh = t->height;
    for (uint8_t level = 0;; ++level) {
      size_t bytes = size_t(lw) * lh * 4;
      bgfx::updateTexture2D(handle, 0, level, 0, 0, uint16_t(lw), uint16_t(lh), bgfx::copy(&chain[at], uint32_t(bytes)));
      at += bytes;
      if (lw == 1 && lh == 1) break;
      lw = std::max(1, lw / 2);
      lh = std::max(1, lh / 2);
    }
    return 1;
  }
  int bpp = t->type == NVG_TEXTURE_RGBA ? 4 : 1;
  size_t stride = size_t(t->width) * bpp;
  const bgfx::Memory* mem = bgfx::alloc(uint32_t(size_t(w) * h * bpp));
  for (int row = 0; row < h; ++row)
    std::memcpy(mem->data + size_t(row) * w * bpp, data + size_t(y + row) * stride + size_t(x) * bpp, size_t(w) * bpp);
  bgfx::updateTexture2D(handle, 0, 0, uint16_t(x), uint16_t(y), uint16_t(w), uint16_t(h), mem);
  return 1;
}

int renderGetTextureSize(void* uptr, int image, int* w, int* h) {
  Texture* t = findTexture(static_cast<Backend*>(uptr), image);
  if (!t) return 0;
  *w = t->width;
  *h = t->height;
  return 1;
}

void renderViewport(void* uptr, float width, float height, float) {
  Backend* b = static_cast<Backend*>(uptr);
  b->view[0] = width;
  b->view[1] = height;
}

void clearRecords(Backend* b) {
  b->calls.clear();
  b->paths.clear();
  b->verts.clear();
  b->uniforms.clear();
}

void renderCancel(void* uptr) { clearRecords(static_cast<Backend*>(uptr)); }

// Inverse of a transform laid out as three columns of four floats.
void xformToMat3x4(float* m, const float* t) {
  m[0] = t[0]; m[1] = t[1]; m[2] = 0; m[3] = 0;
  m[4] = t[2]; m[5] = t[3]; m[6] = 0; m[7] = 0;
  m[8] = t[4]; m[9] = t[5]; m[10] = 1; m[11] = 0;
}

// Fills a uniform record from a paint; false when its image is unknown (the
// record then keeps only colours and scissor).
bool convertPaintAnew(Backend* b, FragUniforms* u, const NVGpaint* paint, const NVGscissor* scissor, float width,
                      float fringe) {
  std::memset(u, 0, sizeof(*u));
  for (int i = 0; i < 3; ++i) {
    u->innerCol[i] = paint->innerColor.rgba[i] * paint->innerColor.a;
    u->outerCol[i] = paint->outerColor.rgba[i] * paint->outerColor.a;
  }
  u->innerCol[3] = paint->innerColor.a;
  u->outerCol[3] = paint->outerColor.a;
  if (scissor->extent[0] < -0.5f || scissor->extent[1] < -0.5f) {
    u->scissorExt[0] = u->scissorExt[1] = 1.0f;
    u->scissorScale[0] = u->scissorScale[1] = 1.0f;
  } else {
    float inv[6];
    nvgTransformInverse(inv, scissor->xform);
    xformToMat3x4(u->scissorMat, inv);
    const float* x = scissor->xform;
    u->scissorExt[0] = scissor->extent[0];
    u->scissorExt[1] = scissor->extent[1];
    u->scissorScale[0] = std::sqrt(x[0] * x[0] + x[2] * x[2]) / fringe;
    u->scissorScale[1] = std::sqrt(x[1] * x[1] + x[3] * x[3]) / fringe;
  }
  u->extent[0] = paint->extent[0];
  u->extent[1] = paint->extent[1];
  u->strokeMult = (width * 0.5f + fringe * 0.5f) / fringe;
  if (paint->image != 0) {
    Texture* t = findTexture(b, paint->image);
    if (!t) return false;
    if (t->flags & kImageRamp) {
      u->type = kModeRamp;
      u->radius = paint->radius;
      u->feather = paint->feather;
    } else {
      u->type = kModeImage;
      if (t->type != NVG_TEXTURE_RGBA)
        u->texType = 2;
      else
        u->texType = (t->flags & NVG_IMAGE_PREMULTIPLIED) ? 0.0f : 1.0f;
    }
  } else {
    u->type = kModeGradient;
    u->radius = paint->radius;
    u->feather = paint->feather;
  }
  float inv[6];
  nvgTransformInverse(inv, paint->xform);
  xformToMat3x4(u->paintMat, inv);
  return true;
}

bool convertPaint(Backend* b, FragUniforms* u, const NVGpaint* paint, const NVGscissor* scissor, float width,
                  float fringe) {
  auto& last = b->lastPaint;
  if (last.valid && last.width == width && last.fringe == fringe &&
      std::memcmp(&last.paint, paint, sizeof(NVGpaint)) == 0 &&
      std::memcmp(&last.scissor, scissor, sizeof(NVGscissor)) == 0) {
    *u = last.u;
    return last.ok;
  }
  last.ok = convertPaintAnew(b, u, paint, scissor, width, fringe);
  last.valid = true;
  last.paint = *paint;
  last.scissor = *scissor;
  last.width = width;
  last.fringe = fringe;
  last.u = *u;
  return last.ok;
}

uint64_t blendFactor(int factor) {
  static const uint64_t map[] = {
      BGFX_STATE_BLEND_ZERO,      BGFX_STATE_BLEND_ONE,           BGFX_STATE_BLEND_SRC_COLOR,
      BGFX_STATE_BLEND_INV_SRC_COLOR, BGFX_STATE_BLEND_DST_COLOR, BGFX_STATE_BLEND_INV_DST_COLOR,
      BGFX_STATE_BLEND_SRC_ALPHA, BGFX_STATE_BLEND_INV_SRC_ALPHA, BGFX_STATE_BLEND_DST_ALPHA,
      BGFX_STATE_BLEND_INV_DST_ALPHA};
  for (int bit = 0; bit < 10; ++bit)
    if (factor & (1 << bit)) return map[bit];
  return BGFX_STATE_BLEND_SRC_ALPHA_SAT;
}

void setBlend(Call* call, const NVGcompositeOperationState& op) {
  if (op.srcRGB == 0 || op.dstRGB == 0 || op.srcAlpha == 0 || op.dstAlpha == 0) {
    call->srcRGB = call->srcAlpha = BGFX_STATE_BLEND_ONE;
    call->dstRGB = call->dstAlpha = BGFX_STATE_BLEND_INV_SRC_ALPHA;
    return;
  }
  call->srcRGB = blendFactor(op.srcRGB);
  call->dstRGB = blendFactor(op.dstRGB);
  call->srcAlpha = blendFactor(op.srcAlpha);
  call->dstAlpha = blendFactor(op.dstAlpha);
}

void flush(Backend* b);

void renderFlush(void* uptr) { flush(static_cast<Backend*>(uptr)); }

// Room for n more vertices in this flush; false when the draw can never fit.
bool makeRoom(Backend* b, long n) {
  if (n > kMaxVertices) {
    b->stats.dropped++;
    return false;
  }
  if ((long)b->verts.size() + n > kMaxVertices) flush(b);
  return true;
}

// atan2 to within 0.0038 radians (a curve through atan's values at 0, 1/2
// and 1 on each octant); 0 for a zero vector.
double roughAtan2(double y, double x) {
  double ax = std::fabs(x), ay = std::fabs(y);
  if (ax == 0 && ay == 0) return 0;
  double t = std::min(ax, ay) / std::max(ax, ay);
  double r = t * (kPi / 4) + 0.273 * t * (1 - t);
  if (ay > ax) r = kPi / 2 - r;
  if (x < 0) r = kPi - r;
  return y < 0 ? -r : r;
}

// Whether the turning angles of the fill sum to less than 3 pi in magnitude.
// The sum is a whole number of turns give or take rounding, so it lies far
// from the threshold: rough angles decide unless their total error could
// reach it, or a turn goes straight back (atan2 gives it as +pi or -pi by the
// sign of a zero).
bool windsOnce(const NVGpath& p) {
  constexpr double kThreshold = 9.42477796076938;
  if (p.nfill < 4 || !p.fill) return true;
  int n = p.nfill;
  auto crossDot = [&](int i, double* cross, double* dot) {
    const NVGvertex& a = p.fill[(i + n - 1) % n];
    const NVGvertex& v = p.fill[i];
    const NVGvertex& c = p.fill[(i + 1) % n];
    double ix = (double)v.x - a.x, iy = (double)v.y - a.y, ox = (double)c.x - v.x, oy = (double)c.y - v.y;
    *cross = ix * oy - iy * ox;
    *dot = ix * ox + iy * oy;
  };
  auto reversal = [](double cross, double dot) { return cross == 0 && dot <= 0 && (dot < 0 || std::signbit(dot)); };
  // Four turns each short of a half turn sum to less than two whole turns,
  // so to at most one: only a path going straight back needs the sum.
  if (n == 4) {
    bool reverses = false;
    for (int i = 0; i < n; ++i) {
      double cross, dot;
      crossDot(i, &cross, &dot);
      reverses = reverses || reversal(cross, dot);
    }
    if (!reverses) return true;
  }
  auto turn = [&](int i, bool exact, bool* reverses) {
    double cross, dot;
    crossDot(i, &cross, &dot);
    if (exact) return std::atan2(cross, dot);
    if (reversal(cross, dot)) *reverses = true;
    return roughAtan2(cross, dot);
  };
  double sum = 0;
  bool reverses = false;
  for (int i = 0; i < n; ++i) sum += turn(i, false, &reverses);
  if (!reverses && std::fabs(std::fabs(sum) - kThreshold) > n * 0.01) return std::fabs(sum) < kThreshold;
  sum = 0;
  for (int i = 0; i < n; ++i) sum += turn(i, true, nullptr);
  return std::fabs(sum) < kThreshold;
}

// A whole number of modest size (beyond it floats no longer hold fractions).
bool whole(float v) { return v == std::floor(v) && std::fabs(v) <= 1e6f; }

// A rectangle on whole pixels (nanovg's four inset fill corners and ten
// fringe vertices): every pixel centre lies where the fringe's coverage is 0
// or 1, so the fill stretched out to the edges draws the same pixels with two
// triangles instead of ten. Rectangles are most of what an interface draws.
bool stretchPixelRect(const NVGpath& p, float fringe, NVGvertex out[4]) {
  if (p.nfill != 4 || p.nstroke != 10 || !p.fill || !p.stroke || !(fringe > 0)) return false;
  float x0 = p.fill[0].x, x1 = x0, y0 = p.fill[0].y, y1 = y0;
  for (int i = 1; i < 4; ++i) {
    x0 = std::min(x0, p.fill[i].x), x1 = std::max(x1, p.fill[i].x);
    y0 = std::min(y0, p.fill[i].y), y1 = std::max(y1, p.fill[i].y);
  }
  for (int i = 0; i < 4; ++i) {
    const NVGvertex& v = p.fill[i];
    const NVGvertex& n = p.fill[(i + 1) % 4];
    if ((v.x != x0 && v.x != x1) || (v.y != y0 && v.y != y1) || v.u != 0.5f || v.v != 1.0f) return false;
    if ((v.x == n.x) == (v.y == n.y)) return false;  // each edge runs along one axis
  }
  for (int i = 0; i < 10; ++i) {
    const NVGvertex& v = p.stroke[i];
    if (v.x < x0 - fringe || v.x > x1 + fringe || v.y < y0 - fringe || v.y > y1 + fringe) return false;
  }
  float h = fringe * 0.5f;
  const float edges[4] = {x0 - h, x1 + h, y0 - h, y1 + h};
  for (float e : edges)
    if (!whole(e / fringe)) return false;
  if (edges[1] - edges[0] < fringe || edges[3] - edges[2] < fringe) return false;
  for (int i = 0; i < 4; ++i)
    out[i] = NVGvertex{p.fill[i].x == x0 ? edges[0] : edges[1], p.fill[i].y == y0 ? edges[2] : edges[3], 0.5f, 1.0f};
  return true;
}

// A call of this kind over the paths about to be kept.
Call beginCall(const Backend* b, int kind, const NVGpaint* paint, int npaths) {
  Call call;
  call.kind = kind;
  call.image = paint->image;
  call.pathOffset = (int)b->paths.size();
  call.pathCount = npaths;
  return call;
}

// A call's paint record (after any the caller put first), blend and order.
void finishCall(Backend* b, Call& call, const NVGpaint* paint, const NVGcompositeOperationState& op,
                const NVGscissor* scissor, float width, float fringe) {
  FragUniforms u;
  convertPaint(b, &u, paint, scissor, width, fringe);
  b->uniforms.push_back(u);
  setBlend(&call, op);
  call.evenOdd = b->evenOdd;
  b->calls.push_back(call);
}

// A call's paths: their vertices and where they lie.
void keepPaths(Backend* b, const NVGpath* paths, int npaths) {
  for (int i = 0; i < npaths; ++i) {
    const NVGpath& p = paths[i];
    PathRange r;
    if (p.nfill > 0 && p.fill) {
      r.fillOffset = (int)b->verts.size();
      r.fillCount = p.nfill;
      b->verts.insert(b->verts.end(), p.fill, p.fill + p.nfill);
    }
    if (p.nstroke > 0 && p.stroke) {
      r.strokeOffset = (int)b->verts.size();
      r.strokeCount = p.nstroke;
      b->verts.insert(b->verts.end(), p.stroke, p.stroke + p.nstroke);
    }
    b->paths.push_back(r);
  }
}

void renderFill(void* uptr, NVGpaint* paint, NVGcompositeOperationState op, NVGscissor* scissor, float fringe,
                const float* bounds, const NVGpath* paths, int npaths) {
  Backend* b = static_cast<Backend*>(uptr);
  long n = 0;
  for (int i = 0; i < npaths; ++i) n += paths[i].nfill + paths[i].nstroke;
  if (!makeRoom(b, n + 6)) return;
  Call call = beginCall(b, (npaths == 1 && paths[0].convex && windsOnce(paths[0])) ? kConvexFill : kFill, paint,
                        npaths);
  NVGvertex rect[4];
  if (call.kind == kConvexFill && stretchPixelRect(paths[0], fringe, rect)) {
    b->paths.push_back(PathRange{(int)b->verts.size(), 4, 0, 0});
    b->verts.insert(b->verts.end(), rect, rect + 4);
    npaths = 0;
  }
  keepPaths(b, paths, npaths);
  if (call.kind == kFill) {  // a convex fill never draws its cover
    call.triangleOffset = (int)b->verts.size();
    call.triangleCount = 6;
    float l = bounds[0], t = bounds[1], r = bounds[2], bt = bounds[3];
    const NVGvertex quad[6] = {{l, bt, 0.5f, 1}, {r, bt, 0.5f, 1}, {r, t, 0.5f, 1},
                               {l, bt, 0.5f, 1}, {r, t, 0.5f, 1}, {l, t, 0.5f, 1}};
    b->verts.insert(b->verts.end(), quad, quad + 6);
  }
  call.uniformOffset = (int)b->uniforms.size();
  if (call.kind == kFill) {
    FragUniforms stencil;
    std::memset(&stencil, 0, sizeof(stencil));
    stencil.type = kModeStencil;
    b->uniforms.push_back(stencil);
  }
  finishCall(b, call, paint, op, scissor, fringe, fringe);
}

// Bounds of a path's vertices.
void boundsOf(const NVGpath& p, float* out) {
  out[0] = out[1] = 1e30f;
  out[2] = out[3] = -1e30f;
  for (const auto& [v, n] : {std::pair{p.fill, p.nfill}, std::pair{p.stroke, p.nstroke}})
    for (int k = 0; v && k < n; ++k) {
      out[0] = std::min(out[0], v[k].x), out[1] = std::min(out[1], v[k].y);
      out[2] = std::max(out[2], v[k].x), out[3] = std::max(out[3], v[k].y);
    }
}

// Separate fills handed on together: when each is a convex fill, one call
// whose paths are drawn each on its own, as their calls would draw them;
// otherwise each path its own call.
void renderFills(void* uptr, NVGpaint* paint, NVGcompositeOperationState op, NVGscissor* scissor, float fringe,
                 const NVGpath* paths, int npaths) {
  Backend* b = static_cast<Backend*>(uptr);
  bool convex = npaths > 0;
  long n = 0;
  for (int i = 0; i < npaths && convex; ++i) {
    convex = paths[i].convex && windsOnce(paths[i]);
    n += paths[i].nfill + paths[i].nstroke;
  }
  if (!convex || n > kMaxVertices) {
    for (int i = 0; i < npaths; ++i) {
      float bounds[4];
      boundsOf(paths[i], bounds);
      renderFill(uptr, paint, op, scissor, fringe, bounds, paths + i, 1);
    }
    return;
  }
  if (!makeRoom(b, n)) return;
  Call call = beginCall(b, kConvexFill, paint, npaths);
  keepPaths(b, paths, npaths);
  call.uniformOffset = (int)b->uniforms.size();
  finishCall(b, call, paint, op, scissor, fringe, fringe);
}

void renderStroke(void* uptr, NVGpaint* paint, NVGcompositeOperationState op, NVGscissor* scissor, float fringe,
                  float strokeWidth, const NVGpath* paths, int npaths) {
  Backend* b = static_cast<Backend*>(uptr);
  long n = 0;
  for (int i = 0; i < npaths; ++i) n += paths[i].nstroke;
  if (!makeRoom(b, n)) return;
  Call call = beginCall(b, kStroke, paint, npaths);
  keepPaths(b, paths, npaths);  // a stroke's paths have no fill
  call.uniformOffset = (int)b->uniforms.size();
  finishCall(b, call, paint, op, scissor, strokeWidth, fringe);
}

// Whether each triangle of a list maps pixels onto texels of a w x h texture
// by a shift of whole texels: pixel centres then sample texel centres, where
// point sampling gives what bilinear filtering gives, for less work. Text
// drawn without scaling is laid out so.
bool texelExact(const NVGvertex* verts, int n, int w, int h) {
  if (n < 3 || w <= 0 || h <= 0) return false;
  for (int i = 0; i + 2 < n; i += 3) {
    float dx = 0, dy = 0;
    for (int k = 0; k < 3; ++k) {
      const NVGvertex& v = verts[i + k];
      float ox = v.x - v.u * float(w), oy = v.y - v.v * float(h);
      if (!whole(ox) || !whole(oy)) return false;
      if (k == 0) {
        dx = ox;
        dy = oy;
      } else if (ox != dx || oy != dy) {
        return false;
      }
    }
  }
  return true;
}

void renderTriangles(void* uptr, NVGpaint* paint, NVGcompositeOperationState op, NVGscissor* scissor,
                     const NVGvertex* verts, int nverts, float fringe) {
  Backend* b = static_cast<Backend*>(uptr);
  if (nverts >= 65536) {
    b->stats.dropped++;
    return;
  }
  if ((long)b->verts.size() + nverts > kMaxVertices) flush(b);
  Call call;
  call.kind = kTriangles;
  call.image = paint->image;
  call.triangleOffset = (int)b->verts.size();
  call.triangleCount = nverts;
  if (const Texture* t = findTexture(b, paint->image)) call.texelExact = texelExact(verts, nverts, t->width, t->height);
  b->verts.insert(b->verts.end(), verts, verts + nverts);
  call.uniformOffset = (int)b->uniforms.size();
  FragUniforms u;
  convertPaint(b, &u, paint, scissor, 1.0f, fringe);
  u.type = kModeTriangles;
  b->uniforms.push_back(u);
  setBlend(&call, op);
  call.evenOdd = b->evenOdd;
  b->calls.push_back(call);
}

void renderDelete(void* uptr) {
  Backend* b = static_cast<Backend*>(uptr);
  for (auto& pair : b->programs)
    for (bgfx::ProgramHandle& p : pair)
      if (bgfx::isValid(p)) bgfx::destroy(p);
  for (bgfx::UniformHandle* u : {&b->uScissorMat, &b->uPaintMat, &b->uInnerCol, &b->uOuterCol, &b->uViewSize,
                                 &b->uScissorExtScale, &b->uExtentRadius, &b->uParams, &b->sTex})
    if (bgfx::isValid(*u)) bgfx::destroy(*u);
  if (bgfx::isValid(b->placeholder)) bgfx::destroy(b->placeholder);
  for (Texture& t : b->textures)
    if (t.id != 0 && t.owned && t.handle != kInvalid) {
      if (gDeleted) gDeleted(t.handle);
      bgfx::destroy(bgfx::TextureHandle{t.handle});
    }
  delete b;
}

// ---- Flush ------------------------------------------------------------------

int variantOf(const FragUniforms& u) {
  int mode = std::clamp(int(u.type), 0, 4);
  if (mode == kModeGradient && std::memcmp(u.innerCol, u.outerCol, sizeof u.innerCol) == 0) return kSolid;
  return mode;
}

// Without a scissor the record holds a zero matrix and unit extent and scale,
// which make the mask exactly 1.
bool scissored(const FragUniforms& u) {
  static const float zero[12] = {};
  return std::memcmp(u.scissorMat, zero, sizeof zero) != 0 || u.scissorExt[0] != 1.0f || u.scissorExt[1] != 1.0f ||
         u.scissorScale[0] != 1.0f || u.scissorScale[1] != 1.0f;
}

// The record whose paint a call's visible vertices carry.
const FragUniforms& paintRecord(const Backend* b, const Call& c) {
  return b->uniforms[size_t(c.uniformOffset) + (c.kind == kFill ? 1 : 0)];
}

void setUniforms(Backend* b, int uniformOffset, int image) {
  const FragUniforms& u = b->uniforms[uniformOffset];
  float m[9];
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) m[c * 3 + r] = u.scissorMat[c * 4 + r];
  bgfx::setUniform(b->uScissorMat, m);
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) m[c * 3 + r] = u.paintMat[c * 4 + r];
  bgfx::setUniform(b->uPaintMat, m);
  bgfx::setUniform(b->uInnerCol, u.innerCol);
  bgfx::setUniform(b->uOuterCol, u.outerCol);
  const float ext[4] = {u.scissorExt[0], u.scissorExt[1], u.scissorScale[0], u.scissorScale[1]};
  bgfx::setUniform(b->uScissorExtScale, ext);
  const float er[4] = {u.extent[0], u.extent[1], u.radius, u.feather};
  bgfx::setUniform(b->uExtentRadius, er);
  const float params[4] = {u.feather, u.strokeMult, u.texType, u.type};
  bgfx::setUniform(b->uParams, params);
  b->drawMode = variantOf(u);
  b->drawScissor = scissored(u);
  b->drawNearest = false;
  Texture* t = findTexture(b, image);
  b->drawTexture = (t && t->handle != kInvalid) ? bgfx::TextureHandle{t->handle} : b->placeholder;
}

void submit(Backend* b, int image) {
  bgfx::setUniform(b->uViewSize, b->view);
  Texture* t = findTexture(b, image);
  uint32_t flags = (t && t->handle != kInvalid) ? samplerFlags(t->flags) : 0;
  if (b->drawNearest) flags |= BGFX_SAMPLER_MIN_POINT | BGFX_SAMPLER_MAG_POINT;
  bgfx::setTexture(0, b->sTex, b->drawTexture, flags);
  bgfx::submit(b->viewId, b->programs[b->drawMode][b->drawScissor ? 1 : 0], 0, BGFX_DISCARD_ALL);
  b->stats.draws++;
}

constexpr uint32_t kStencilRead = BGFX_STENCIL_FUNC_REF(0) | BGFX_STENCIL_FUNC_RMASK(0xff);
constexpr uint32_t kBackReadOnly = 0x0000ff00;

// Convex fills, strokes and triangle lists need no stencil: each becomes
// indexed triangles (fans, strips and lists alike), and consecutive calls that
// share their paint, image and blend go out as one draw. Primitives keep their
// order within a draw, so the pixels are those of one draw per range.
void appendFan(IndexList& out, int first, int count) {
  if (count < 3) return;
  uint16_t* o = out.grow(count - 2, first, first + count - 1);
  const int f = first - out.base;
  for (int i = 0; i + 2 < count; ++i, o += 3) {
    o[0] = uint16_t(f);
    o[1] = uint16_t(f + i + 1);
    o[2] = uint16_t(f + i + 2);
  }
}

void appendStrip(IndexList& out, int first, int count) {
  if (count < 3) return;
  uint16_t* o = out.grow(count - 2, first, first + count - 1);
  const int f = first - out.base;
  for (int i = 0; i + 2 < count; ++i, o += 3) {
    o[0] = uint16_t(f + i);
    o[1] = uint16_t(f + i + 1);
    o[2] = uint16_t(f + i + 2);
  }
}

void appendList(IndexList& out, int first, int count) {
  if (count < 3) return;
  uint16_t* o = out.grow(count / 3, first, first + count / 3 * 3 - 1);
  const int f = first - out.base;
  for (int i = 0; i + 2 < count; i += 3, o += 3) {
    o[0] = uint16_t(f + i);
    o[1] = uint16_t(f + i + 1);
    o[2] = uint16_t(f + i + 2);
  }
}

// The insides of a convex fill's paths.
void appendInsides(const Backend* b, const Call& call, IndexList& out) {
  for (int i = 0; i < call.pathCount; ++i) {
    const PathRange& r = b->paths[size_t(call.pathOffset + i)];
    if (r.fillCount > 2) appendFan(out, r.fillOffset, r.fillCount);
  }
}

// A call's fringe or stroke strips.
void appendStrips(const Backend* b, const Call& call, IndexList& out) {
  for (int i = 0; i < call.pathCount; ++i) {
    const PathRange& r = b->paths[size_t(call.pathOffset + i)];
    if (r.strokeCount > 0) appendStrip(out, r.strokeOffset, r.strokeCount);
  }
}

void appendCall(Backend* b, const Call& call, IndexList& out) {
  if (call.kind == kTriangles) {
    if (call.triangleCount >= 3) appendList(out, call.triangleOffset, call.triangleCount);
    return;
  }
  if (call.kind == kConvexFill) appendInsides(b, call, out);
  appendStrips(b, call, out);
}

bool sameDraw(Backend* b, const Call& x, const Call& y) {
  if (x.image != y.image || x.srcRGB != y.srcRGB || x.dstRGB != y.dstRGB || x.srcAlpha != y.srcAlpha ||
      x.dstAlpha != y.dstAlpha || x.texelExact != y.texelExact)
    return false;
  const FragUniforms& u = b->uniforms[x.uniformOffset];
  const FragUniforms& w = b->uniforms[y.uniformOffset];
  int variant = variantOf(u);
  if (variant != variantOf(w)) return false;
  if (variant == kSolid || variant == kModeTriangles)  // colour and stroke factor come with the vertices
    return std::memcmp(u.scissorMat, w.scissorMat, sizeof u.scissorMat) == 0 &&
           std::memcmp(u.scissorExt, w.scissorExt, sizeof u.scissorExt + sizeof u.scissorScale) == 0 &&
           u.texType == w.texType;
  return std::memcmp(&u, &w, sizeof(FragUniforms)) == 0;
}

// Every vertex with the colour and stroke factor of the call it belongs to.
void writeVertices(const Backend* b, GpuVertex* out) {
  auto stamp = [&](int first, int count, const int16_t* color, float mult) {
    for (int i = 0; i < count; ++i) {
      const NVGvertex& v = b->verts[size_t(first + i)];
      GpuVertex& g = out[first + i];
      g.x = v.x;
      g.y = v.y;
      g.u = v.u;
      g.v = v.v;
      std::memcpy(g.color, color, sizeof g.color);
      g.strokeMult = mult;
    }
  };
  for (const Call& c : b->calls) {
    const FragUniforms& u = paintRecord(b, c);
    int16_t color[4];
    for (int i = 0; i < 4; ++i) color[i] = int16_t(std::lround(std::clamp(u.innerCol[i], 0.0f, 1.0f) * 32767.0f));
    for (int i = 0; i < c.pathCount; ++i) {
      const PathRange& r = b->paths[size_t(c.pathOffset + i)];
      stamp(r.fillOffset, r.fillCount, color, u.strokeMult);
      stamp(r.strokeOffset, r.strokeCount, color, u.strokeMult);
    }
    stamp(c.triangleOffset, c.triangleCount, color, u.strokeMult);
  }
}

// Whether the stroke mask is exactly 1 on every vertex the indices reach, and
// so everywhere between them: u on the middle of the width, v at least 1, and
// a stroke factor of at least 1.
bool flatMask(const Backend* b, const IndexList& indices) {
  const auto* v = reinterpret_cast<const GpuVertex*>(b->tvb.data) + indices.base;
  for (uint16_t i : indices.v)
    if (v[i].u != 0.5f || !(v[i].v >= 1.0f) || !(v[i].strokeMult >= 1.0f)) return false;
  return true;
}

// Submits the draw set up so far with these indices and the vertices they
// reach; dropped (its settings cleared) when the indices find no room.
void submitIndexed(Backend* b, const IndexList& indices, int image) {
  uint32_t n = uint32_t(indices.size());
  if (bgfx::getAvailTransientIndexBuffer(n) < n) {
    b->stats.dropped++;
    bgfx::discard();
    return;
  }
  // The draw sees only the vertices its indices reach: a software driver
  // otherwise handles the whole flush's vertices for every draw.
  bgfx::TransientIndexBuffer tib;
  bgfx::allocTransientIndexBuffer(&tib, n);
  std::memcpy(tib.data, indices.v.data(), n * sizeof(uint16_t));
  bgfx::setVertexBuffer(0, &b->tvb, uint32_t(indices.base), uint32_t(indices.hi - indices.base) + 1);
  bgfx::setIndexBuffer(&tib);
  submit(b, image);
}

void drawBatch(Backend* b, const Call& first, const IndexList& indices) {
  if (indices.empty()) return;
  setUniforms(b, first.uniformOffset, first.image);
  b->drawNearest = first.texelExact;
  if (b->drawMode == kSolid && flatMask(b, indices)) b->drawMode = kFlat;
  bgfx::setState(b->state);
  submitIndexed(b, indices, first.image);
}

// A fill that needs the stencil: the winding of all its paths, then their
// anti-aliased edges where the stencil is clear, then the cover. Each step
// is one draw of all the paths' triangles in their order, which leaves the
// pixels and stencil of one draw per path: a software rasterizer pays for
// every draw, and a fill of many small paths (corner masks, say) made
// hundreds.
void drawFill(Backend* b, const Call& call) {
  IndexList& indices = b->batch;
  indices.clear();
  for (int i = 0; i < call.pathCount; ++i) {
    const PathRange& r = b->paths[size_t(call.pathOffset + i)];
    if (r.fillCount > 2) appendFan(indices, r.fillOffset, r.fillCount);
  }
  if (!indices.empty()) {
    setUniforms(b, call.uniformOffset, 0);
    bgfx::setState(0);
    if (call.evenOdd) {
      const uint32_t invert = BGFX_STENCIL_TEST_ALWAYS | kStencilRead | BGFX_STENCIL_OP_FAIL_S_KEEP |
                              BGFX_STENCIL_OP_FAIL_Z_KEEP | BGFX_STENCIL_OP_PASS_Z_INVERT;
      bgfx::setStencil(invert, invert);
    } else {
      bgfx::setStencil(BGFX_STENCIL_TEST_ALWAYS | kStencilRead | BGFX_STENCIL_OP_FAIL_S_KEEP |
                           BGFX_STENCIL_OP_FAIL_Z_KEEP | BGFX_STENCIL_OP_PASS_Z_INCR,
                       BGFX_STENCIL_TEST_ALWAYS | kStencilRead | BGFX_STENCIL_OP_FAIL_S_KEEP |
                           BGFX_STENCIL_OP_FAIL_Z_KEEP | BGFX_STENCIL_OP_PASS_Z_DECR);
    }
    submitIndexed(b, indices, 0);
  }
  // Anti-aliased edges outside the filled area.
  indices.clear();
  appendStrips(b, call, indices);
  if (!indices.empty()) {
    setUniforms(b, call.uniformOffset + 1, call.image);
    bgfx::setState(b->state);
    bgfx::setStencil(BGFX_STENCIL_TEST_EQUAL | kStencilRead | BGFX_STENCIL_OP_FAIL_S_KEEP | BGFX_STENCIL_OP_FAIL_Z_KEEP |
                         BGFX_STENCIL_OP_PASS_Z_KEEP,
                     kBackReadOnly);
    submitIndexed(b, indices, call.image);
  }
  indices.clear();
  // Cover where the stencil counts, clearing it again.
  setUniforms(b, call.uniformOffset + 1, call.image);
  bgfx::setState(b->state);
  bgfx::setStencil(BGFX_STENCIL_TEST_NOTEQUAL | kStencilRead | BGFX_STENCIL_OP_FAIL_S_ZERO | BGFX_STENCIL_OP_FAIL_Z_ZERO |
                       BGFX_STENCIL_OP_PASS_Z_ZERO,
                   kBackReadOnly);
  bgfx::setVertexBuffer(0, &b->tvb, uint32_t(call.triangleOffset), uint32_t(call.triangleCount));
  submit(b, call.image);
}

uint32_t indicesOf(Backend* b, const Call& c) {
  uint32_t n = 0;
  if (c.kind == kTriangles) return uint32_t(std::max(0, c.triangleCount / 3 * 3));
  for (int i = 0; i < c.pathCount; ++i) {
    const PathRange& r = b->paths[c.pathOffset + i];
    if (r.fillCount > 2) n += uint32_t(r.fillCount - 2) * 3;
    if (c.kind != kFill && r.strokeCount > 2) n += uint32_t(r.strokeCount - 2) * 3;
  }
  return n;
}


// The inside of a convex fill in an opaque plain colour, drawn over what is
// there (source over), leaves only its own colour on every pixel it covers:
// drawing it without blending gives the same pixels and spares reading them.
// Its fringe still blends.
bool insideOpaque(const Backend* b, const Call& c) {
  if (c.kind != kConvexFill || c.image != 0) return false;
  const FragUniforms& u = b->uniforms[size_t(c.uniformOffset)];
  return variantOf(u) == kSolid && u.innerCol[3] == 1.0f && !scissored(u) && c.srcRGB == BGFX_STATE_BLEND_ONE &&
         c.srcAlpha == BGFX_STATE_BLEND_ONE && c.dstRGB == BGFX_STATE_BLEND_INV_SRC_ALPHA &&
         c.dstAlpha == BGFX_STATE_BLEND_INV_SRC_ALPHA;
}

bool coversOpaquely(const Backend* b, const Call& c) {
  if (!insideOpaque(b, c)) return false;
  for (int i = 0; i < c.pathCount; ++i)
    if (b->paths[size_t(c.pathOffset + i)].strokeCount > 0) return false;
  return true;
}

// Pixels inside a call's fill vertices' bounds, where it is large enough that
// drawing its inside apart from its fringe pays for the extra draw.
bool largeInside(const Backend* b, const Call& c) {
  constexpr float kLarge = 128 * 128;
  for (int i = 0; i < c.pathCount; ++i) {
    const PathRange& r = b->paths[size_t(c.pathOffset + i)];
    if (r.fillCount < 3) continue;
    const NVGvertex* v = &b->verts[size_t(r.fillOffset)];
    float x0 = v[0].x, x1 = x0, y0 = v[0].y, y1 = y0;
    for (int k = 1; k < r.fillCount; ++k) {
      x0 = std::min(x0, v[k].x), x1 = std::max(x1, v[k].x);
      y0 = std::min(y0, v[k].y), y1 = std::max(y1, v[k].y);
    }
    if ((x1 - x0) * (y1 - y0) >= kLarge) return true;
  }
  return false;
}

void flush(Backend* b) {
  if (b->calls.empty()) {
    clearRecords(b);
    return;
  }
  uint32_t indices = 0;
  for (const Call& c : b->calls) indices += indicesOf(b, c);
  uint32_t nverts = uint32_t(b->verts.size());
  if ((bgfx::getAvailTransientVertexBuffer(nverts, b->layout) < nverts ||
       bgfx::getAvailTransientIndexBuffer(indices) < indices) &&
      b->outOfRoom) {
    b->viewId = b->outOfRoom(b->outOfRoomUser);
    b->stats.outOfRoom++;
  }
  if (b->viewHook) {
    bool upsideDown = false;
    b->viewId = b->viewHook(b->viewUser, &upsideDown);
    b->view[2] = upsideDown ? -1.0f : 1.0f;
  }
  uint64_t extra = b->stateHook ? b->stateHook(b->stateUser) : 0;
  if (nverts > 0 && bgfx::getAvailTransientVertexBuffer(nverts, b->layout) >= nverts) {
    bgfx::allocTransientVertexBuffer(&b->tvb, nverts, b->layout);
    writeVertices(b, reinterpret_cast<GpuVertex*>(b->tvb.data));
    b->stats.vertices += nverts;
    IndexList& batch = b->batch;
    batch.clear();
    const Call* batchFirst = nullptr;
    auto stateOf = [&](const Call& c) {
      return BGFX_STATE_BLEND_FUNC_SEPARATE(c.srcRGB, c.dstRGB, c.srcAlpha, c.dstAlpha) | extra |
             BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A;
    };
    bool batchOpaque = false;
    // Extra bits that change blending (an equation, say) keep it on everywhere.
    const bool plainBlend = (extra & (BGFX_STATE_BLEND_MASK | BGFX_STATE_BLEND_EQUATION_MASK |
                                      BGFX_STATE_BLEND_INDEPENDENT | BGFX_STATE_BLEND_ALPHA_TO_COVERAGE)) == 0;
    auto endBatch = [&] {
      if (batchFirst) {
        b->state = stateOf(*batchFirst);
        if (batchOpaque) b->state &= ~BGFX_STATE_BLEND_MASK;
        drawBatch(b, *batchFirst, batch);
      }
      batch.clear();
      batchFirst = nullptr;
    };
    for (const Call& c : b->calls) {
      if (c.kind == kFill) {
        endBatch();
        b->state = stateOf(c);
        drawFill(b, c);
        continue;
      }
      if (plainBlend && insideOpaque(b, c) && !coversOpaquely(b, c) && largeInside(b, c)) {
        // Its inside without blending, then its fringe.
        endBatch();
        appendInsides(b, c, batch);
        b->state = stateOf(c) & ~BGFX_STATE_BLEND_MASK;
        drawBatch(b, c, batch);
        batch.clear();
        appendStrips(b, c, batch);
        b->state = stateOf(c);
        drawBatch(b, c, batch);
        batch.clear();
        continue;
      }
      if (batchFirst && (!sameDraw(b, *batchFirst, c) || batch.size() >= kBatchIndices)) endBatch();
      bool opaque = plainBlend && coversOpaquely(b, c);
      if (!batchFirst) {
        batchFirst = &c;
        batchOpaque = opaque;
      }
      batchOpaque = batchOpaque && opaque;
      appendCall(b, c, batch);
    }
    endBatch();
  } else {
    b->stats.dropped += b->calls.size();
  }
  clearRecords(b);
}

}  // namespace

std::vector<unsigned char> buildMipChain(const unsigned char* pixels, int width, int height) {
  size_t total = 0;
  for (int w = width, h = height;;) {
    total += size_t(w) * h * 4;
    if (w == 1 && h == 1) break;
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
  }
  std::vector<unsigned char> out(total);
  std::memcpy(out.data(), pixels, size_t(width) * height * 4);
  size_t src = 0, dst = size_t(width) * height * 4;
  int w = width, h = height;
  while (!(w == 1 && h == 1)) {
    int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    for (int i = 0; i < nh; ++i)
      for (int j = 0; j < nw; ++j) {
        int c0 = std::min(2 * j, w - 1), c1 = std::min(2 * j + 1, w - 1);
        int r0 = std::min(2 * i, h - 1), r1 = std::min(2 * i + 1, h - 1);
        for (int ch = 0; ch < 4; ++ch) {
          int a = out[src + (size_t(r0) * w + c0) * 4 + ch], bb = out[src + (size_t(r0) * w + c1) * 4 + ch];
          int c = out[src + (size_t(r1) * w + c0) * 4 + ch], d = out[src + (size_t(r1) * w + c1) * 4 + ch];
          out[dst + (size_t(i) * nw + j) * 4 + ch] = (unsigned char)((a + bb + c + d + 2) / 4);
        }
      }
    src = dst;
    dst += size_t(nw) * nh * 4;
    w = nw;
    h = nh;
  }
  return out;
}

NVGcontext* createContext(uint16_t viewId) {
  Backend* b = new Backend();
  b->viewId = viewId;
  NVGparams params{};
  params.userPtr = b;
  params.edgeAntiAlias = 1;
  params.renderCreate = renderCreate;
  params.renderCreateTexture = renderCreateTexture;
  params.renderDeleteTexture = renderDeleteTexture;
  params.renderUpdateTexture = renderUpdateTexture;
  params.renderGetTextureSize = renderGetTextureSize;
  params.renderViewport = renderViewport;
  params.renderCancel = renderCancel;
  params.renderFlush = renderFlush;
  params.renderFill = renderFill;
  params.renderStroke = renderStroke;
  params.renderTriangles = renderTriangles;
  params.renderDelete = renderDelete;
  // nanovg's creation calls renderDelete itself when it fails.
  NVGcontext* ctx = nvgCreateInternal(&params);
  if (ctx) nvgSetRenderFills(ctx, renderFills);
  return ctx;
}

void deleteContext(NVGcontext* ctx) {
  if (ctx) nvgDeleteInternal(ctx);
}

void setViewId(NVGcontext* ctx, uint16_t viewId) {
  if (Backend* b = backendOf(ctx)) b->viewId = viewId;
}
void setEvenOddFill(NVGcontext* ctx, bool on) {
  if (Backend* b = backendOf(ctx)) b->evenOdd = on;
}
void setOutOfRoomHook(NVGcontext* ctx, OutOfRoomHook hook, void* user) {
  if (Backend* b = backendOf(ctx)) {
    b->outOfRoom = hook;
    b->outOfRoomUser = user;
  }
}
void setViewHook(NVGcontext* ctx, ViewHook hook, void* user) {
  if (Backend* b = backendOf(ctx)) {
    b->viewHook = hook;
    b->viewUser = user;
  }
}
void setStateHook(NVGcontext* ctx, StateHook hook, void* user) {
  if (Backend* b = backendOf(ctx)) {
    b->stateHook = hook;
    b->stateUser = user;
  }
}
void setTextureHooks(TextureCreatedHook created, TextureDeletedHook deleted) {
  gCreated = created;
  gDeleted = deleted;
}

int imageOverTexture(NVGcontext* ctx, uint16_t handle, int width, int height, int flags) {
  return imageOverTextureEx(ctx, handle, width, height, flags | NVG_IMAGE_PREMULTIPLIED, false);
}

int imageOverTextureEx(NVGcontext* ctx, uint16_t handle, int width, int height, int flags, bool owned) {
  Backend* b = backendOf(ctx);
  if (!b || handle == kInvalid) return 0;
  Texture* t = allocTexture(b, width, height, NVG_TEXTURE_RGBA, flags, owned);
  t->handle = handle;
  return t->id;
}

uint16_t textureOfImage(NVGcontext* ctx, int image) {
  Backend* b = backendOf(ctx);
  if (!b) return kInvalid;
  Texture* t = findTexture(b, image);
  return t ? t->handle : kInvalid;
}

Stats stats(NVGcontext* ctx) {
  Backend* b = backendOf(ctx);
  return b ? b->stats : Stats{};
}

}  // namespace cq::vg
