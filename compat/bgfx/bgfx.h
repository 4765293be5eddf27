// The part of bgfx's interface that the editor uses, implemented on
// OpenGL 3.3 core through EGL (our own code; names, handles, enums and
// numeric layouts follow bgfx's public interface).
//
// It runs single-threaded: every call is made on the thread that called
// init(), and each view's work is recorded and replayed at frame() in view
// order (blits, then the clear, then the draws in submission order).
//
// Origin: every target, the windows' included, keeps row 0 at the top, as on
// Direct3D; a window's picture is turned the right way up when presented.
//
// Shaders: createShader() takes GLSL 330 core source text (the program is
// compiled at createProgram(), the first shader as the vertex stage).
// Vertex inputs are named after the attributes (a_position, a_normal,
// a_color0, a_texcoord0, ...); uniforms and samplers are matched by name.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#define BGFX_API_VERSION UINT32_C(166)
#define BGFX_INVALID_HANDLE {UINT16_MAX}

// Render state (64 bits).
#define BGFX_STATE_WRITE_R UINT64_C(0x0000000000000001)
#define BGFX_STATE_WRITE_G UINT64_C(0x0000000000000002)
#define BGFX_STATE_WRITE_B UINT64_C(0x0000000000000004)
#define BGFX_STATE_WRITE_A UINT64_C(0x0000000000000008)
#define BGFX_STATE_WRITE_Z UINT64_C(0x0000004000000000)
#define BGFX_STATE_WRITE_RGB (BGFX_STATE_WRITE_R | BGFX_STATE_WRITE_G | BGFX_STATE_WRITE_B)
#define BGFX_STATE_WRITE_MASK (BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A | BGFX_STATE_WRITE_Z)

#define BGFX_STATE_DEPTH_TEST_LESS UINT64_C(0x0000000000000010)
#define BGFX_STATE_DEPTH_TEST_LEQUAL UINT64_C(0x0000000000000020)
#define BGFX_STATE_DEPTH_TEST_EQUAL UINT64_C(0x0000000000000030)
#define BGFX_STATE_DEPTH_TEST_GEQUAL UINT64_C(0x0000000000000040)
#define BGFX_STATE_DEPTH_TEST_GREATER UINT64_C(0x0000000000000050)
#define BGFX_STATE_DEPTH_TEST_NOTEQUAL UINT64_C(0x0000000000000060)
#define BGFX_STATE_DEPTH_TEST_NEVER UINT64_C(0x0000000000000070)
#define BGFX_STATE_DEPTH_TEST_ALWAYS UINT64_C(0x0000000000000080)
#define BGFX_STATE_DEPTH_TEST_SHIFT 4
#define BGFX_STATE_DEPTH_TEST_MASK UINT64_C(0x00000000000000f0)

#define BGFX_STATE_BLEND_ZERO UINT64_C(0x0000000000001000)
#define BGFX_STATE_BLEND_ONE UINT64_C(0x0000000000002000)
#define BGFX_STATE_BLEND_SRC_COLOR UINT64_C(0x0000000000003000)
#define BGFX_STATE_BLEND_INV_SRC_COLOR UINT64_C(0x0000000000004000)
#define BGFX_STATE_BLEND_SRC_ALPHA UINT64_C(0x0000000000005000)
#define BGFX_STATE_BLEND_INV_SRC_ALPHA UINT64_C(0x0000000000006000)
#define BGFX_STATE_BLEND_DST_ALPHA UINT64_C(0x0000000000007000)
#define BGFX_STATE_BLEND_INV_DST_ALPHA UINT64_C(0x0000000000008000)
#define BGFX_STATE_BLEND_DST_COLOR UINT64_C(0x0000000000009000)
#define BGFX_STATE_BLEND_INV_DST_COLOR UINT64_C(0x000000000000a000)
#define BGFX_STATE_BLEND_SRC_ALPHA_SAT UINT64_C(0x000000000000b000)
#define BGFX_STATE_BLEND_FACTOR UINT64_C(0x000000000000c000)
#define BGFX_STATE_BLEND_INV_FACTOR UINT64_C(0x000000000000d000)
#define BGFX_STATE_BLEND_SHIFT 12
#define BGFX_STATE_BLEND_MASK UINT64_C(0x000000000ffff000)

