// bgfx's interface on OpenGL 3.3 core through EGL. Everything runs on the
// thread that called init(); views record their work and frame() replays it.
#include "compat/bgfx/bgfx.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace bgfx {
namespace {

constexpr int kMaxViews = 256;
constexpr int kMaxStages = 8;
constexpr uint16_t kInvalid = UINT16_MAX;
constexpr int kMaxAttribs = 16;  // GL 3.3 promises 16 vertex inputs; the last two texture coordinates go without

struct FormatInfo {
  GLenum internal = 0;  // 0: not supported
  GLenum format = 0;
  GLenum type = 0;
  uint8_t bytes = 0;
  bool depthStencil = false;
};

FormatInfo formatInfo(TextureFormat::Enum f) {
  switch (f) {
    case TextureFormat::RGBA8: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, false};
    case TextureFormat::BGRA8: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false};
    case TextureFormat::RGBA16F: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, false};
    case TextureFormat::RGBA16: return {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8, false};
    case TextureFormat::RGB10A2: return {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, false};
    case TextureFormat::R8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false};
    case TextureFormat::RGBA32F: return {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, false};
    case TextureFormat::RG32F: return {GL_RG32F, GL_RG, GL_FLOAT, 8, false};
    case TextureFormat::D24S8: return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, true};
    case TextureFormat::D0S8: return {GL_STENCIL_INDEX8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 1, true};
    default: return {};
  }
}

struct Texture {
  bool live = false;
  GLuint id = 0;
  GLuint renderbuffer = 0;  // write-only depth/stencil targets
  uint16_t width = 0, height = 0;
  uint16_t depth = 0;  // 0 for 2D textures
  uint8_t mips = 1;
  TextureFormat::Enum format = TextureFormat::Unknown;
  uint64_t flags = 0;
  bool external = false;
  bool mipsStale = false;  // drawn into since its levels were made
};

struct FrameBuffer {
  bool live = false;
  GLuint fbo = 0;
  uint16_t width = 0, height = 0;
  std::vector<TextureHandle> attachments;
  bool ownsTextures = false;
  // Swap chains: the window surface and the colour and depth-stencil
  // buffers the views draw into (row 0 at the top, turned at present).
  bool swapChain = false;
  EGLSurface surface = EGL_NO_SURFACE;
  GLuint color = 0, depthStencil = 0;
  bool drawn = false;
};

struct Shader {
  bool live = false;
  std::string source;
};

struct ProgramUniform {
  GLint location;
  GLenum type;
  GLint count;
  std::string name;
  uint16_t uniform;  // kInvalid until a uniform of that name exists
};

struct Program {
  bool live = false;
  GLuint id = 0;
  std::vector<ProgramUniform> uniforms;
};

struct Uniform {
  bool live = false;
  std::string name;
  UniformType::Enum type = UniformType::Vec4;
  uint16_t num = 1;
  std::vector<float> value;  // a sampler keeps its stage as an int in the first float's bits
  uint32_t refs = 0;  // one per createUniform of the name
};

uint32_t floatsOf(UniformType::Enum type) {
  switch (type) {
    case UniformType::Sampler: return 1;
    case UniformType::Vec4: return 4;
    case UniformType::Mat3: return 9;
    case UniformType::Mat4: return 16;
    default: return 0;
  }
}

struct Binding {
  uint16_t texture = kInvalid;
  uint32_t flags = UINT32_MAX;
};

struct Stream {
  bool set = false;
  uint32_t byteOffset = 0;
  uint32_t numVertices = 0;
  VertexLayout layout;
};

struct DrawState {
  uint64_t state = BGFX_STATE_DEFAULT;
  uint32_t rgba = 0;
  uint32_t stencilFront = 0, stencilBack = 0;
  Stream stream;
  bool indexed = false;
  uint32_t firstIndex = 0, numIndices = 0;
  Binding bindings[kMaxStages];
  int scissor[4] = {0, 0, 0, 0};
  bool hasScissor = false;
};

struct Draw {
  uint16_t program = kInvalid;  // invalid: a touch
  DrawState s;
  uint32_t uniformBegin = 0, uniformEnd = 0;
};

struct BlitItem {
  uint16_t dst, src;
  uint8_t dstMip, srcMip;
  uint16_t dstX, dstY, srcX, srcY, width, height;
  bool readsInstead = false;  // the reads of dst take src's pixels here instead
};

struct View {
  uint16_t fb = kInvalid;
  uint16_t rect[4] = {0, 0, 1, 1};
  uint16_t clearFlags = 0;
  uint32_t clearRgba = 0x000000ff;
  float clearDepth = 1.0f;
  uint8_t clearStencil = 0;
  std::vector<uint32_t> draws;
  std::vector<BlitItem> blits;
};

struct ReadBack {
  uint16_t texture;
  void* data;
  uint8_t mip;
  bool done = false;
};

struct ScreenShot {
  uint16_t fb;
  std::string name;
};

template <typename T>
struct Pool {
  std::vector<T> items;
  std::vector<uint16_t> freeList;
  uint16_t take() {
    uint16_t idx;
    if (!freeList.empty()) {
      idx = freeList.back();
      freeList.pop_back();
      items[idx] = T();
    } else {
      if (items.size() >= kInvalid) return kInvalid;
      idx = uint16_t(items.size());
      items.emplace_back();
    }
    items[idx].live = true;
    return idx;
  }
  T* get(uint16_t idx) { return idx < items.size() && items[idx].live ? &items[idx] : nullptr; }
  void giveBack(uint16_t idx) {
    items[idx].live = false;
    freeList.push_back(idx);
  }
};

struct Context {
  bool singleThreaded = false;
  bool running = false;
  Init init;
  Caps caps{};
  InternalData internal{};
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLConfig config = nullptr;
  EGLContext context = EGL_NO_CONTEXT;
  bool x11 = false;
  uint32_t frameNumber = 0;

  Pool<Texture> textures;
  Pool<FrameBuffer> frameBuffers;
  Pool<Shader> shaders;
  Pool<Program> programs;
  Pool<Uniform> uniforms;
  std::map<std::string, uint16_t> uniformByName;
  std::map<uint32_t, GLuint> samplers;
  std::vector<VertexLayout> layouts;  // the layouts of transient buffers, by layout handle

  View views[kMaxViews];
  std::vector<Draw> draws;
  std::vector<uint8_t> uniformLog;  // records of (handle, count, value bytes)
  DrawState pending;
  uint32_t pendingUniformBegin = 0;

  std::vector<uint8_t> transientVertices, transientIndices;
  uint32_t sinceFlush = 0;  // vertices or indices drawn since the last flush
  uint32_t tvbUsed = 0, tibUsed = 0;
  GLuint tvbBuffer = 0, tibBuffer = 0, vao = 0;
  GLuint blitRead = 0, blitDraw = 0;

  std::vector<ReadBack> readBacks;
  std::vector<ScreenShot> screenShots;
  std::vector<uint16_t> deadTextures, deadFrameBuffers, deadPrograms;
};

Context& ctx() {
  static Context* c = new Context();
  return *c;
}

void makeCurrent() {
  Context& c = ctx();
  if (eglGetCurrentContext() != c.context)
    eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, c.context);
}

void fatal(Fatal::Enum code, const char* text) {
  if (ctx().init.callback) ctx().init.callback->fatal(__FILE__, 0, code, text);
}

// --- start -----------------------------------------------------------------

EGLDisplay softwareDeviceDisplay() {
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_device_enumeration") ||
      !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_device"))
    return EGL_NO_DISPLAY;
  EGLDeviceEXT devices[16];
  EGLint count = 0;
  if (!eglQueryDevicesEXT(16, devices, &count)) return EGL_NO_DISPLAY;
  for (EGLint i = 0; i < count; ++i) {
    const char* ext = eglQueryDeviceStringEXT(devices[i], EGL_EXTENSIONS);
    if (ext && std::strstr(ext, "EGL_MESA_device_software"))
      return eglGetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
  }
  return EGL_NO_DISPLAY;
}

bool isSoftwareRenderer() {
  const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (!r) return false;
  return std::strstr(r, "llvmpipe") || std::strstr(r, "softpipe") || std::strstr(r, "Software Rasterizer") ||
         std::strstr(r, "swrast");
}

// PCI ids of the display's device, when EGL tells its DRM node.
void pciIds(uint16_t& vendor, uint16_t& device) {
  vendor = device = 0;
  Context& c = ctx();
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_device_query")) return;
  EGLAttrib attrib = 0;
  if (!eglQueryDisplayAttribEXT(c.display, EGL_DEVICE_EXT, &attrib) || !attrib) return;
  const char* node = eglQueryDeviceStringEXT(reinterpret_cast<EGLDeviceEXT>(attrib), EGL_DRM_DEVICE_FILE_EXT);
  if (!node) return;
  const char* name = std::strrchr(node, '/');
  if (!name) return;
  auto readHex = [](const std::string& path) -> uint16_t {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return 0;
    unsigned v = 0;
    if (std::fscanf(f, "%x", &v) != 1) v = 0;
    std::fclose(f);
    return uint16_t(v);
  };
  std::string base = std::string("/sys/class/drm") + name + "/device/";
  vendor = readHex(base + "vendor");
  device = readHex(base + "device");
}

