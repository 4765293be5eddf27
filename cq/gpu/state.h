#pragma once
// The GPU layer's process-wide records: the device state with the bgfx
// callback, and the registry of textures, frame buffers, programs and
// caches. Both belong to the UI thread.

#include "compat/bgfx/bgfx.h"
#include "cq/gpu/gpu.h"

#include <atomic>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace cq::gpu {

class Callback : public bgfx::CallbackI {
 public:
  ~Callback() override;
  void fatal(const char* filePath, uint16_t line, bgfx::Fatal::Enum code, const char* str) override;
  void traceVargs(const char*, uint16_t, const char*, va_list) override {}
  void profilerBegin(const char*, uint32_t, const char*, uint16_t) override {}
  void profilerBeginLiteral(const char*, uint32_t, const char*, uint16_t) override {}
  void profilerEnd() override {}
  uint32_t cacheReadSize(uint64_t) override { return 0; }
  bool cacheRead(uint64_t, void*, uint32_t) override { return false; }
  void cacheWrite(uint64_t, const void*, uint32_t) override {}
  void screenShot(const char* filePath, uint32_t width, uint32_t height, uint32_t pitch,
                  bgfx::TextureFormat::Enum format, const void* data, uint32_t size, bool yflip) override;
  void captureBegin(uint32_t, uint32_t, uint32_t, bgfx::TextureFormat::Enum, bool) override {}
  void captureEnd() override {}
  void captureFrame(const void*, uint32_t) override {}

  std::vector<uint8_t> pixels;  // the last screenshot as delivered
  uint32_t width = 0, height = 0, pitch = 0;
  bool bgra = true;
  bool upsideDown = false;
  bool delivered = false;
};

struct State {
  // Read by posting threads too (postWork), hence atomic.
  std::atomic<bool> startTried = false;
  std::atomic<bool> running = false;
  std::string lastError = "the GPU device has not been started yet";
  int32_t rendererPreference = 0;
  bool isWarp = false;
  bool onDirect3D12 = false;
  std::string deviceLine = "none";
  double initMilliseconds = 0;
  int32_t stencilFormat = bgfx::TextureFormat::D24S8;
  uint16_t viewCounter = 0;
  uint64_t midFrameSubmits = 0;
  Callback callback;
  Target* currentTarget = nullptr;
  Target* lastTarget = nullptr;
  std::string pixelsError = "no window's pixels asked yet";
  std::string pixelsLabel;
  int32_t frameWidth = 0, frameHeight = 0;
  float clearRed = 0, clearGreen = 0, clearBlue = 0;
  bool targetCleared = false, targetViewOpened = false;
  Pass pass;
  std::atomic<uint32_t> uiThreadId = 0;
  uint64_t vgStateBits = 0;
  uint64_t blendState = 0x6262000;
  void* nativeDisplay = nullptr;  // X11 display for windows' swap chains; none headless
};

State& state();

struct MipCopy {
  FrameBuffer copy;
  int64_t lastUse = 0;
};

struct Registry {
  std::map<uint16_t, TextureInfo> textures;
  std::map<uint16_t, int32_t> frameBuffers;  // frame buffer -> colour texture plus one
  std::map<uint16_t, uint16_t> stencils;     // frame buffer -> stencil texture
  std::map<std::string, uint16_t> programs;  // 0xffff: failed for good
  std::map<std::string, uint16_t> uniforms;
  bgfx::VertexLayout quadLayout;
  bool quadLayoutMade = false;
  std::map<std::tuple<int32_t, int32_t, int32_t>, uint16_t> readBacks;
  std::map<uint32_t, MipCopy> mipCopies;
  std::map<uint16_t, uintptr_t> sharedTextures;
  int64_t useCounter = 0;
};

Registry& registry();

// The id of the calling thread, as uiThreadId holds it.
uint32_t currentThreadId();
// Releases a texture's mip copy, if it has one.
void dropMipCopy(uint32_t texturePlusOne);

}  // namespace cq::gpu