#define BGFX_STATE_BLEND_EQUATION_ADD UINT64_C(0x0000000000000000)
#define BGFX_STATE_BLEND_EQUATION_SUB UINT64_C(0x0000000010000000)
#define BGFX_STATE_BLEND_EQUATION_REVSUB UINT64_C(0x0000000020000000)
#define BGFX_STATE_BLEND_EQUATION_MIN UINT64_C(0x0000000030000000)
#define BGFX_STATE_BLEND_EQUATION_MAX UINT64_C(0x0000000040000000)
#define BGFX_STATE_BLEND_EQUATION_SHIFT 28
#define BGFX_STATE_BLEND_EQUATION_MASK UINT64_C(0x00000003f0000000)

#define BGFX_STATE_CULL_CW UINT64_C(0x0000001000000000)
#define BGFX_STATE_CULL_CCW UINT64_C(0x0000002000000000)
#define BGFX_STATE_CULL_SHIFT 36
#define BGFX_STATE_CULL_MASK UINT64_C(0x0000003000000000)

#define BGFX_STATE_ALPHA_REF_SHIFT 40
#define BGFX_STATE_ALPHA_REF_MASK UINT64_C(0x0000ff0000000000)
#define BGFX_STATE_ALPHA_REF(v) ((uint64_t(v) << BGFX_STATE_ALPHA_REF_SHIFT) & BGFX_STATE_ALPHA_REF_MASK)

#define BGFX_STATE_PT_TRISTRIP UINT64_C(0x0001000000000000)
#define BGFX_STATE_PT_LINES UINT64_C(0x0002000000000000)
#define BGFX_STATE_PT_LINESTRIP UINT64_C(0x0003000000000000)
#define BGFX_STATE_PT_POINTS UINT64_C(0x0004000000000000)
#define BGFX_STATE_PT_SHIFT 48
#define BGFX_STATE_PT_MASK UINT64_C(0x0007000000000000)

#define BGFX_STATE_POINT_SIZE_SHIFT 52
#define BGFX_STATE_POINT_SIZE_MASK UINT64_C(0x00f0000000000000)
#define BGFX_STATE_POINT_SIZE(v) ((uint64_t(v) << BGFX_STATE_POINT_SIZE_SHIFT) & BGFX_STATE_POINT_SIZE_MASK)

#define BGFX_STATE_MSAA UINT64_C(0x0100000000000000)
#define BGFX_STATE_LINEAA UINT64_C(0x0200000000000000)
#define BGFX_STATE_CONSERVATIVE_RASTER UINT64_C(0x0400000000000000)
#define BGFX_STATE_NONE UINT64_C(0x0000000000000000)
#define BGFX_STATE_FRONT_CCW UINT64_C(0x0000008000000000)
#define BGFX_STATE_BLEND_INDEPENDENT UINT64_C(0x0000000400000000)
#define BGFX_STATE_BLEND_ALPHA_TO_COVERAGE UINT64_C(0x0000000800000000)
#define BGFX_STATE_DEFAULT                                                                      \
  (BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A | BGFX_STATE_WRITE_Z | BGFX_STATE_DEPTH_TEST_LESS | \
   BGFX_STATE_CULL_CW | BGFX_STATE_MSAA)

#define BGFX_STATE_BLEND_FUNC_SEPARATE(srcRGB, dstRGB, srcA, dstA) \
  (UINT64_C(0) | ((uint64_t(srcRGB) | (uint64_t(dstRGB) << 4))) |  \
   ((uint64_t(srcA) | (uint64_t(dstA) << 4)) << 8))
#define BGFX_STATE_BLEND_EQUATION_SEPARATE(equationRGB, equationA) \
  (uint64_t(equationRGB) | (uint64_t(equationA) << 3))
#define BGFX_STATE_BLEND_FUNC(src, dst) BGFX_STATE_BLEND_FUNC_SEPARATE(src, dst, src, dst)
#define BGFX_STATE_BLEND_EQUATION(equation) BGFX_STATE_BLEND_EQUATION_SEPARATE(equation, equation)
#define BGFX_STATE_BLEND_ALPHA \
  (0 | BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_SRC_ALPHA, BGFX_STATE_BLEND_INV_SRC_ALPHA))