bool frameBufferWorks(TextureFormat::Enum color, TextureFormat::Enum stencil) {
  FormatInfo ci = formatInfo(color);
  GLuint tex = 0, rb = 0, fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(ci.internal), 4, 4, 0, ci.format, ci.type, nullptr);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  if (stencil != TextureFormat::Count) {
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorage(GL_RENDERBUFFER, formatInfo(stencil).internal, 4, 4);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                              stencil == TextureFormat::D0S8 ? GL_STENCIL_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT,
                              GL_RENDERBUFFER, rb);
  }
  bool ok = glGetError() == GL_NO_ERROR && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &tex);
  if (rb) glDeleteRenderbuffers(1, &rb);
  return ok;
}

void fillCaps() {
  Context& c = ctx();
  Caps& caps = c.caps;
  std::memset(&caps, 0, sizeof caps);
  caps.rendererType = RendererType::OpenGL;
  caps.supported = BGFX_CAPS_SWAP_CHAIN | BGFX_CAPS_TEXTURE_BLIT | BGFX_CAPS_TEXTURE_READ_BACK;
  if (isSoftwareRenderer()) {
    caps.vendorId = BGFX_PCI_ID_SOFTWARE_RASTERIZER;
    caps.deviceId = 0;
  } else {
    pciIds(caps.vendorId, caps.deviceId);
  }
  caps.homogeneousDepth = true;
  caps.originBottomLeft = false;  // see the header: row 0 is at the top everywhere
  caps.numGPUs = 1;
  caps.gpu[0] = {caps.vendorId, caps.deviceId};
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  caps.limits.maxTextureSize = uint32_t(maxSize);
  caps.limits.maxViews = kMaxViews;
  caps.limits.maxTextureSamplers = kMaxStages;
  caps.limits.transientVbSize = c.init.limits.transientVbSize;
  caps.limits.transientIbSize = c.init.limits.transientIbSize;
  const TextureFormat::Enum colors[] = {TextureFormat::RGBA8,   TextureFormat::BGRA8, TextureFormat::RGBA16F,
                                        TextureFormat::RGBA16,  TextureFormat::RGB10A2, TextureFormat::R8,
                                        TextureFormat::RGBA32F, TextureFormat::RG32F};
  for (TextureFormat::Enum f : colors) {
    caps.formats[f] = BGFX_CAPS_FORMAT_TEXTURE_2D | BGFX_CAPS_FORMAT_TEXTURE_MIP_AUTOGEN;
    if (frameBufferWorks(f, TextureFormat::Count)) caps.formats[f] |= BGFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER;
  }
  caps.formats[TextureFormat::RGBA32F] |= BGFX_CAPS_FORMAT_TEXTURE_3D;
  for (TextureFormat::Enum s : {TextureFormat::D24S8, TextureFormat::D0S8})
    if (frameBufferWorks(TextureFormat::RGBA8, s)) caps.formats[s] = BGFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER;
  glGetError();
}

void releaseDisplay() {
  Context& c = ctx();
  if (c.display != EGL_NO_DISPLAY) {
    eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (c.context != EGL_NO_CONTEXT) eglDestroyContext(c.display, c.context);
    eglTerminate(c.display);
  }
  c.display = EGL_NO_DISPLAY;
  c.context = EGL_NO_CONTEXT;
}

// --- uniforms and programs -------------------------------------------------

GLuint compile(GLenum stage, const std::string& source) {
  std::string text = source;
  if (stage == GL_VERTEX_SHADER) {
    // Row 0 at the top on every target: the vertex stage turns y over, so
    // the shaders keep Direct3D's clip space convention.
    size_t start = 0;
    if (text.compare(0, 8, "#version") == 0) start = text.find('\n') + 1;
    text.insert(start, "#define main cq_user_main\n");
    text += "\n#undef main\nvoid main() { cq_user_main(); gl_Position.y = -gl_Position.y; }\n";
  }
  GLuint id = glCreateShader(stage);
  const char* src = text.c_str();
  glShaderSource(id, 1, &src, nullptr);
  glCompileShader(id);
  GLint ok = 0;
  glGetShaderiv(id, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {0};
    glGetShaderInfoLog(id, sizeof log, nullptr, log);
    fatal(Fatal::InvalidShader, log);
    glDeleteShader(id);
    return 0;
  }
  return id;
}

const char* attribName(int a) {
  static const char* names[Attrib::Count] = {
      "a_position",  "a_normal",    "a_tangent",   "a_bitangent", "a_color0",    "a_color1",
      "a_color2",    "a_color3",    "a_indices",   "a_weight",    "a_texcoord0", "a_texcoord1",
      "a_texcoord2", "a_texcoord3", "a_texcoord4", "a_texcoord5", "a_texcoord6", "a_texcoord7"};
  return names[a];
}

void resolveUniform(ProgramUniform& u) {
  auto it = ctx().uniformByName.find(u.name);
  u.uniform = it == ctx().uniformByName.end() ? kInvalid : it->second;
}

void uploadUniforms(Program& p) {
  Context& c = ctx();
  for (ProgramUniform& pu : p.uniforms) {
    if (pu.uniform == kInvalid || !c.uniforms.get(pu.uniform)) resolveUniform(pu);
    Uniform* u = c.uniforms.get(pu.uniform);
    if (!u) continue;
    GLsizei n = std::min<GLsizei>(pu.count, u->num);
    switch (pu.type) {
      case GL_SAMPLER_2D:
      case GL_SAMPLER_3D:
      case GL_SAMPLER_CUBE: {
        int32_t stage;
        std::memcpy(&stage, u->value.data(), 4);
        glUniform1i(pu.location, stage);
        break;
      }
      case GL_FLOAT_VEC4: glUniform4fv(pu.location, n, u->value.data()); break;
      case GL_FLOAT_MAT3: glUniformMatrix3fv(pu.location, n, GL_FALSE, u->value.data()); break;
      case GL_FLOAT_MAT4: glUniformMatrix4fv(pu.location, n, GL_FALSE, u->value.data()); break;
      default: break;
    }
  }
}

void logUniform(uint16_t handle, const void* value, uint16_t count) {
  Context& c = ctx();
  Uniform* u = c.uniforms.get(handle);
  if (!u || !value) return;
  count = std::min(count, u->num);
  uint32_t bytes = count * floatsOf(u->type) * 4;
  size_t at = c.uniformLog.size();
  c.uniformLog.resize(at + 4 + bytes);
  std::memcpy(&c.uniformLog[at], &handle, 2);
  std::memcpy(&c.uniformLog[at + 2], &count, 2);
  std::memcpy(&c.uniformLog[at + 4], value, bytes);
}

void applyUniformLog(uint32_t begin, uint32_t end) {
  Context& c = ctx();
  while (begin < end) {
    uint16_t handle, count;
    std::memcpy(&handle, &c.uniformLog[begin], 2);
    std::memcpy(&count, &c.uniformLog[begin + 2], 2);
    Uniform* u = c.uniforms.get(handle);
    uint32_t bytes = u ? count * floatsOf(u->type) * 4 : 0;
    if (u) std::memcpy(u->value.data(), &c.uniformLog[begin + 4], bytes);
    begin += 4 + bytes;
  }
}

// --- textures --------------------------------------------------------------

uint8_t mipCount(uint16_t w, uint16_t h) {
  uint8_t n = 1;
  for (uint32_t s = std::max(w, h); s > 1; s >>= 1) ++n;
  return n;
}

GLuint samplerFor(uint32_t flags, bool mips) {
  Context& c = ctx();
  uint32_t key = (flags & BGFX_SAMPLER_BITS_MASK) | (mips ? 0x80000000u : 0);
  auto it = c.samplers.find(key);
  if (it != c.samplers.end()) return it->second;
  GLuint s = 0;
  glGenSamplers(1, &s);
  auto wrap = [](uint32_t mode) -> GLint {
    switch (mode) {
      case 1: return GL_MIRRORED_REPEAT;
      case 2: return GL_CLAMP_TO_EDGE;
      case 3: return GL_CLAMP_TO_BORDER;
      default: return GL_REPEAT;
    }
  };
  glSamplerParameteri(s, GL_TEXTURE_WRAP_S, wrap((flags & BGFX_SAMPLER_U_MASK) >> BGFX_SAMPLER_U_SHIFT));
  glSamplerParameteri(s, GL_TEXTURE_WRAP_T, wrap((flags & BGFX_SAMPLER_V_MASK) >> BGFX_SAMPLER_V_SHIFT));
  glSamplerParameteri(s, GL_TEXTURE_WRAP_R, wrap((flags & BGFX_SAMPLER_W_MASK) >> BGFX_SAMPLER_W_SHIFT));
  bool minPoint = (flags & BGFX_SAMPLER_MIN_MASK) == BGFX_SAMPLER_MIN_POINT;
  bool magPoint = (flags & BGFX_SAMPLER_MAG_MASK) == BGFX_SAMPLER_MAG_POINT;
  bool mipPoint = flags & BGFX_SAMPLER_MIP_POINT;
  GLint minFilter = minPoint ? GL_NEAREST : GL_LINEAR;
  if (mips)
    minFilter = minPoint ? (mipPoint ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_LINEAR)
                         : (mipPoint ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
  glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, minFilter);
  glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, magPoint ? GL_NEAREST : GL_LINEAR);
  c.samplers[key] = s;
  return s;
}

