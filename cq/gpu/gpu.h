#pragma once
// The GPU layer: the editor's only door to the graphics device. bgfx runs
// headless and single-threaded on the UI thread; every window gets a swap
// chain of its own, and textures and frame buffers are handed out as their
// bgfx handle plus one (0 is none). Other threads reach it through posted
// work and the release queues.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace cq::gpu {

// The layer's pixel format codes.
enum PixelFormat : int32_t { RGBA8 = 0, BGRA8 = 1, RGBA16F = 2, RGBA16 = 3, RGB10A2 = 4, R8 = 5, RGBA32F = 6 };

// Destination formats of readTexturePixels (their own codes).
enum ReadFormat : int32_t { ReadRGBA8 = 0, ReadBGRA8 = 1, ReadRGBA16 = 2, ReadRGBA32F = 3, ReadRGBA16F = 4 };

constexpr uint16_t kInvalidHandle = 0xffff;

// The pass that drawing goes into: a frame buffer plus one (0: the current
// target) and a rectangle; a width or height of 0 or less means the frame
// buffer's whole size.
struct Pass {
  int32_t frameBuffer = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
};

struct TextureInfo {
  int32_t width = 0, height = 0;
  int32_t format = 0;
  uint8_t hasMips = 0;
  uint8_t isRenderTarget = 0;
  uint32_t frameBuffer = 0;  // plus one; 0 when no frame buffer draws into it
};

// A colour texture with an optional stencil and the frame buffer over them;
// a value owned by whoever holds it. Handles are raw (0xffff when absent).
struct FrameBuffer {
  uint16_t color = kInvalidHandle;
  uint16_t stencil = kInvalidHandle;
  uint16_t frameBuffer = kInvalidHandle;
  int32_t width = 0, height = 0;
  int32_t format = 0;
  bool hasMips = false;

  bool create(int32_t width, int32_t height, int32_t format, bool hasMips, bool withStencil);
  void release();
};

struct PanelRecord {
  uint32_t tag = 0;  // "CQWC" in memory order
  float scale = 0;
};

// A window's swap chain or an offscreen surface.
struct Target {
  uint16_t frameBuffer = kInvalidHandle;
  void* nativeHandle = nullptr;
  bool isPanel = false;
  bool isOffscreen = false;
  FrameBuffer offscreen;
  PanelRecord panel;
  float scale = 1;
  int32_t width = 1, height = 1;
};

// --- device start and state ----------------------------------------------------
void setRendererPreference(int32_t preference);  // 0 auto, 1 and 2 the GPU, 3 software
// The X11 display whose windows get swap chains; none for headless runs.
// Like the preference, it counts only before the first use.
void setNativeDisplay(void* xDisplay);
bool ensureRunning();
bool warpForced();
const std::string& lastError();
std::string describeDevice();
const std::string& deviceLine();
bool isWarp();
double initMilliseconds();
int32_t stencilFormat();  // a bgfx texture format
void* d3d11Device();      // here: the device's GL context, none when not running
const char* gpuTimeNote();

// --- targets, views and frames -------------------------------------------------
Target* panelSwapChain(void* panel, int32_t width, int32_t height, float scale);
Target* windowSwapChain(void* window, int32_t width, int32_t height);
Target* offscreenFrameBuffer(int32_t width, int32_t height);
void resizeTarget(Target* target, int32_t width, int32_t height, float scale);
void releaseTarget(Target* target);
int32_t targetTexture(const Target* target);

bool useTarget(Target* target);
void beginFrame(int32_t width, int32_t height, float red, float green, float blue);
void endFrame();
void present();
uint32_t submitFrame();
uint64_t midFrameSubmits();