// Stencil (32 bits per face).
#define BGFX_STENCIL_FUNC_REF_SHIFT 0
#define BGFX_STENCIL_FUNC_REF_MASK UINT32_C(0x000000ff)
#define BGFX_STENCIL_FUNC_REF(v) ((uint32_t(v) << BGFX_STENCIL_FUNC_REF_SHIFT) & BGFX_STENCIL_FUNC_REF_MASK)
#define BGFX_STENCIL_FUNC_RMASK_SHIFT 8
#define BGFX_STENCIL_FUNC_RMASK_MASK UINT32_C(0x0000ff00)
#define BGFX_STENCIL_FUNC_RMASK(v) ((uint32_t(v) << BGFX_STENCIL_FUNC_RMASK_SHIFT) & BGFX_STENCIL_FUNC_RMASK_MASK)
#define BGFX_STENCIL_NONE UINT32_C(0x00000000)
#define BGFX_STENCIL_MASK UINT32_C(0xffffffff)
#define BGFX_STENCIL_DEFAULT UINT32_C(0x00000000)
#define BGFX_STENCIL_TEST_LESS UINT32_C(0x00010000)
#define BGFX_STENCIL_TEST_LEQUAL UINT32_C(0x00020000)
#define BGFX_STENCIL_TEST_EQUAL UINT32_C(0x00030000)
#define BGFX_STENCIL_TEST_GEQUAL UINT32_C(0x00040000)
#define BGFX_STENCIL_TEST_GREATER UINT32_C(0x00050000)
#define BGFX_STENCIL_TEST_NOTEQUAL UINT32_C(0x00060000)
#define BGFX_STENCIL_TEST_NEVER UINT32_C(0x00070000)
#define BGFX_STENCIL_TEST_ALWAYS UINT32_C(0x00080000)
#define BGFX_STENCIL_TEST_SHIFT 16
#define BGFX_STENCIL_TEST_MASK UINT32_C(0x000f0000)
#define BGFX_STENCIL_OP_FAIL_S_ZERO UINT32_C(0x00000000)
#define BGFX_STENCIL_OP_FAIL_S_KEEP UINT32_C(0x00100000)
#define BGFX_STENCIL_OP_FAIL_S_REPLACE UINT32_C(0x00200000)
#define BGFX_STENCIL_OP_FAIL_S_INCR UINT32_C(0x00300000)
#define BGFX_STENCIL_OP_FAIL_S_INCRSAT UINT32_C(0x00400000)
#define BGFX_STENCIL_OP_FAIL_S_DECR UINT32_C(0x00500000)
#define BGFX_STENCIL_OP_FAIL_S_DECRSAT UINT32_C(0x00600000)
#define BGFX_STENCIL_OP_FAIL_S_INVERT UINT32_C(0x00700000)
#define BGFX_STENCIL_OP_FAIL_S_SHIFT 20
#define BGFX_STENCIL_OP_FAIL_S_MASK UINT32_C(0x00f00000)
#define BGFX_STENCIL_OP_FAIL_Z_ZERO UINT32_C(0x00000000)
#define BGFX_STENCIL_OP_FAIL_Z_KEEP UINT32_C(0x01000000)
#define BGFX_STENCIL_OP_FAIL_Z_REPLACE UINT32_C(0x02000000)
#define BGFX_STENCIL_OP_FAIL_Z_INCR UINT32_C(0x03000000)
#define BGFX_STENCIL_OP_FAIL_Z_INCRSAT UINT32_C(0x04000000)
#define BGFX_STENCIL_OP_FAIL_Z_DECR UINT32_C(0x05000000)
#define BGFX_STENCIL_OP_FAIL_Z_DECRSAT UINT32_C(0x06000000)
#define BGFX_STENCIL_OP_FAIL_Z_INVERT UINT32_C(0x07000000)
#define BGFX_STENCIL_OP_FAIL_Z_SHIFT 24
#define BGFX_STENCIL_OP_FAIL_Z_MASK UINT32_C(0x0f000000)
#define BGFX_STENCIL_OP_PASS_Z_ZERO UINT32_C(0x00000000)
#define BGFX_STENCIL_OP_PASS_Z_KEEP UINT32_C(0x10000000)
#define BGFX_STENCIL_OP_PASS_Z_REPLACE UINT32_C(0x20000000)
#define BGFX_STENCIL_OP_PASS_Z_INCR UINT32_C(0x30000000)
#define BGFX_STENCIL_OP_PASS_Z_INCRSAT UINT32_C(0x40000000)
#define BGFX_STENCIL_OP_PASS_Z_DECR UINT32_C(0x50000000)
#define BGFX_STENCIL_OP_PASS_Z_DECRSAT UINT32_C(0x60000000)
#define BGFX_STENCIL_OP_PASS_Z_INVERT UINT32_C(0x70000000)
#define BGFX_STENCIL_OP_PASS_Z_SHIFT 28
#define BGFX_STENCIL_OP_PASS_Z_MASK UINT32_C(0xf0000000)