void consume(const Memory* mem);

void freeTextureNow(uint16_t idx) {
  Texture* t = ctx().textures.get(idx);
  if (!t) return;
  if (t->id && !t->external) glDeleteTextures(1, &t->id);
  if (t->renderbuffer) glDeleteRenderbuffers(1, &t->renderbuffer);
  ctx().textures.giveBack(idx);
}

void freeFrameBufferNow(uint16_t idx) {
  Context& c = ctx();
  FrameBuffer* fb = c.frameBuffers.get(idx);
  if (!fb) return;
  if (fb->fbo) glDeleteFramebuffers(1, &fb->fbo);
  if (fb->color) glDeleteTextures(1, &fb->color);
  if (fb->depthStencil) glDeleteRenderbuffers(1, &fb->depthStencil);
  if (fb->surface != EGL_NO_SURFACE) {
    eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, c.context);
    eglDestroySurface(c.display, fb->surface);
  }
  if (fb->ownsTextures)
    for (TextureHandle t : fb->attachments) freeTextureNow(t.idx);
  c.frameBuffers.giveBack(idx);
}

// The colour and depth-stencil buffers that a swap chain's views draw into.
bool makeSwapChainBuffers(FrameBuffer& fb, uint16_t w, uint16_t h) {
  if (!fb.fbo) glGenFramebuffers(1, &fb.fbo);
  if (!fb.color) glGenTextures(1, &fb.color);
  if (!fb.depthStencil) glGenRenderbuffers(1, &fb.depthStencil);
  glBindTexture(GL_TEXTURE_2D, fb.color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, fb.depthStencil);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, fb.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fb.color, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, fb.depthStencil);
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  fb.width = w;
  fb.height = h;
  return ok;
}

// --- replay ----------------------------------------------------------------

void bindTarget(uint16_t fbIdx) {
  FrameBuffer* fb = ctx().frameBuffers.get(fbIdx);
  glBindFramebuffer(GL_FRAMEBUFFER, fb ? fb->fbo : 0);
}

GLenum blendFactor(uint64_t f) {
  switch (f) {
    case 1: return GL_ZERO;
    case 2: return GL_ONE;
    case 3: return GL_SRC_COLOR;
    case 4: return GL_ONE_MINUS_SRC_COLOR;
    case 5: return GL_SRC_ALPHA;
    case 6: return GL_ONE_MINUS_SRC_ALPHA;
    case 7: return GL_DST_ALPHA;
    case 8: return GL_ONE_MINUS_DST_ALPHA;
    case 9: return GL_DST_COLOR;
    case 10: return GL_ONE_MINUS_DST_COLOR;
    case 11: return GL_SRC_ALPHA_SATURATE;
    case 12: return GL_CONSTANT_COLOR;
    case 13: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
  }
}

GLenum blendEquation(uint64_t e) {
  switch (e) {
    case 1: return GL_FUNC_SUBTRACT;
    case 2: return GL_FUNC_REVERSE_SUBTRACT;
    case 3: return GL_MIN;
    case 4: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

GLenum stencilOp(uint32_t op) {
  switch (op) {
    case 0: return GL_ZERO;
    case 1: return GL_KEEP;
    case 2: return GL_REPLACE;
    case 3: return GL_INCR_WRAP;
    case 4: return GL_INCR;
    case 5: return GL_DECR_WRAP;
    case 6: return GL_DECR;
    case 7: return GL_INVERT;
    default: return GL_KEEP;
  }
}

GLenum compareFunc(uint32_t test) {
  switch (test) {
    case 1: return GL_LESS;
    case 2: return GL_LEQUAL;
    case 3: return GL_EQUAL;
    case 4: return GL_GEQUAL;
    case 5: return GL_GREATER;
    case 6: return GL_NOTEQUAL;
    case 7: return GL_NEVER;
    default: return GL_ALWAYS;
  }
}

void applyStencilFace(GLenum face, uint32_t s) {
  uint32_t test = (s & BGFX_STENCIL_TEST_MASK) >> BGFX_STENCIL_TEST_SHIFT;
  GLint ref = GLint((s & BGFX_STENCIL_FUNC_REF_MASK) >> BGFX_STENCIL_FUNC_REF_SHIFT);
  GLuint mask = (s & BGFX_STENCIL_FUNC_RMASK_MASK) >> BGFX_STENCIL_FUNC_RMASK_SHIFT;
  glStencilFuncSeparate(face, compareFunc(test), ref, mask);
  glStencilOpSeparate(face, stencilOp((s & BGFX_STENCIL_OP_FAIL_S_MASK) >> BGFX_STENCIL_OP_FAIL_S_SHIFT),
                      stencilOp((s & BGFX_STENCIL_OP_FAIL_Z_MASK) >> BGFX_STENCIL_OP_FAIL_Z_SHIFT),
                      stencilOp((s & BGFX_STENCIL_OP_PASS_Z_MASK) >> BGFX_STENCIL_OP_PASS_Z_SHIFT));
}

void applyState(const DrawState& d) {
  uint64_t st = d.state;
  glColorMask((st & BGFX_STATE_WRITE_R) != 0, (st & BGFX_STATE_WRITE_G) != 0, (st & BGFX_STATE_WRITE_B) != 0,
              (st & BGFX_STATE_WRITE_A) != 0);
  glDepthMask((st & BGFX_STATE_WRITE_Z) != 0);
  uint64_t depthTest = (st & BGFX_STATE_DEPTH_TEST_MASK) >> BGFX_STATE_DEPTH_TEST_SHIFT;
  if (depthTest) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(compareFunc(uint32_t(depthTest)));
  } else if (st & BGFX_STATE_WRITE_Z) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  uint64_t blend = (st & BGFX_STATE_BLEND_MASK) >> BGFX_STATE_BLEND_SHIFT;
  if (blend) {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(blendFactor(blend & 0xf), blendFactor((blend >> 4) & 0xf), blendFactor((blend >> 8) & 0xf),
                        blendFactor((blend >> 12) & 0xf));
    uint64_t eq = (st & BGFX_STATE_BLEND_EQUATION_MASK) >> BGFX_STATE_BLEND_EQUATION_SHIFT;
    glBlendEquationSeparate(blendEquation(eq & 7), blendEquation((eq >> 3) & 7));
    uint32_t c = d.rgba;
    glBlendColor(float(c >> 24) / 255.f, float((c >> 16) & 0xff) / 255.f, float((c >> 8) & 0xff) / 255.f,
                 float(c & 0xff) / 255.f);
  } else {
    glDisable(GL_BLEND);
  }
  // Clip space is turned over (row 0 at the top), so a face that turns
  // clockwise on the target turns counter-clockwise in GL's window space.
  // Front faces are the clockwise ones unless the state says otherwise.
  bool clockwiseFront = !(st & BGFX_STATE_FRONT_CCW);
  glFrontFace(clockwiseFront ? GL_CCW : GL_CW);
  uint64_t cull = (st & BGFX_STATE_CULL_MASK) >> BGFX_STATE_CULL_SHIFT;
  if (cull) {
    glEnable(GL_CULL_FACE);
    bool cullClockwise = cull == 1;
    glCullFace(cullClockwise == clockwiseFront ? GL_FRONT : GL_BACK);
  } else {
    glDisable(GL_CULL_FACE);
  }
  if (d.stencilFront) {
    glEnable(GL_STENCIL_TEST);
    glStencilMask(0xff);
    // A back word without a test means the same as the front one.
    uint32_t back = (d.stencilBack & BGFX_STENCIL_TEST_MASK) ? d.stencilBack : d.stencilFront;
    applyStencilFace(GL_FRONT, d.stencilFront);
    applyStencilFace(GL_BACK, back);
  } else {
    glDisable(GL_STENCIL_TEST);
  }
}

GLenum primitive(uint64_t st) {
  switch ((st & BGFX_STATE_PT_MASK) >> BGFX_STATE_PT_SHIFT) {
    case 1: return GL_TRIANGLE_STRIP;
    case 2: return GL_LINES;
    case 3: return GL_LINE_STRIP;
    case 4: return GL_POINTS;
    default: return GL_TRIANGLES;
  }
}

void bindStream(const Stream& s) {
  static const GLenum types[AttribType::Count] = {GL_UNSIGNED_BYTE, GL_UNSIGNED_INT_2_10_10_10_REV, GL_SHORT,
                                                  GL_HALF_FLOAT, GL_FLOAT};
  glBindBuffer(GL_ARRAY_BUFFER, ctx().tvbBuffer);
  for (int a = 0; a < kMaxAttribs; ++a) {
    if (!s.layout.has(Attrib::Enum(a))) {
      glDisableVertexAttribArray(a);
      continue;
    }
    uint8_t num;
    AttribType::Enum type;
    bool normalized, asInt;
    s.layout.decode(Attrib::Enum(a), num, type, normalized, asInt);
    glEnableVertexAttribArray(a);
    const void* at = reinterpret_cast<const void*>(uintptr_t(s.byteOffset + s.layout.getOffset(Attrib::Enum(a))));
    if (asInt)
      glVertexAttribIPointer(a, num, types[type], s.layout.getStride(), at);
    else
      glVertexAttribPointer(a, type == AttribType::Uint10 ? 4 : num, types[type], normalized, s.layout.getStride(),
                            at);
  }
}

// The levels of a target drawn since they were made, on the bound unit.
void makeMips(Texture& t) {
  if (!t.mipsStale) return;
  t.mipsStale = false;
  glBindTexture(GL_TEXTURE_2D, t.id);
  glGenerateMipmap(GL_TEXTURE_2D);
}

void runDraw(const Draw& d) {
  Context& c = ctx();
  applyUniformLog(d.uniformBegin, d.uniformEnd);
  Program* p = c.programs.get(d.program);
  if (!p || !d.s.stream.set) return;
  glUseProgram(p->id);
  uploadUniforms(*p);
  for (int stage = 0; stage < kMaxStages; ++stage) {
    const Binding& b = d.s.bindings[stage];
    Texture* t = c.textures.get(b.texture);
    if (!t || !t->id) continue;
    glActiveTexture(GL_TEXTURE0 + stage);
    glBindTexture(t->depth ? GL_TEXTURE_3D : GL_TEXTURE_2D, t->id);
    makeMips(*t);
    uint32_t flags = (b.flags & BGFX_SAMPLER_INTERNAL_DEFAULT) ? uint32_t(t->flags) : b.flags;
    glBindSampler(stage, samplerFor(flags, t->mips > 1));
  }
  applyState(d.s);
  bindStream(d.s.stream);
  GLenum mode = primitive(d.s.state);
  if (d.s.indexed) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, c.tibBuffer);
    glDrawElements(mode, GLsizei(d.s.numIndices), GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(uintptr_t(d.s.firstIndex) * 2));
    c.sinceFlush += d.s.numIndices;
  } else {
    glDrawArrays(mode, 0, GLsizei(d.s.stream.numVertices));
    c.sinceFlush += d.s.stream.numVertices;
  }
  // A software rasterizer starts on its scene only at a flush: handing it the
  // work in a few parts lets it draw while the rest is still being set up.
  // Every flush has a cost of its own, so the parts are large.
  constexpr uint32_t kHandOver = 36000;
  if (c.sinceFlush >= kHandOver) {
    glFlush();
    c.sinceFlush = 0;
  }
  for (int stage = 0; stage < kMaxStages; ++stage)
    if (c.textures.get(d.s.bindings[stage].texture)) glBindSampler(stage, 0);
}