uint16_t nextView();
uint16_t viewOn(int32_t frameBuffer, int32_t x, int32_t y, int32_t width, int32_t height);
uint16_t openView(int32_t frameBuffer, int32_t width, int32_t height, bool clear);
uint16_t openRawView(uint16_t frameBufferHandle, int32_t width, int32_t height, bool clear);
void setupView(uint16_t view, uint16_t frameBufferHandle, int32_t x, int32_t y, int32_t width, int32_t height);
void bindTarget(int32_t frameBuffer);
void setPassRect(int32_t x, int32_t y, int32_t width, int32_t height);
Pass currentPass();
void setCurrentPass(const Pass& pass);
uint16_t passView(bool& drawsIntoFrameBuffer);
uint32_t packRgba(float red, float green, float blue, float alpha);
uint8_t toByte(float value);

// --- textures and frame buffers ------------------------------------------------
int32_t bgfxFormat(int32_t format);
int32_t bytesPerPixel(int32_t format);
int32_t createTexture(int32_t width, int32_t height, int32_t format, const void* pixels, int32_t pitch, bool hasMips);
void updateTexture(int32_t texture, int32_t x, int32_t y, int32_t width, int32_t height, const void* pixels,
                   int32_t pitch);
void releaseTexture(int32_t& texture);
bool makeFrameBuffer(int32_t& frameBuffer, int32_t& texture, int32_t width, int32_t height, int32_t format,
                     bool hasMips, bool withStencil);
void releaseFrameBuffer(int32_t& frameBuffer, int32_t& texture);
bool textureInfo(int32_t texture, TextureInfo& out);
int32_t frameBufferTexture(int32_t frameBuffer);
bool frameBufferSize(int32_t frameBuffer, int32_t& width, int32_t& height);
void registerTexture(uint16_t handle, int32_t width, int32_t height, int32_t format, bool hasMips);
void forgetTexture(uint16_t handle);
// `shared` is a GL texture name made in a context that shares with the device's.
int32_t openSharedTexture(uintptr_t shared, int32_t width, int32_t height, std::string& error);

// --- work from other threads ---------------------------------------------------
bool postWork(const std::function<void()>& work, std::string& error, int64_t timeoutMs);
void runPendingWork();
void stopPostedWork();
void releaseTextureLater(int32_t texture);
void releaseLater(std::shared_ptr<void> object);
void advanceReleases();
// Hands posted work and the releases to the gyro warp of the portable engine
// (once, at start-up).
void installGyroServices();

// --- built-in programs, blit and solid fill ------------------------------------
uint16_t program(const char* name, const void* vertex, uint32_t vertexSize, const void* vertex12,
                 uint32_t vertex12Size, const void* fragment, uint32_t fragmentSize, const void* fragment12,
                 uint32_t fragment12Size);
uint16_t uniform(const char* name, int32_t type, uint16_t count);
// The vertex program of the full-view quad (positions already in clip space,
// texture coordinates passed on), for passes with fragment programs of their own.
const char* quadVertexSource();
bool setQuad(float left, float top, float right, float bottom);
uint16_t blitProgram();
bool blit(int32_t texture, float textureWidth, float textureHeight, float sx, float sy, float sw, float sh,
          int32_t frameBuffer, int32_t dx, int32_t dy, int32_t dw, int32_t dh, bool linear, bool blend);
bool copyTexture(int32_t source, int32_t sx, int32_t sy, int32_t destination, int32_t dx, int32_t dy, int32_t width,
                 int32_t height);
bool fillSolid(uint16_t view, float red, float green, float blue, float alpha);
uint16_t mipCopy(int32_t texture, int32_t width, int32_t height);
void beginTargetPass(int32_t frameBuffer, float red, float green, float blue, float alpha, bool clearStencil);
uint64_t blendState();
void setBlendState(uint64_t bits);
uint64_t vgStateBits();
void setVgStateBits(uint64_t bits);

// --- read-back -------------------------------------------------------------------
bool readTexturePixels(int32_t texture, int32_t x, int32_t y, int32_t width, int32_t height, int32_t dstFormat,
                       void* dst, int32_t dstPitch);
bool readWindowPixels(int32_t width, int32_t height, uint8_t* buffer);
const std::string& pixelsError();
const std::string& pixelsLabel();

}  // namespace cq::gpu