// View clears.
#define BGFX_CLEAR_NONE UINT16_C(0x0000)
#define BGFX_CLEAR_COLOR UINT16_C(0x0001)
#define BGFX_CLEAR_DEPTH UINT16_C(0x0002)
#define BGFX_CLEAR_STENCIL UINT16_C(0x0004)

// What submit() and discard() drop afterwards.
#define BGFX_DISCARD_NONE UINT8_C(0x00)
#define BGFX_DISCARD_BINDINGS UINT8_C(0x01)
#define BGFX_DISCARD_INDEX_BUFFER UINT8_C(0x02)
#define BGFX_DISCARD_INSTANCE_DATA UINT8_C(0x04)
#define BGFX_DISCARD_STATE UINT8_C(0x08)
#define BGFX_DISCARD_TRANSFORM UINT8_C(0x10)
#define BGFX_DISCARD_VERTEX_STREAMS UINT8_C(0x20)
#define BGFX_DISCARD_ALL UINT8_C(0xff)

// Texture creation flags (64 bits, shared with the sampler flags below).
#define BGFX_TEXTURE_NONE UINT64_C(0x0000000000000000)
#define BGFX_TEXTURE_MSAA_SAMPLE UINT64_C(0x0000000800000000)
#define BGFX_TEXTURE_RT UINT64_C(0x0000001000000000)
#define BGFX_TEXTURE_RT_WRITE_ONLY UINT64_C(0x0000008000000000)
#define BGFX_TEXTURE_RT_MASK UINT64_C(0x000000f000000000)
#define BGFX_TEXTURE_COMPUTE_WRITE UINT64_C(0x0000100000000000)
#define BGFX_TEXTURE_SRGB UINT64_C(0x0000200000000000)
#define BGFX_TEXTURE_BLIT_DST UINT64_C(0x0000400000000000)
#define BGFX_TEXTURE_READ_BACK UINT64_C(0x0000800000000000)

// Sampler flags.
#define BGFX_SAMPLER_NONE UINT32_C(0x00000000)
#define BGFX_SAMPLER_U_MIRROR UINT32_C(0x00000001)
#define BGFX_SAMPLER_U_CLAMP UINT32_C(0x00000002)
#define BGFX_SAMPLER_U_BORDER UINT32_C(0x00000003)
#define BGFX_SAMPLER_U_SHIFT 0
#define BGFX_SAMPLER_U_MASK UINT32_C(0x00000003)
#define BGFX_SAMPLER_V_MIRROR UINT32_C(0x00000004)
#define BGFX_SAMPLER_V_CLAMP UINT32_C(0x00000008)
#define BGFX_SAMPLER_V_BORDER UINT32_C(0x0000000c)
#define BGFX_SAMPLER_V_SHIFT 2
#define BGFX_SAMPLER_V_MASK UINT32_C(0x0000000c)
#define BGFX_SAMPLER_W_MIRROR UINT32_C(0x00000010)
#define BGFX_SAMPLER_W_CLAMP UINT32_C(0x00000020)
#define BGFX_SAMPLER_W_BORDER UINT32_C(0x00000030)
#define BGFX_SAMPLER_W_SHIFT 4
#define BGFX_SAMPLER_W_MASK UINT32_C(0x00000030)
#define BGFX_SAMPLER_MIN_POINT UINT32_C(0x00000040)
#define BGFX_SAMPLER_MIN_ANISOTROPIC UINT32_C(0x00000080)
#define BGFX_SAMPLER_MIN_SHIFT 6
#define BGFX_SAMPLER_MIN_MASK UINT32_C(0x000000c0)
#define BGFX_SAMPLER_MAG_POINT UINT32_C(0x00000100)
#define BGFX_SAMPLER_MAG_ANISOTROPIC UINT32_C(0x00000200)
#define BGFX_SAMPLER_MAG_SHIFT 8
#define BGFX_SAMPLER_MAG_MASK UINT32_C(0x00000300)
#define BGFX_SAMPLER_MIP_POINT UINT32_C(0x00000400)
#define BGFX_SAMPLER_MIP_SHIFT 10
#define BGFX_SAMPLER_MIP_MASK UINT32_C(0x00000400)
#define BGFX_SAMPLER_INTERNAL_DEFAULT UINT32_C(0x10000000)
#define BGFX_SAMPLER_POINT (BGFX_SAMPLER_MIN_POINT | BGFX_SAMPLER_MAG_POINT | BGFX_SAMPLER_MIP_POINT)
#define BGFX_SAMPLER_UVW_CLAMP (BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_V_CLAMP | BGFX_SAMPLER_W_CLAMP)
#define BGFX_SAMPLER_BITS_MASK UINT32_C(0x000007ff)