void readInto(const Texture& t, uint8_t mip, void* data) {
  FormatInfo fi = formatInfo(t.format);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, t.id);
  glGetTexImage(GL_TEXTURE_2D, mip, fi.format, fi.type, data);
}

void runBlit(const BlitItem& b) {
  Context& c = ctx();
  Texture* src = c.textures.get(b.src);
  Texture* dst = c.textures.get(b.dst);
  if (!src || !dst || !src->id || !dst->id) return;
  if (b.readsInstead) {
    for (ReadBack& r : c.readBacks)
      if (r.texture == b.dst && !r.done) {
        readInto(*src, 0, r.data);
        r.done = true;
      }
    return;
  }
  if (b.srcMip > 0) makeMips(*src);
  uint32_t sw = std::max(1, src->width >> b.srcMip), sh = std::max(1, src->height >> b.srcMip);
  uint32_t dw = std::max(1, dst->width >> b.dstMip), dh = std::max(1, dst->height >> b.dstMip);
  if (b.srcX >= sw || b.srcY >= sh || b.dstX >= dw || b.dstY >= dh) return;
  uint32_t w = std::min<uint32_t>({b.width, sw - b.srcX, dw - b.dstX});
  uint32_t h = std::min<uint32_t>({b.height, sh - b.srcY, dh - b.dstY});
  glBindFramebuffer(GL_READ_FRAMEBUFFER, c.blitRead);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, src->id, b.srcMip);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, c.blitDraw);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, dst->id, b.dstMip);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBlitFramebuffer(b.srcX, b.srcY, b.srcX + w, b.srcY + h, b.dstX, b.dstY, b.dstX + w, b.dstY + h,
                    GL_COLOR_BUFFER_BIT, GL_NEAREST);
  if (b.dstMip == 0 && dst->mips > 1) dst->mipsStale = true;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, c.blitRead);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, c.blitDraw);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void clearView(const View& v) {
  uint16_t f = v.clearFlags;
  if (!(f & (BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH | BGFX_CLEAR_STENCIL))) return;
  GLbitfield bits = 0;
  if (f & BGFX_CLEAR_COLOR) {
    uint32_t c = v.clearRgba;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(float(c >> 24) / 255.f, float((c >> 16) & 0xff) / 255.f, float((c >> 8) & 0xff) / 255.f,
                 float(c & 0xff) / 255.f);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (f & BGFX_CLEAR_DEPTH) {
    glDepthMask(GL_TRUE);
    glClearDepth(v.clearDepth);
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  if (f & BGFX_CLEAR_STENCIL) {
    glStencilMask(0xff);
    glClearStencil(v.clearStencil);
    bits |= GL_STENCIL_BUFFER_BIT;
  }
  glClear(bits);
}

// Making a target's mip levels may move its storage (Mesa): the frame
// buffer then still points at the old one and draws land nowhere, so a
// mip-mapped colour texture is attached again before each view draws.
void reattachMipmapped(const FrameBuffer& fb) {
  Context& c = ctx();
  GLenum point = GL_COLOR_ATTACHMENT0;
  for (TextureHandle th : fb.attachments) {
    const Texture* t = c.textures.get(th.idx);
    if (!t || formatInfo(t->format).depthStencil) continue;
    if (t->mips > 1 && t->id) glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, t->id, 0);
    ++point;
  }
}

void renderView(int id) {
  Context& c = ctx();
  View& v = c.views[id];
  for (const BlitItem& b : v.blits) runBlit(b);
  if (v.draws.empty()) return;
  FrameBuffer* fb = c.frameBuffers.get(v.fb);
  if (!fb) {  // no target (headless has no back buffer): keep the uniform values in step only
    for (uint32_t di : v.draws) applyUniformLog(c.draws[di].uniformBegin, c.draws[di].uniformEnd);
    return;
  }
  bool onlyTouches = true;
  for (uint32_t di : v.draws) onlyTouches = onlyTouches && c.draws[di].program == kInvalid;
  if (onlyTouches && !(v.clearFlags & (BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH | BGFX_CLEAR_STENCIL))) {
    // Nothing to draw or clear: the view only counts as used.
    for (uint32_t di : v.draws) applyUniformLog(c.draws[di].uniformBegin, c.draws[di].uniformEnd);
    if (fb->swapChain) fb->drawn = true;
    return;
  }
  bindTarget(v.fb);
  reattachMipmapped(*fb);
  glViewport(v.rect[0], v.rect[1], v.rect[2], v.rect[3]);
  glEnable(GL_SCISSOR_TEST);
  glScissor(v.rect[0], v.rect[1], v.rect[2], v.rect[3]);
  clearView(v);
  for (uint32_t di : v.draws) {
    const Draw& d = c.draws[di];
    if (d.program == kInvalid) {
      applyUniformLog(d.uniformBegin, d.uniformEnd);
      continue;
    }
    if (d.s.hasScissor)
      glScissor(d.s.scissor[0], d.s.scissor[1], d.s.scissor[2], d.s.scissor[3]);
    else
      glScissor(v.rect[0], v.rect[1], v.rect[2], v.rect[3]);
    runDraw(d);
  }
  glDisable(GL_SCISSOR_TEST);
  if (fb) {
    fb->drawn = true;
    // A drawn mip-mapped target gets its levels again when something samples
    // it next: a target drawn layer by layer makes them once, not per layer.
    for (TextureHandle th : fb->attachments) {
      Texture* t = c.textures.get(th.idx);
      if (t && t->mips > 1 && t->id && !formatInfo(t->format).depthStencil) t->mipsStale = true;
    }
  }
}

// A read-back texture that is read in the frame of its only blit, a whole
// copy of a texture of its size and format, is not copied into: the read
// takes the source's pixels at the blit's place in the frame, which saves a
// full copy. Such a texture's own contents are then left as they were.
void planReadBacks() {
  Context& c = ctx();
  for (const ReadBack& r : c.readBacks) {
    Texture* t = c.textures.get(r.texture);
    if (!t || r.mip != 0 || !(t->flags & BGFX_TEXTURE_READ_BACK)) continue;
    BlitItem* only = nullptr;
    int count = 0;
    for (View& v : c.views)
      for (BlitItem& b : v.blits)
        if (b.dst == r.texture) {
          only = &b;
          ++count;
        }
    if (count != 1 || only->readsInstead) continue;
    Texture* src = c.textures.get(only->src);
    if (src && src->id && src->format == t->format && src->width == t->width && src->height == t->height &&
        only->srcMip == 0 && only->dstMip == 0 && only->srcX == 0 && only->srcY == 0 && only->dstX == 0 &&
        only->dstY == 0 && only->width >= t->width && only->height >= t->height)
      only->readsInstead = true;
  }
}

void runReadBacks() {
  Context& c = ctx();
  for (const ReadBack& r : c.readBacks) {
    Texture* t = c.textures.get(r.texture);
    if (r.done || !t || !t->id) continue;
    if (r.mip > 0) makeMips(*t);
    readInto(*t, r.mip, r.data);
  }
  c.readBacks.clear();
}

void runScreenShots() {
  Context& c = ctx();
  for (const ScreenShot& s : c.screenShots) {
    FrameBuffer* fb = c.frameBuffers.get(s.fb);
    if (!fb || !c.init.callback) continue;
    uint32_t pitch = uint32_t(fb->width) * 4;
    std::vector<uint8_t> pixels(size_t(pitch) * fb->height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fb->fbo);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, fb->width, fb->height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    c.init.callback->screenShot(s.name.c_str(), fb->width, fb->height, pitch, TextureFormat::BGRA8, pixels.data(),
                                uint32_t(pixels.size()), false);
  }
  c.screenShots.clear();
}

void presentSwapChains() {
  Context& c = ctx();
  bool switched = false;
  for (FrameBuffer& fb : c.frameBuffers.items) {
    if (!fb.live || !fb.swapChain || !fb.drawn) continue;
    fb.drawn = false;
    if (!eglMakeCurrent(c.display, fb.surface, fb.surface, c.context)) continue;
    switched = true;
    EGLint sw = 0, sh = 0;
    eglQuerySurface(c.display, fb.surface, EGL_WIDTH, &sw);
    eglQuerySurface(c.display, fb.surface, EGL_HEIGHT, &sh);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    if (sw > fb.width || sh > fb.height) {
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fb.fbo);
    // Row 0 of the views' picture is the window's top row.
    glBlitFramebuffer(0, 0, fb.width, fb.height, 0, sh, fb.width, sh - fb.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    eglSwapBuffers(c.display, fb.surface);
  }
  if (switched) eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, c.context);
}

void uploadTransients() {
  Context& c = ctx();
  if (c.tvbUsed) {
    glBindBuffer(GL_ARRAY_BUFFER, c.tvbBuffer);
    glBufferData(GL_ARRAY_BUFFER, c.tvbUsed, c.transientVertices.data(), GL_STREAM_DRAW);
  }
  if (c.tibUsed) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, c.tibBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, c.tibUsed, c.transientIndices.data(), GL_STREAM_DRAW);
  }
}

