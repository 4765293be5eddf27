// Starting the device once, lazily, on the UI thread, and the layer's state.
#include "cq/gpu/state.h"

#include "dravkit/log.h"
#include "dravkit/sys/shims.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cq::gpu {

namespace {

bool initBgfx(bgfx::RendererType::Enum type, bool warp) {
  // Before init: bgfx renders on the thread that submits frames.
  bgfx::renderFrame(-1);
  bgfx::Init init;
  init.type = type;
  init.vendorId = warp ? BGFX_PCI_ID_SOFTWARE_RASTERIZER : BGFX_PCI_ID_NONE;
  init.platformData.ndt = state().nativeDisplay;
  init.platformData.nwh = nullptr;
  init.resolution.width = 0;
  init.resolution.height = 0;
  init.resolution.reset = BGFX_RESET_VSYNC;
  init.resolution.maxFrameLatency = 1;
  init.limits.transientVbSize = 0x1000000;
  init.limits.transientIbSize = 0x800000;
  init.callback = &state().callback;
  return bgfx::init(init);
}

const char* const kInitFailed = "bgfx::init failed (OpenGL, software rendering too)";

bool start() {
  State& s = state();
  auto t0 = std::chrono::steady_clock::now();
  if (s.rendererPreference == 0 && warpForced()) s.rendererPreference = 3;
  bool useWarp = warpForced() || s.rendererPreference == 3;
  // Preferences 1 and 2 both name the GPU's OpenGL driver here: there is
  // one renderer for the GPU and one for the CPU.
  if (!initBgfx(bgfx::RendererType::Direct3D11, useWarp)) {
    if (useWarp) {
      s.lastError = kInitFailed;
      return false;
    }
    dravkit::logMessage("gpu", "OpenGL on the GPU did not start: software rendering (the CPU's rasterizer) instead");
    if (!initBgfx(bgfx::RendererType::Direct3D11, true)) {
      s.lastError = kInitFailed;
      return false;
    }
  }
  s.initMilliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  s.uiThreadId = currentThreadId();

  const bgfx::Caps* caps = bgfx::getCaps();
  s.onDirect3D12 = caps->rendererType == bgfx::RendererType::Direct3D12;
  s.isWarp = caps->vendorId == BGFX_PCI_ID_SOFTWARE_RASTERIZER || caps->vendorId == BGFX_PCI_ID_MICROSOFT;
  char line[160];
  std::snprintf(line, sizeof line, "%s, GPU %04x:%04x%s", bgfx::getRendererName(caps->rendererType), caps->vendorId,
                caps->deviceId, s.isWarp ? " (software rendering, the CPU's rasterizer)" : "");
  s.deviceLine = line;

  if (!(caps->formats[bgfx::TextureFormat::RGBA16F] & BGFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER)) {
    s.lastError = "no RGBA16F frame buffer on " + s.deviceLine;
    return false;
  }
  if (!(caps->supported & BGFX_CAPS_SWAP_CHAIN)) {
    s.lastError = "no swap chains of its own for the windows on " + s.deviceLine;
    return false;
  }
  bool d0s8 = caps->formats[bgfx::TextureFormat::D0S8] & BGFX_CAPS_FORMAT_TEXTURE_FRAMEBUFFER;
  s.stencilFormat = d0s8 ? bgfx::TextureFormat::D0S8 : bgfx::TextureFormat::D24S8;
  s.lastError = "bgfx runs on " + s.deviceLine + ", no device error";
  dravkit::logMessage("gpu",
                      "bgfx (API %d) on %s: headless (each window a swap chain of its own), single-threaded (its "
                      "frames rendered on the UI thread), init %.1f ms; RGBA16F frame buffers, a stencil of %s",
                      int(BGFX_API_VERSION), s.deviceLine.c_str(), s.initMilliseconds,
                      d0s8 ? "8 bits" : "8 bits with a depth (D24S8)");
  return true;
}

}  // namespace

State& state() {
  static State* s = new State();
  return *s;
}

uint32_t currentThreadId() { return uint32_t(::gettid()); }

Callback::~Callback() = default;

void Callback::fatal(const char* filePath, uint16_t line, bgfx::Fatal::Enum code, const char* str) {
  dravkit::logError("gpu: bgfx fatal 0x%08x at %s(%u): %s", unsigned(code), filePath ? filePath : "?",
                    unsigned(line), str ? str : "");
}

void Callback::screenShot(const char*, uint32_t w, uint32_t h, uint32_t p, bgfx::TextureFormat::Enum format,
                          const void* data, uint32_t size, bool yflip) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  pixels.assign(bytes, bytes + size);
  width = w;
  height = h;
  pitch = p;
  bgra = format == bgfx::TextureFormat::BGRA8;
  upsideDown = yflip;
  delivered = true;
}

void setRendererPreference(int32_t preference) {
  if (!state().startTried) state().rendererPreference = preference;
}

void setNativeDisplay(void* xDisplay) {
  if (!state().startTried) state().nativeDisplay = xDisplay;
}

bool ensureRunning() {
  State& s = state();
  if (!s.startTried) {
    // The thread that starts bgfx renders its frames: only the UI thread may.
    if (!dravkit::isMainThread()) return false;
    s.startTried = true;
    s.running = start();
    if (!s.running) dravkit::logError("gpu: bgfx cannot run: %s", s.lastError.c_str());
  }
  return s.running;
}

bool warpForced() {
  const char* v = std::getenv("CQ_DEV_WARP");
  if (!v) return false;
  size_t n = std::strlen(v);
  return n >= 1 && n <= 7 && v[0] == '1';
}

const std::string& lastError() { return state().lastError; }

std::string describeDevice() {
  return state().running ? state().deviceLine : "no GPU device: " + state().lastError;
}

const std::string& deviceLine() { return state().deviceLine; }
bool isWarp() { return state().isWarp; }
double initMilliseconds() { return state().initMilliseconds; }
int32_t stencilFormat() { return state().stencilFormat; }

void* d3d11Device() {
  if (!ensureRunning() || state().onDirect3D12) return nullptr;
  const bgfx::InternalData* data = bgfx::getInternalData();
  return data ? data->context : nullptr;
}

const char* gpuTimeNote() { return "its GPU time is not measured on Linux (bgfx has no timer queries for a pass)"; }

uint64_t blendState() { return state().blendState; }
void setBlendState(uint64_t bits) { state().blendState = bits; }
uint64_t vgStateBits() { return state().vgStateBits; }
void setVgStateBits(uint64_t bits) { state().vgStateBits = bits; }

}  // namespace cq::gpu