// Reset flags.
#define BGFX_RESET_NONE UINT32_C(0x00000000)
#define BGFX_RESET_VSYNC UINT32_C(0x00000080)

// Renderer capabilities.
#define BGFX_CAPS_SWAP_CHAIN UINT64_C(0x0000000000004000)
#define BGFX_CAPS_TEXTURE_BLIT UINT64_C(0x0000000000400000)
#define BGFX_CAPS_TEXTURE_READ_BACK UINT64_C(0x0000000002000000)

// Per-format capabilities.
#define BGFX_CAPS_FORMAT_TEXTURE_NONE UINT32_C(0x00000000)
#define BGFX_CAPS_FORMAT_TEXTURE_2D UINT32_C(0x00000001)
#define BGFX_CAPS_FORMAT_TEXTURE_3D UINT32_C(0x00000008)
#define BGFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER UINT32_C(0x00001000)
#define BGFX_CAPS_FORMAT_TEXTURE_MIP_AUTOGEN UINT32_C(0x00008000)

#define BGFX_PCI_ID_NONE UINT16_C(0x0000)
#define BGFX_PCI_ID_SOFTWARE_RASTERIZER UINT16_C(0x0001)
#define BGFX_PCI_ID_AMD UINT16_C(0x1002)
#define BGFX_PCI_ID_INTEL UINT16_C(0x8086)
#define BGFX_PCI_ID_NVIDIA UINT16_C(0x10de)
#define BGFX_PCI_ID_MICROSOFT UINT16_C(0x1414)