struct Block {
  Memory mem;
  ReleaseFn fn;
  void* user;
  bool owned;
};

Memory* newMemory(uint32_t size, const void* ref, ReleaseFn fn, void* user) {
  Block* b = static_cast<Block*>(std::malloc(sizeof(Block) + (ref ? 0 : size)));
  b->mem.data = ref ? static_cast<uint8_t*>(const_cast<void*>(ref)) : reinterpret_cast<uint8_t*>(b + 1);
  b->mem.size = size;
  b->fn = fn;
  b->user = user;
  b->owned = !ref;
  return &b->mem;
}

// Memory blocks are used at once, so they are given back after the call that took them.
void consume(const Memory* mem) {
  if (!mem) return;
  Block* b = reinterpret_cast<Block*>(const_cast<Memory*>(mem));
  if (!b->owned && b->fn) b->fn(b->mem.data, b->user);
  std::free(b);
}

void uploadLevel(Texture& t, uint8_t mip, uint16_t x, uint16_t y, uint16_t w, uint16_t h, const uint8_t* data,
                 uint32_t pitch) {
  FormatInfo fi = formatInfo(t.format);
  glBindTexture(GL_TEXTURE_2D, t.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  uint32_t row = uint32_t(w) * fi.bytes;
  if (pitch && pitch != row && pitch % fi.bytes == 0) glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(pitch / fi.bytes));
  if (pitch && pitch != row && pitch % fi.bytes != 0) {
    std::vector<uint8_t> packed(size_t(row) * h);
    for (uint32_t j = 0; j < h; ++j) std::memcpy(&packed[size_t(j) * row], data + size_t(j) * pitch, row);
    glTexSubImage2D(GL_TEXTURE_2D, mip, x, y, w, h, fi.format, fi.type, packed.data());
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, mip, x, y, w, h, fi.format, fi.type, data);
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

}  // namespace

// --- VertexLayout -----------------------------------------------------------

VertexLayout::VertexLayout() : m_hash(0), m_stride(0) {
  for (int a = 0; a < Attrib::Count; ++a) {
    m_offset[a] = 0;
    m_attributes[a] = UINT16_MAX;
  }
}

VertexLayout& VertexLayout::begin(RendererType::Enum) {
  *this = VertexLayout();
  return *this;
}

void VertexLayout::end() {
  uint32_t h = 2166136261u;
  auto mix = [&](uint32_t v) { h = (h ^ v) * 16777619u; };
  for (int a = 0; a < Attrib::Count; ++a) {
    mix(m_attributes[a]);
    mix(m_offset[a]);
  }
  mix(m_stride);
  m_hash = h;
}

VertexLayout& VertexLayout::add(Attrib::Enum attrib, uint8_t num, AttribType::Enum type, bool normalized,
                                bool asInt) {
  static const uint8_t sizes[AttribType::Count] = {1, 4, 2, 2, 4};
  uint16_t n = uint16_t(std::clamp<int>(num, 1, 4) - 1);
  m_attributes[attrib] = uint16_t(n | (uint16_t(type) << 3) | (normalized ? 0x80 : 0) | (asInt ? 0x100 : 0));
  m_offset[attrib] = m_stride;
  m_stride = uint16_t(m_stride + (type == AttribType::Uint10 ? 4 : sizes[type] * (n + 1)));
  return *this;
}

VertexLayout& VertexLayout::skip(uint8_t num) {
  m_stride = uint16_t(m_stride + num);
  return *this;
}

void VertexLayout::decode(Attrib::Enum attrib, uint8_t& num, AttribType::Enum& type, bool& normalized,
                          bool& asInt) const {
  uint16_t v = m_attributes[attrib];
  num = uint8_t((v & 3) + 1);
  type = AttribType::Enum((v >> 3) & 7);
  normalized = v & 0x80;
  asInt = v & 0x100;
}

// --- start and frames -------------------------------------------------------

RenderFrame::Enum renderFrame(int32_t) {
  Context& c = ctx();
  if (c.running) return RenderFrame::Render;
  c.singleThreaded = true;
  return RenderFrame::NoContext;
}

bool init(const Init& in) {
  Context& c = ctx();
  if (c.running) return false;
  switch (in.type) {
    case RendererType::Direct3D11:
    case RendererType::Direct3D12:
    case RendererType::OpenGL:
    case RendererType::Count: break;
    default: return false;
  }
  c.init = in;
  bool software = in.vendorId == BGFX_PCI_ID_SOFTWARE_RASTERIZER || in.vendorId == BGFX_PCI_ID_MICROSOFT;
  c.x11 = in.platformData.ndt != nullptr;
  if (c.x11) {
    c.display = eglGetPlatformDisplayEXT(EGL_PLATFORM_X11_KHR, in.platformData.ndt, nullptr);
  } else {
    if (software) c.display = softwareDeviceDisplay();
    if (c.display == EGL_NO_DISPLAY)
      c.display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  }
  EGLint major = 0, minor = 0;
  if (c.display == EGL_NO_DISPLAY || !eglInitialize(c.display, &major, &minor)) {
    c.display = EGL_NO_DISPLAY;
    return false;
  }
  eglBindAPI(EGL_OPENGL_API);
  const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE,
                                  EGL_OPENGL_BIT,
                                  EGL_SURFACE_TYPE,
                                  c.x11 ? EGL_WINDOW_BIT : 0,
                                  EGL_RED_SIZE,
                                  8,
                                  EGL_GREEN_SIZE,
                                  8,
                                  EGL_BLUE_SIZE,
                                  8,
                                  EGL_NONE};
  EGLint count = 0;
  c.config = nullptr;
  if (!eglChooseConfig(c.display, configAttribs, &c.config, 1, &count) || count < 1) c.config = nullptr;
  if (!c.config && c.x11) {
    releaseDisplay();
    return false;
  }
  const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                   EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  c.context = eglCreateContext(c.display, c.config ? c.config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttribs);
  if (c.context == EGL_NO_CONTEXT ||
      !eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, c.context)) {
    releaseDisplay();
    return false;
  }
  if (epoxy_gl_version() < 33 || (software && !isSoftwareRenderer())) {
    releaseDisplay();
    return false;
  }
  fillCaps();
  c.internal.caps = &c.caps;
  c.internal.context = c.context;
  c.transientVertices.assign(in.limits.transientVbSize, 0);
  c.transientIndices.assign(in.limits.transientIbSize, 0);
  c.tvbUsed = c.tibUsed = 0;
  glGenVertexArrays(1, &c.vao);
  glBindVertexArray(c.vao);
  glGenBuffers(1, &c.tvbBuffer);
  glGenBuffers(1, &c.tibBuffer);
  glGenFramebuffers(1, &c.blitRead);
  glGenFramebuffers(1, &c.blitDraw);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  c.pending = DrawState();
  c.pendingUniformBegin = 0;
  c.frameNumber = 0;
  c.running = true;
  return true;
}