namespace bgfx {

struct Fatal {
  enum Enum { DebugCheck, InvalidShader, UnableToInitialize, UnableToCreateTexture, DeviceLost, Count };
};

struct RendererType {
  enum Enum { Noop, Agc, Direct3D11, Direct3D12, Gnm, Metal, Nvn, OpenGLES, OpenGL, Vulkan, Count };
};

struct Attrib {
  enum Enum {
    Position, Normal, Tangent, Bitangent, Color0, Color1, Color2, Color3, Indices, Weight,
    TexCoord0, TexCoord1, TexCoord2, TexCoord3, TexCoord4, TexCoord5, TexCoord6, TexCoord7, Count
  };
};

struct AttribType {
  enum Enum { Uint8, Uint10, Int16, Half, Float, Count };
};

struct TextureFormat {
  enum Enum {
    BC1, BC2, BC3, BC4, BC5, BC6H, BC7, ETC1, ETC2, ETC2A, ETC2A1, PTC12, PTC14, PTC12A, PTC14A,
    PTC22, PTC24, ATC, ATCE, ATCI, ASTC4x4, ASTC5x4, ASTC5x5, ASTC6x5, ASTC6x6, ASTC8x5, ASTC8x6,
    ASTC8x8, ASTC10x5, ASTC10x6, ASTC10x8, ASTC10x10, ASTC12x10, ASTC12x12,
    Unknown,
    R1, A8, R8, R8I, R8U, R8S, R16, R16I, R16U, R16F, R16S, R32I, R32U, R32F,
    RG8, RG8I, RG8U, RG8S, RG16, RG16I, RG16U, RG16F, RG16S, RG32I, RG32U, RG32F,
    RGB8, RGB8I, RGB8U, RGB8S, RGB9E5F,
    BGRA8, RGBA8, RGBA8I, RGBA8U, RGBA8S, RGBA16, RGBA16I, RGBA16U, RGBA16F, RGBA16S,
    RGBA32I, RGBA32U, RGBA32F, B5G6R5, R5G6B5, BGRA4, RGBA4, BGR5A1, RGB5A1, RGB10A2, RG11B10F,
    UnknownDepth,
    D16, D24, D24S8, D32, D16F, D24F, D32F, D0S8,
    Count
  };
};

struct UniformType {
  enum Enum { Sampler, End, Vec4, Mat3, Mat4, Count };
};

struct ViewMode {
  enum Enum { Default, Sequential, DepthAscending, DepthDescending, Count };
};

struct RenderFrame {
  enum Enum { NoContext, Render, Timeout, Exiting, Count };
};

struct TextureHandle { uint16_t idx; };
struct FrameBufferHandle { uint16_t idx; };
struct ProgramHandle { uint16_t idx; };
struct ShaderHandle { uint16_t idx; };
struct UniformHandle { uint16_t idx; };
struct VertexBufferHandle { uint16_t idx; };
struct IndexBufferHandle { uint16_t idx; };
struct VertexLayoutHandle { uint16_t idx; };

template <typename Handle>
inline bool isValid(Handle handle) {
  return handle.idx != UINT16_MAX;
}

typedef uint16_t ViewId;
typedef void (*ReleaseFn)(void* ptr, void* userData);

struct Memory {
  Memory() = delete;
  uint8_t* data;
  uint32_t size;
};

class CallbackI {
 public:
  virtual ~CallbackI() = 0;
  virtual void fatal(const char* filePath, uint16_t line, Fatal::Enum code, const char* str) = 0;
  virtual void traceVargs(const char* filePath, uint16_t line, const char* format, va_list argList) = 0;
  virtual void profilerBegin(const char* name, uint32_t abgr, const char* filePath, uint16_t line) = 0;
  virtual void profilerBeginLiteral(const char* name, uint32_t abgr, const char* filePath, uint16_t line) = 0;
  virtual void profilerEnd() = 0;
  virtual uint32_t cacheReadSize(uint64_t id) = 0;
  virtual bool cacheRead(uint64_t id, void* data, uint32_t size) = 0;
  virtual void cacheWrite(uint64_t id, const void* data, uint32_t size) = 0;
  virtual void screenShot(const char* filePath, uint32_t width, uint32_t height, uint32_t pitch,
                          TextureFormat::Enum format, const void* data, uint32_t size, bool yflip) = 0;
  virtual void captureBegin(uint32_t width, uint32_t height, uint32_t pitch, TextureFormat::Enum format,
                            bool yflip) = 0;
  virtual void captureEnd() = 0;
  virtual void captureFrame(const void* data, uint32_t size) = 0;
};
inline CallbackI::~CallbackI() {}

struct PlatformData {
  void* ndt = nullptr;  // here: the X11 Display* whose windows get swap chains, or none (headless)
  void* nwh = nullptr;
  void* context = nullptr;
  void* backBuffer = nullptr;
  void* backBufferDS = nullptr;
  int type = 0;
};

struct Resolution {
  TextureFormat::Enum format = TextureFormat::RGBA8;
  uint32_t width = 1280;
  uint32_t height = 720;
  uint32_t reset = BGFX_RESET_NONE;
  uint8_t numBackBuffers = 2;
  uint8_t maxFrameLatency = 0;
  uint8_t debugTextScale = 0;
};

struct Init {
  struct Limits {
    uint16_t maxEncoders = 8;
    uint32_t minResourceCbSize = 64 << 10;
    uint32_t transientVbSize = 6 << 20;
    uint32_t transientIbSize = 2 << 20;
  };
  RendererType::Enum type = RendererType::Count;
  uint16_t vendorId = BGFX_PCI_ID_NONE;
  uint16_t deviceId = 0;
  uint64_t capabilities = UINT64_MAX;
  bool debug = false;
  bool profile = false;
  PlatformData platformData;
  Resolution resolution;
  Limits limits;
  CallbackI* callback = nullptr;
  void* allocator = nullptr;
};

struct Caps {
  struct GPU {
    uint16_t vendorId;
    uint16_t deviceId;
  };
  struct Limits {
    uint32_t maxDrawCalls, maxBlits, maxTextureSize, maxTextureLayers, maxViews, maxFrameBuffers,
        maxFBAttachments, maxPrograms, maxShaders, maxTextures, maxTextureSamplers, maxComputeBindings,
        maxVertexLayouts, maxVertexStreams, maxIndexBuffers, maxVertexBuffers, maxDynamicIndexBuffers,
        maxDynamicVertexBuffers, maxUniforms, maxOcclusionQueries, maxEncoders, minResourceCbSize,
        transientVbSize, transientIbSize;
  };
  RendererType::Enum rendererType;
  uint64_t supported;
  uint16_t vendorId;
  uint16_t deviceId;
  bool homogeneousDepth;
  bool originBottomLeft;
  uint8_t numGPUs;
  GPU gpu[4];
  Limits limits;
  uint16_t formats[TextureFormat::Count];
};

struct InternalData {
  const Caps* caps;
  void* context;  // here: the EGL context, made current by getInternalData() (its display is eglGetCurrentDisplay())
};

struct TransientVertexBuffer {
  uint8_t* data;
  uint32_t size;
  uint32_t startVertex;
  uint16_t stride;
  VertexBufferHandle handle;
  VertexLayoutHandle layoutHandle;
};

struct TransientIndexBuffer {
  uint8_t* data;
  uint32_t size;
  uint32_t startIndex;
  IndexBufferHandle handle;
  bool isIndex16;
};

class VertexLayout {
 public:
  VertexLayout();
  VertexLayout& begin(RendererType::Enum renderer = RendererType::Noop);
  void end();
  VertexLayout& add(Attrib::Enum attrib, uint8_t num, AttribType::Enum type, bool normalized = false,
                    bool asInt = false);
  VertexLayout& skip(uint8_t num);
  void decode(Attrib::Enum attrib, uint8_t& num, AttribType::Enum& type, bool& normalized, bool& asInt) const;
  bool has(Attrib::Enum attrib) const { return m_attributes[attrib] != UINT16_MAX; }
  uint16_t getOffset(Attrib::Enum attrib) const { return m_offset[attrib]; }
  uint16_t getStride() const { return m_stride; }
  uint32_t getSize(uint32_t num) const { return num * m_stride; }