void shutdown() {
  Context& c = ctx();
  if (!c.running) return;
  makeCurrent();
  for (size_t i = 0; i < c.frameBuffers.items.size(); ++i)
    if (c.frameBuffers.items[i].live) freeFrameBufferNow(uint16_t(i));
  for (size_t i = 0; i < c.textures.items.size(); ++i)
    if (c.textures.items[i].live) freeTextureNow(uint16_t(i));
  for (Program& p : c.programs.items)
    if (p.live && p.id) glDeleteProgram(p.id);
  for (auto& s : c.samplers) glDeleteSamplers(1, &s.second);
  releaseDisplay();
  bool single = c.singleThreaded;
  c.~Context();
  new (&c) Context();
  c.singleThreaded = single;
}

uint32_t frame(bool) {
  Context& c = ctx();
  if (!c.running) return 0;
  makeCurrent();
  glBindVertexArray(c.vao);
  uploadTransients();
  planReadBacks();
  for (int id = 0; id < kMaxViews; ++id) renderView(id);
  runReadBacks();
  runScreenShots();
  presentSwapChains();
  for (View& v : c.views) {
    v.draws.clear();
    v.blits.clear();
  }
  c.draws.clear();
  c.uniformLog.clear();
  c.pendingUniformBegin = 0;
  c.tvbUsed = c.tibUsed = 0;
  // Objects destroyed during the frame were still drawn with; they go now.
  for (uint16_t fb : c.deadFrameBuffers) freeFrameBufferNow(fb);
  for (uint16_t t : c.deadTextures) freeTextureNow(t);
  for (uint16_t p : c.deadPrograms) {
    if (Program* pr = c.programs.get(p)) {  // a handle destroyed twice goes back once
      glDeleteProgram(pr->id);
      c.programs.giveBack(p);
    }
  }
  c.deadFrameBuffers.clear();
  c.deadTextures.clear();
  c.deadPrograms.clear();
  return ++c.frameNumber;
}

const Caps* getCaps() { return &ctx().caps; }
// Whoever asks for the context uses GL directly next: it is made current.
const InternalData* getInternalData() {
  if (!ctx().running) return nullptr;
  makeCurrent();
  return &ctx().internal;
}
RendererType::Enum getRendererType() { return ctx().running ? ctx().caps.rendererType : RendererType::Noop; }

const char* getRendererName(RendererType::Enum type) {
  switch (type) {
    case RendererType::Noop: return "Noop";
    case RendererType::Agc: return "AGC";
    case RendererType::Direct3D11: return "Direct3D 11";
    case RendererType::Direct3D12: return "Direct3D 12";
    case RendererType::Gnm: return "GNM";
    case RendererType::Metal: return "Metal";
    case RendererType::Nvn: return "NVN";
    case RendererType::OpenGLES: return "OpenGL ES";
    case RendererType::OpenGL: return "OpenGL 3.3";
    case RendererType::Vulkan: return "Vulkan";
    default: return "Unknown";
  }
}

// --- memory ------------------------------------------------------------------

const Memory* alloc(uint32_t size) { return newMemory(size, nullptr, nullptr, nullptr); }

const Memory* copy(const void* data, uint32_t size) {
  const Memory* m = alloc(size);
  if (size) std::memcpy(m->data, data, size);
  return m;
}

const Memory* makeRef(const void* data, uint32_t size, ReleaseFn releaseFn, void* userData) {
  return newMemory(size, data ? data : "", releaseFn, userData);
}

// --- shaders, programs, uniforms ---------------------------------------------

ShaderHandle createShader(const Memory* mem) {
  Context& c = ctx();
  if (!mem || !mem->size) {
    consume(mem);
    return BGFX_INVALID_HANDLE;
  }
  uint16_t idx = c.shaders.take();
  if (idx != kInvalid) {
    const char* text = reinterpret_cast<const char*>(mem->data);
    c.shaders.items[idx].source.assign(text, strnlen(text, mem->size));
  }
  consume(mem);
  return {idx};
}

void destroy(ShaderHandle handle) {
  if (ctx().shaders.get(handle.idx)) ctx().shaders.giveBack(handle.idx);
}

ProgramHandle createProgram(ShaderHandle vsh, ShaderHandle fsh, bool destroyShaders) {
  Context& c = ctx();
  Shader* vs = c.shaders.get(vsh.idx);
  Shader* fs = c.shaders.get(fsh.idx);
  ProgramHandle result = BGFX_INVALID_HANDLE;
  if (c.running && vs && fs) {
    makeCurrent();
    GLuint v = compile(GL_VERTEX_SHADER, vs->source);
    GLuint f = v ? compile(GL_FRAGMENT_SHADER, fs->source) : 0;
    if (v && f) {
      GLuint id = glCreateProgram();
      glAttachShader(id, v);
      glAttachShader(id, f);
      for (int a = 0; a < kMaxAttribs; ++a) glBindAttribLocation(id, a, attribName(a));
      glLinkProgram(id);
      GLint ok = 0;
      glGetProgramiv(id, GL_LINK_STATUS, &ok);
      if (ok) {
        uint16_t idx = c.programs.take();
        if (idx != kInvalid) {
          Program& p = c.programs.items[idx];
          p.id = id;
          GLint n = 0;
          glGetProgramiv(id, GL_ACTIVE_UNIFORMS, &n);
          for (GLint i = 0; i < n; ++i) {
            char name[256];
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(id, GLuint(i), sizeof name, nullptr, &size, &type, name);
            std::string s = name;
            if (s.size() > 3 && s.compare(s.size() - 3, 3, "[0]") == 0) s.resize(s.size() - 3);
            GLint loc = glGetUniformLocation(id, name);
            if (loc < 0) continue;
            ProgramUniform pu{loc, type, size, s, kInvalid};
            resolveUniform(pu);
            p.uniforms.push_back(pu);
          }
          result = {idx};
        } else {
          glDeleteProgram(id);
        }
      } else {
        char log[1024] = {0};
        glGetProgramInfoLog(id, sizeof log, nullptr, log);
        fatal(Fatal::InvalidShader, log);
        glDeleteProgram(id);
      }
    }
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
  }
  if (destroyShaders) {
    destroy(vsh);
    destroy(fsh);
  }
  return result;
}

void destroy(ProgramHandle handle) {
  if (ctx().programs.get(handle.idx)) ctx().deadPrograms.push_back(handle.idx);
}

UniformHandle createUniform(const char* name, UniformType::Enum type, uint16_t num) {
  Context& c = ctx();
  if (!name || floatsOf(type) == 0) return BGFX_INVALID_HANDLE;
  // Every creator of a name shares its handle; it lives until the last of
  // them destroys it, so one owner's destroy leaves the others' valid.
  auto it = c.uniformByName.find(name);
  if (it != c.uniformByName.end()) {
    ++c.uniforms.items[it->second].refs;
    return {it->second};
  }
  uint16_t idx = c.uniforms.take();
  if (idx == kInvalid) return BGFX_INVALID_HANDLE;
  Uniform& u = c.uniforms.items[idx];
  u.name = name;
  u.type = type;
  u.num = std::max<uint16_t>(num, 1);
  u.value.assign(size_t(u.num) * floatsOf(type), 0.f);
  u.refs = 1;
  c.uniformByName[name] = idx;
  return {idx};
}

void destroy(UniformHandle handle) {
  Context& c = ctx();
  Uniform* u = c.uniforms.get(handle.idx);
  if (!u || --u->refs > 0) return;
  c.uniformByName.erase(u->name);
  c.uniforms.giveBack(handle.idx);
}

void setUniform(UniformHandle handle, const void* value, uint16_t num) {
  logUniform(handle.idx, value, num);
}

// --- textures ------------------------------------------------------------------

// A free texture slot holding the size, format and flags; kInvalid, with the
// memory released, when none is left.
static uint16_t newTexture(uint16_t width, uint16_t height, TextureFormat::Enum format, uint64_t flags, const Memory* mem) {
  Context& c = ctx();
  makeCurrent();
  uint16_t idx = c.textures.take();
  if (idx == kInvalid) {
    consume(mem);
    return kInvalid;
  }
  Texture& t = c.textures.items[idx];
  t.width = width;
  t.height = height;
  t.format = format;
  t.flags = flags;
  return idx;
}