  uint32_t m_hash;
  uint16_t m_stride;
  uint16_t m_offset[Attrib::Count];
  uint16_t m_attributes[Attrib::Count];
};

RenderFrame::Enum renderFrame(int32_t msecs = -1);
bool init(const Init& init = {});
void shutdown();
uint32_t frame(bool capture = false);
const Caps* getCaps();
const InternalData* getInternalData();
RendererType::Enum getRendererType();
const char* getRendererName(RendererType::Enum type);

const Memory* alloc(uint32_t size);
const Memory* copy(const void* data, uint32_t size);
const Memory* makeRef(const void* data, uint32_t size, ReleaseFn releaseFn = nullptr, void* userData = nullptr);

ShaderHandle createShader(const Memory* mem);
void destroy(ShaderHandle handle);
ProgramHandle createProgram(ShaderHandle vsh, ShaderHandle fsh, bool destroyShaders = false);
void destroy(ProgramHandle handle);

UniformHandle createUniform(const char* name, UniformType::Enum type, uint16_t num = 1);
void destroy(UniformHandle handle);
void setUniform(UniformHandle handle, const void* value, uint16_t num = 1);

// `external`, when not 0, is a GL texture name made elsewhere that the
// texture wraps (it is not deleted with the texture).
TextureHandle createTexture2D(uint16_t width, uint16_t height, bool hasMips, uint16_t numLayers,
                              TextureFormat::Enum format, uint64_t flags = BGFX_TEXTURE_NONE | BGFX_SAMPLER_NONE,
                              const Memory* mem = nullptr, uint64_t external = 0);
// Colour tables: width x height x depth RGBA32F, one level, filled from `mem`
// (laid out with width fastest) when given.
TextureHandle createTexture3D(uint16_t width, uint16_t height, uint16_t depth, bool hasMips,
                              TextureFormat::Enum format, uint64_t flags = BGFX_TEXTURE_NONE | BGFX_SAMPLER_NONE,
                              const Memory* mem = nullptr);
void updateTexture2D(TextureHandle handle, uint16_t layer, uint8_t mip, uint16_t x, uint16_t y, uint16_t width,
                     uint16_t height, const Memory* mem, uint16_t pitch = UINT16_MAX);
uint32_t readTexture(TextureHandle handle, void* data, uint8_t mip = 0);
void destroy(TextureHandle handle);

FrameBufferHandle createFrameBuffer(uint8_t num, const TextureHandle* handles, bool destroyTextures = false);
// A window's swap chain: `nwh` is the X11 window (its XID cast to a pointer).
FrameBufferHandle createFrameBuffer(void* nwh, uint16_t width, uint16_t height,
                                    TextureFormat::Enum format = TextureFormat::Count,
                                    TextureFormat::Enum depthFormat = TextureFormat::Count);
// Extension: a swap chain gets a new size and keeps its handle.
bool resizeFrameBuffer(FrameBufferHandle handle, uint16_t width, uint16_t height);
TextureHandle getTexture(FrameBufferHandle handle, uint8_t attachment = 0);
void destroy(FrameBufferHandle handle);
void requestScreenShot(FrameBufferHandle handle, const char* filePath);

void setViewName(ViewId id, const char* name);
void setViewRect(ViewId id, uint16_t x, uint16_t y, uint16_t width, uint16_t height);
void setViewScissor(ViewId id, uint16_t x = 0, uint16_t y = 0, uint16_t width = 0, uint16_t height = 0);
void setViewClear(ViewId id, uint16_t flags, uint32_t rgba = 0x000000ff, float depth = 1.0f, uint8_t stencil = 0);
void setViewMode(ViewId id, ViewMode::Enum mode = ViewMode::Default);
void setViewFrameBuffer(ViewId id, FrameBufferHandle handle);
void setViewTransform(ViewId id, const void* view, const void* proj);
void resetView(ViewId id);
void touch(ViewId id);

uint32_t getAvailTransientVertexBuffer(uint32_t num, const VertexLayout& layout);
uint32_t getAvailTransientIndexBuffer(uint32_t num, bool index32 = false);
void allocTransientVertexBuffer(TransientVertexBuffer* tvb, uint32_t num, const VertexLayout& layout);
void allocTransientIndexBuffer(TransientIndexBuffer* tib, uint32_t num, bool index32 = false);

void setState(uint64_t state, uint32_t rgba = 0);
void setStencil(uint32_t fstencil, uint32_t bstencil = BGFX_STENCIL_NONE);
uint16_t setScissor(uint16_t x, uint16_t y, uint16_t width, uint16_t height);
void setScissor(uint16_t cache = UINT16_MAX);
void setVertexBuffer(uint8_t stream, const TransientVertexBuffer* tvb);
void setVertexBuffer(uint8_t stream, const TransientVertexBuffer* tvb, uint32_t startVertex, uint32_t numVertices);
void setIndexBuffer(const TransientIndexBuffer* tib);
void setIndexBuffer(const TransientIndexBuffer* tib, uint32_t firstIndex, uint32_t numIndices);
void setTexture(uint8_t stage, UniformHandle sampler, TextureHandle handle, uint32_t flags = UINT32_MAX);
void submit(ViewId id, ProgramHandle program, uint32_t depth = 0, uint8_t flags = BGFX_DISCARD_ALL);
void discard(uint8_t flags = BGFX_DISCARD_ALL);

void blit(ViewId id, TextureHandle dst, uint16_t dstX, uint16_t dstY, TextureHandle src, uint16_t srcX = 0,
          uint16_t srcY = 0, uint16_t width = UINT16_MAX, uint16_t height = UINT16_MAX);
void blit(ViewId id, TextureHandle dst, uint8_t dstMip, uint16_t dstX, uint16_t dstY, uint16_t dstZ,
          TextureHandle src, uint8_t srcMip = 0, uint16_t srcX = 0, uint16_t srcY = 0, uint16_t srcZ = 0,
          uint16_t width = UINT16_MAX, uint16_t height = UINT16_MAX, uint16_t depth = UINT16_MAX);

}  // namespace bgfx