TextureHandle createTexture2D(uint16_t width, uint16_t height, bool hasMips, uint16_t, TextureFormat::Enum format,
                              uint64_t flags, const Memory* mem, uint64_t external) {
  Context& c = ctx();
  FormatInfo fi = formatInfo(format);
  if (!c.running || !fi.internal || width == 0 || height == 0 || width > c.caps.limits.maxTextureSize ||
      height > c.caps.limits.maxTextureSize) {
    consume(mem);
    return BGFX_INVALID_HANDLE;
  }
  uint16_t idx = newTexture(width, height, format, flags, mem);
  if (idx == kInvalid) return BGFX_INVALID_HANDLE;
  Texture& t = c.textures.items[idx];
  t.mips = hasMips ? mipCount(width, height) : 1;
  glGetError();
  if (fi.depthStencil) {
    if (!(flags & BGFX_TEXTURE_RT_WRITE_ONLY) && format == TextureFormat::D24S8) {
      glGenTextures(1, &t.id);
      glBindTexture(GL_TEXTURE_2D, t.id);
      glTexImage2D(GL_TEXTURE_2D, 0, GLint(fi.internal), width, height, 0, fi.format, fi.type, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    } else {
      glGenRenderbuffers(1, &t.renderbuffer);
      glBindRenderbuffer(GL_RENDERBUFFER, t.renderbuffer);
      glRenderbufferStorage(GL_RENDERBUFFER, fi.internal, width, height);
    }
    t.mips = 1;
  } else if (external) {
    t.id = GLuint(external);
    t.external = true;
    t.mips = 1;
  } else {
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    uint16_t w = width, h = height;
    for (uint8_t m = 0; m < t.mips; ++m) {
      glTexImage2D(GL_TEXTURE_2D, m, GLint(fi.internal), w, h, 0, fi.format, fi.type, nullptr);
      w = std::max(1, w >> 1);
      h = std::max(1, h >> 1);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, t.mips - 1);
  }
  if (glGetError() != GL_NO_ERROR) {
    freeTextureNow(idx);
    consume(mem);
    fatal(Fatal::UnableToCreateTexture, "texture refused by the driver");
    return BGFX_INVALID_HANDLE;
  }
  if (mem && t.id && !t.external && !fi.depthStencil) {
    uint32_t at = 0;
    uint16_t w = width, h = height;
    for (uint8_t m = 0; m < t.mips; ++m) {
      uint32_t bytes = uint32_t(w) * h * fi.bytes;
      if (at + bytes > mem->size) break;
      uploadLevel(t, m, 0, 0, w, h, mem->data + at, 0);
      at += bytes;
      w = std::max(1, w >> 1);
      h = std::max(1, h >> 1);
    }
  }
  consume(mem);
  return {idx};
}

TextureHandle createTexture3D(uint16_t width, uint16_t height, uint16_t depth, bool hasMips,
                              TextureFormat::Enum format, uint64_t flags, const Memory* mem) {
  Context& c = ctx();
  // Only what colour tables need: one level of RGBA32F.
  const int32_t limit = 2048;
  if (!c.running || hasMips || format != TextureFormat::RGBA32F || width == 0 || height == 0 || depth == 0 ||
      width > limit || height > limit || depth > limit) {
    consume(mem);
    return BGFX_INVALID_HANDLE;
  }
  FormatInfo fi = formatInfo(format);
  uint64_t bytes = uint64_t(width) * height * depth * fi.bytes;
  if (mem && mem->size < bytes) {
    consume(mem);
    return BGFX_INVALID_HANDLE;
  }
  uint16_t idx = newTexture(width, height, format, flags, mem);
  if (idx == kInvalid) return BGFX_INVALID_HANDLE;
  Texture& t = c.textures.items[idx];
  t.depth = depth;
  t.mips = 1;
  glGetError();
  glGenTextures(1, &t.id);
  glBindTexture(GL_TEXTURE_3D, t.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
  glTexImage3D(GL_TEXTURE_3D, 0, GLint(fi.internal), width, height, depth, 0, fi.format, fi.type,
               mem ? mem->data : nullptr);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
  glBindTexture(GL_TEXTURE_3D, 0);
  consume(mem);
  if (glGetError() != GL_NO_ERROR) {
    freeTextureNow(idx);
    return BGFX_INVALID_HANDLE;
  }
  return {idx};
}

void updateTexture2D(TextureHandle handle, uint16_t, uint8_t mip, uint16_t x, uint16_t y, uint16_t width,
                     uint16_t height, const Memory* mem, uint16_t pitch) {
  Context& c = ctx();
  Texture* t = c.textures.get(handle.idx);
  if (t && t->id && !t->depth && mem && width && height && mip < t->mips) {
    makeCurrent();
    uint16_t lw = std::max(1, t->width >> mip), lh = std::max(1, t->height >> mip);
    if (x < lw && y < lh) {
      uint16_t w = std::min<uint16_t>(width, uint16_t(lw - x));
      uint16_t h = std::min<uint16_t>(height, uint16_t(lh - y));
      uint32_t bytes = formatInfo(t->format).bytes;
      uint32_t srcPitch = pitch == UINT16_MAX ? uint32_t(width) * bytes : pitch;
      if (uint64_t(srcPitch) * (h - 1) + uint64_t(w) * bytes <= mem->size)
        uploadLevel(*t, mip, x, y, w, h, mem->data, srcPitch);
    }
  }
  consume(mem);
}

uint32_t readTexture(TextureHandle handle, void* data, uint8_t mip) {
  Context& c = ctx();
  Texture* t = c.textures.get(handle.idx);
  if (!t || t->depth || !data) return UINT32_MAX;
  c.readBacks.push_back({handle.idx, data, mip, false});
  return c.frameNumber + 1;
}

void destroy(TextureHandle handle) {
  if (ctx().textures.get(handle.idx)) ctx().deadTextures.push_back(handle.idx);
}

// --- frame buffers -------------------------------------------------------------

FrameBufferHandle createFrameBuffer(uint8_t num, const TextureHandle* handles, bool destroyTextures) {
  Context& c = ctx();
  if (!c.running || num == 0 || !handles) return BGFX_INVALID_HANDLE;
  makeCurrent();
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  std::vector<GLenum> buffers;
  uint16_t width = 0, height = 0;
  for (uint8_t i = 0; i < num; ++i) {
    Texture* t = c.textures.get(handles[i].idx);
    if (!t) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glDeleteFramebuffers(1, &fbo);
      return BGFX_INVALID_HANDLE;
    }
    if (i == 0) {
      width = t->width;
      height = t->height;
    }
    FormatInfo fi = formatInfo(t->format);
    if (fi.depthStencil) {
      GLenum point = t->format == TextureFormat::D0S8 ? GL_STENCIL_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT;
      if (t->renderbuffer)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, t->renderbuffer);
      else
        glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, t->id, 0);
    } else {
      GLenum point = GL_COLOR_ATTACHMENT0 + GLenum(buffers.size());
      glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, t->id, 0);
      buffers.push_back(point);
    }
  }
  if (buffers.empty())
    glDrawBuffer(GL_NONE);
  else
    glDrawBuffers(GLsizei(buffers.size()), buffers.data());
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  uint16_t idx = ok ? c.frameBuffers.take() : kInvalid;
  if (idx == kInvalid) {
    glDeleteFramebuffers(1, &fbo);
    return BGFX_INVALID_HANDLE;
  }
  FrameBuffer& fb = c.frameBuffers.items[idx];
  fb.fbo = fbo;
  fb.width = width;
  fb.height = height;
  fb.attachments.assign(handles, handles + num);
  fb.ownsTextures = destroyTextures;
  return {idx};
}

FrameBufferHandle createFrameBuffer(void* nwh, uint16_t width, uint16_t height, TextureFormat::Enum,
                                    TextureFormat::Enum) {
  Context& c = ctx();
  if (!c.running || !c.x11 || !nwh || !c.config || width == 0 || height == 0) return BGFX_INVALID_HANDLE;
  makeCurrent();
  unsigned long xid = reinterpret_cast<uintptr_t>(nwh);
  EGLSurface surface = eglCreatePlatformWindowSurfaceEXT(c.display, c.config, &xid, nullptr);
  if (surface == EGL_NO_SURFACE) return BGFX_INVALID_HANDLE;
  if (eglMakeCurrent(c.display, surface, surface, c.context)) {
    eglSwapInterval(c.display, (c.init.resolution.reset & BGFX_RESET_VSYNC) ? 1 : 0);
    eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, c.context);
  }
  uint16_t idx = c.frameBuffers.take();
  if (idx == kInvalid) {
    eglDestroySurface(c.display, surface);
    return BGFX_INVALID_HANDLE;
  }
  FrameBuffer& fb = c.frameBuffers.items[idx];
  fb.swapChain = true;
  fb.surface = surface;
  if (!makeSwapChainBuffers(fb, width, height)) {
    freeFrameBufferNow(idx);
    return BGFX_INVALID_HANDLE;
  }
  return {idx};
}

bool resizeFrameBuffer(FrameBufferHandle handle, uint16_t width, uint16_t height) {
  FrameBuffer* fb = ctx().frameBuffers.get(handle.idx);
  if (!fb || !fb->swapChain || width == 0 || height == 0) return false;
  makeCurrent();
  return makeSwapChainBuffers(*fb, width, height);
}

TextureHandle getTexture(FrameBufferHandle handle, uint8_t attachment) {
  FrameBuffer* fb = ctx().frameBuffers.get(handle.idx);
  if (!fb || attachment >= fb->attachments.size()) return BGFX_INVALID_HANDLE;
  return fb->attachments[attachment];
}

void destroy(FrameBufferHandle handle) {
  Context& c = ctx();
  FrameBuffer* fb = c.frameBuffers.get(handle.idx);
  if (!fb) return;
  if (std::find(c.deadFrameBuffers.begin(), c.deadFrameBuffers.end(), handle.idx) == c.deadFrameBuffers.end())
    c.deadFrameBuffers.push_back(handle.idx);
}

void requestScreenShot(FrameBufferHandle handle, const char* filePath) {
  ctx().screenShots.push_back({handle.idx, filePath ? filePath : ""});
}

// --- views -----------------------------------------------------------------------

void setViewName(ViewId, const char*) {}

void setViewRect(ViewId id, uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
  if (id >= kMaxViews) return;
  uint16_t* r = ctx().views[id].rect;
  r[0] = x;
  r[1] = y;
  r[2] = width;
  r[3] = height;
}

void setViewScissor(ViewId, uint16_t, uint16_t, uint16_t, uint16_t) {}

void setViewClear(ViewId id, uint16_t flags, uint32_t rgba, float depth, uint8_t stencil) {
  if (id >= kMaxViews) return;
  View& v = ctx().views[id];
  v.clearFlags = flags;
  v.clearRgba = rgba;
  v.clearDepth = depth;
  v.clearStencil = stencil;
}

// Draws of a view always run in submission order here.
void setViewMode(ViewId, ViewMode::Enum) {}

void setViewFrameBuffer(ViewId id, FrameBufferHandle handle) {
  if (id < kMaxViews) ctx().views[id].fb = handle.idx;
}

void setViewTransform(ViewId, const void*, const void*) {}

void resetView(ViewId id) {
  if (id >= kMaxViews) return;
  View& v = ctx().views[id];
  v.fb = kInvalid;
  v.rect[0] = v.rect[1] = 0;
  v.rect[2] = v.rect[3] = 1;
  v.clearFlags = 0;
}

void touch(ViewId id) { submit(id, BGFX_INVALID_HANDLE, 0, BGFX_DISCARD_ALL); }

// --- transient buffers -----------------------------------------------------------

uint32_t getAvailTransientVertexBuffer(uint32_t num, const VertexLayout& layout) {
  Context& c = ctx();
  uint32_t stride = std::max<uint32_t>(layout.getStride(), 1);
  uint32_t start = (c.tvbUsed + stride - 1) / stride * stride;
  uint32_t size = uint32_t(c.transientVertices.size());
  uint32_t avail = start >= size ? 0 : (size - start) / stride;
  return std::min(avail, num);
}

uint32_t getAvailTransientIndexBuffer(uint32_t num, bool index32) {
  Context& c = ctx();
  if (index32) return 0;
  uint32_t size = uint32_t(c.transientIndices.size());
  uint32_t avail = c.tibUsed >= size ? 0 : (size - c.tibUsed) / 2;
  return std::min(avail, num);
}

void allocTransientVertexBuffer(TransientVertexBuffer* tvb, uint32_t num, const VertexLayout& layout) {
  Context& c = ctx();
  uint32_t stride = std::max<uint32_t>(layout.getStride(), 1);
  uint32_t n = getAvailTransientVertexBuffer(num, layout);
  uint32_t start = (c.tvbUsed + stride - 1) / stride * stride;
  tvb->data = n ? c.transientVertices.data() + start : nullptr;
  tvb->size = n * stride;
  tvb->startVertex = start / stride;
  tvb->stride = uint16_t(stride);
  tvb->handle = BGFX_INVALID_HANDLE;
  tvb->layoutHandle = BGFX_INVALID_HANDLE;
  for (size_t i = 0; i < c.layouts.size(); ++i)
    if (std::memcmp(&c.layouts[i], &layout, sizeof layout) == 0) tvb->layoutHandle = {uint16_t(i)};
  if (!isValid(tvb->layoutHandle) && c.layouts.size() < kInvalid) {
    tvb->layoutHandle = {uint16_t(c.layouts.size())};
    c.layouts.push_back(layout);
  }
  if (n) c.tvbUsed = start + n * stride;
}

void allocTransientIndexBuffer(TransientIndexBuffer* tib, uint32_t num, bool index32) {
  Context& c = ctx();
  uint32_t n = getAvailTransientIndexBuffer(num, index32);
  tib->data = n ? c.transientIndices.data() + c.tibUsed : nullptr;
  tib->size = n * 2;
  tib->startIndex = c.tibUsed / 2;
  tib->handle = BGFX_INVALID_HANDLE;
  tib->isIndex16 = true;
  c.tibUsed += n * 2;
}

// --- draw state --------------------------------------------------------------------

void setState(uint64_t state, uint32_t rgba) {
  ctx().pending.state = state;
  ctx().pending.rgba = rgba;
}

void setStencil(uint32_t fstencil, uint32_t bstencil) {
  ctx().pending.stencilFront = fstencil;
  ctx().pending.stencilBack = bstencil;
}

uint16_t setScissor(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
  DrawState& p = ctx().pending;
  p.hasScissor = true;
  p.scissor[0] = x;
  p.scissor[1] = y;
  p.scissor[2] = width;
  p.scissor[3] = height;
  return 0;
}

void setScissor(uint16_t cache) {
  if (cache == UINT16_MAX) ctx().pending.hasScissor = false;
}

void setVertexBuffer(uint8_t stream, const TransientVertexBuffer* tvb) {
  setVertexBuffer(stream, tvb, 0, UINT32_MAX);
}

void setVertexBuffer(uint8_t stream, const TransientVertexBuffer* tvb, uint32_t startVertex, uint32_t numVertices) {
  Context& c = ctx();
  if (stream != 0 || !tvb || tvb->layoutHandle.idx >= c.layouts.size()) return;
  Stream& s = c.pending.stream;
  s.layout = c.layouts[tvb->layoutHandle.idx];
  uint32_t total = tvb->stride ? tvb->size / tvb->stride : 0;
  if (startVertex > total) startVertex = total;
  s.set = true;
  s.byteOffset = (tvb->startVertex + startVertex) * tvb->stride;
  s.numVertices = std::min(numVertices, total - startVertex);
}

void setIndexBuffer(const TransientIndexBuffer* tib) { setIndexBuffer(tib, 0, UINT32_MAX); }

void setIndexBuffer(const TransientIndexBuffer* tib, uint32_t firstIndex, uint32_t numIndices) {
  if (!tib) return;
  DrawState& p = ctx().pending;
  uint32_t total = tib->size / 2;
  if (firstIndex > total) firstIndex = total;
  p.indexed = true;
  p.firstIndex = tib->startIndex + firstIndex;
  p.numIndices = std::min(numIndices, total - firstIndex);
}

void setTexture(uint8_t stage, UniformHandle sampler, TextureHandle handle, uint32_t flags) {
  if (stage >= kMaxStages) return;
  ctx().pending.bindings[stage] = {handle.idx, flags};
  // Only a sampler takes a stage: the value is one 4-byte word.
  Uniform* u = ctx().uniforms.get(sampler.idx);
  if (!u || u->type != UniformType::Sampler) return;
  int32_t value = stage;
  float f;
  std::memcpy(&f, &value, 4);
  logUniform(sampler.idx, &f, 1);
}

void discard(uint8_t flags) {
  DrawState& p = ctx().pending;
  if (flags & BGFX_DISCARD_BINDINGS)
    for (Binding& b : p.bindings) b = Binding();
  if (flags & BGFX_DISCARD_INDEX_BUFFER) p.indexed = false;
  if (flags & BGFX_DISCARD_VERTEX_STREAMS) p.stream = Stream();
  if (flags & BGFX_DISCARD_STATE) {
    p.state = BGFX_STATE_DEFAULT;
    p.rgba = 0;
    p.stencilFront = p.stencilBack = 0;
    p.hasScissor = false;
  }
}

void submit(ViewId id, ProgramHandle program, uint32_t, uint8_t flags) {
  Context& c = ctx();
  if (id >= kMaxViews) {
    discard(flags);
    return;
  }
  Draw d;
  d.program = c.programs.get(program.idx) ? program.idx : kInvalid;
  d.s = c.pending;
  d.uniformBegin = c.pendingUniformBegin;
  d.uniformEnd = uint32_t(c.uniformLog.size());
  c.pendingUniformBegin = d.uniformEnd;
  c.views[id].draws.push_back(uint32_t(c.draws.size()));
  c.draws.push_back(std::move(d));
  discard(flags);
}

void blit(ViewId id, TextureHandle dst, uint16_t dstX, uint16_t dstY, TextureHandle src, uint16_t srcX,
          uint16_t srcY, uint16_t width, uint16_t height) {
  blit(id, dst, 0, dstX, dstY, 0, src, 0, srcX, srcY, 0, width, height, 0);
}

void blit(ViewId id, TextureHandle dst, uint8_t dstMip, uint16_t dstX, uint16_t dstY, uint16_t, TextureHandle src,
          uint8_t srcMip, uint16_t srcX, uint16_t srcY, uint16_t, uint16_t width, uint16_t height, uint16_t) {
  if (id >= kMaxViews) return;
  ctx().views[id].blits.push_back({dst.idx, src.idx, dstMip, srcMip, dstX, dstY, srcX, srcY, width, height});
}

}  // namespace bgfx
