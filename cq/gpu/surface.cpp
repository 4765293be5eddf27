#include "cq/gpu/surface.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <type_traits>
#include <vector>

#include "cq/gpu/gpu.h"
#include "cq/gpu/state.h"
#include "dravkit/log.h"

namespace cq::gpu {

// The header every object of the family starts with. It has no virtual
// functions, so the magic is the first four bytes of the object and can be
// read from any pointer without taking it for one of ours.
struct CfObject {
  uint32_t magic = kSurfaceMagic;
  uint32_t kind = 0;
  std::atomic<int32_t> refs{1};
  void (*destroy)(CfObject*) = nullptr;  // deletes the whole object
};
static_assert(std::is_standard_layout_v<CfObject>);

struct CfString : CfObject {
  std::string text;
};

}  // namespace cq::gpu

struct __IOSurface : cq::gpu::CfObject {
  int32_t width = 0, height = 0;
  uint32_t pixelFormat = 0;
  int64_t bytesPerElement = 4;
  int64_t bytesPerRow = 0;
  std::vector<uint8_t> pixels;
  cq::gpu::FrameBuffer gpu;
  bool stencilWanted = false;
  bool gpuWritten = false;
  bool cpuChanged = false;
  std::map<std::string, const void*> values;

  ~__IOSurface() {
    for (auto& [key, value] : values) IOSurfaceRelease(value);
    if (gpu.frameBuffer != cq::gpu::kInvalidHandle || gpu.color != cq::gpu::kInvalidHandle) gpu.release();
  }
};

namespace cq::gpu {

namespace {

std::atomic<uint32_t> gUiThread{0};
std::atomic<bool> gOffThreadLogged{false};

CfObject* asObject(const void* p) {
  // Only objects that bear the magic are ours; anything else is left alone.
  if (!p) return nullptr;
  uint32_t magic;
  std::memcpy(&magic, p, sizeof magic);
  return magic == kSurfaceMagic ? static_cast<CfObject*>(const_cast<void*>(p)) : nullptr;
}

template <typename T>
void destroyAs(CfObject* o) {
  delete static_cast<T*>(o);
}

int32_t pixelFormatOfKind(int32_t kind) {
  switch (kind) {
    case 1: return BGRA8;
    case 2: return RGBA16F;
    case 3: return RGBA16;
    case 4: return RGB10A2;
    default: return RGBA8;
  }
}

void ensurePixels(IOSurfaceRef s) {
  if (s->pixels.empty()) s->pixels.assign(size_t(s->height) * size_t(s->bytesPerRow), 0);
}

// Brings the CPU pixels up to date with what the GPU drew.
void updateCpu(IOSurfaceRef s) {
  ensurePixels(s);
  if (!s->gpuWritten || s->gpu.frameBuffer == kInvalidHandle) return;
  uint32_t ui = gUiThread.load();
  if (ui != 0 && currentThreadId() != ui) {
    if (!gOffThreadLogged.exchange(true))
      dravkit::logMessage("gpu",
                          "an IOSurface written by the GPU was locked off the UI thread: its pixels as the CPU last had them");
    return;
  }
  int32_t texture = int32_t(s->gpu.color) + 1;
  int32_t kind = surfaceFormatKind(s->pixelFormat);
  if (kind == 4) {
    std::vector<uint8_t> rgba(size_t(s->width) * s->height * 4);
    if (readTexturePixels(texture, 0, 0, s->width, s->height, ReadRGBA8, rgba.data(), s->width * 4)) {
      for (int32_t y = 0; y < s->height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(s->pixels.data() + size_t(y) * s->bytesPerRow);
        for (int32_t x = 0; x < s->width; ++x) {
          const uint8_t* p = &rgba[(size_t(y) * s->width + x) * 4];
          auto widen = [](uint8_t v) { return uint32_t(v) * 1023u / 255u; };
          row[x] = 3u << 30 | widen(p[0]) << 20 | widen(p[1]) << 10 | widen(p[2]);
        }
      }
    }
  } else {
    int32_t read = kind == 1 ? ReadBGRA8 : kind == 2 ? ReadRGBA16F : kind == 3 ? ReadRGBA16 : ReadRGBA8;
    readTexturePixels(texture, 0, 0, s->width, s->height, read, s->pixels.data(), int32_t(s->bytesPerRow));
  }
  s->gpuWritten = false;
}

}  // namespace

int32_t surfaceFormatKind(uint32_t pixelFormat) {
  switch (pixelFormat) {
    case kFormatBGRA: return 1;
    case kFormatRGhA: return 2;
    case kFormatL64r: return 3;
    case kFormatL10r: return 4;
    default: return 0;
  }
}

IOSurfaceRef newSurface(int32_t width, int32_t height, uint32_t pixelFormat) {
  if (width <= 0 || height <= 0) return nullptr;
  auto* s = new __IOSurface();
  s->kind = 3;
  s->destroy = destroyAs<__IOSurface>;
  s->width = width;
  s->height = height;
  s->pixelFormat = pixelFormat;
  int32_t kind = surfaceFormatKind(pixelFormat);
  s->bytesPerElement = (kind == 2 || kind == 3) ? 8 : 4;
  s->bytesPerRow = (int64_t(width) * s->bytesPerElement + 63) / 64 * 64;
  return s;
}

const void* newCfString(const std::string& text) {
  auto* s = new CfString();
  s->kind = 0;
  s->destroy = destroyAs<CfString>;
  s->text = text;
  return s;
}

bool surfaceSize(IOSurfaceRef surface, int32_t* width, int32_t* height) {
  if (!surface) return false;
  if (width) *width = surface->width;
  if (height) *height = surface->height;
  return true;
}

uint32_t surfacePixelFormat(IOSurfaceRef surface) { return surface ? surface->pixelFormat : 0; }

int32_t surfaceTexture(IOSurfaceRef s) {
  if (!s || !ensureRunning()) return 0;
  uint32_t expected = 0;
  gUiThread.compare_exchange_strong(expected, currentThreadId());
  if (s->gpu.frameBuffer == kInvalidHandle) {
    if (!s->gpu.create(s->width, s->height, pixelFormatOfKind(surfaceFormatKind(s->pixelFormat)), false,
                       s->stencilWanted))
      return 0;
    if (!s->pixels.empty()) s->cpuChanged = true;
  }
  if (s->cpuChanged) {
    int32_t texture = int32_t(s->gpu.color) + 1;
    if (surfaceFormatKind(s->pixelFormat) == 4) {
      // The texture holds red in the low bits: exchange red and blue fields.
      std::vector<uint32_t> packed(size_t(s->width) * s->height);
      for (int32_t y = 0; y < s->height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(s->pixels.data() + size_t(y) * s->bytesPerRow);
        for (int32_t x = 0; x < s->width; ++x) {
          uint32_t w = row[x];
          packed[size_t(y) * s->width + x] = (w & 0xC00FFC00u) | ((w >> 20) & 0x3ffu) | ((w & 0x3ffu) << 20);
        }
      }
      updateTexture(texture, 0, 0, s->width, s->height, packed.data(), 0);
    } else {
      updateTexture(texture, 0, 0, s->width, s->height, s->pixels.data(), int32_t(s->bytesPerRow));
    }
    s->cpuChanged = false;
  }
  return int32_t(s->gpu.color) + 1;
}

int32_t surfaceFrameBuffer(IOSurfaceRef s, bool withStencil) {
  if (!s) return 0;
  if (withStencil && !s->stencilWanted) {
    if (s->gpu.frameBuffer != kInvalidHandle && s->gpuWritten) updateCpu(s);
    s->stencilWanted = true;
    if (s->gpu.frameBuffer != kInvalidHandle) {
      s->gpu.release();
      if (!s->pixels.empty()) s->cpuChanged = true;
    }
  }
  if (surfaceTexture(s) == 0) return 0;
  return s->gpu.frameBuffer == kInvalidHandle ? 0 : int32_t(s->gpu.frameBuffer) + 1;
}

void markSurfaceWritten(IOSurfaceRef s) {
  if (s) s->gpuWritten = true;
}

}  // namespace cq::gpu

using cq::gpu::CfObject;

const void* CFRetain(const void* object) {
  if (CfObject* o = cq::gpu::asObject(object)) o->refs.fetch_add(1);
  return object;
}

void IOSurfaceRelease(const void* object) {
  CfObject* o = cq::gpu::asObject(object);
  if (o && o->refs.fetch_sub(1) == 1) o->destroy(o);
}

void* IOSurfaceGetBaseAddress(IOSurfaceRef s) {
  if (!s) return nullptr;
  cq::gpu::ensurePixels(s);
  return s->pixels.data();
}

size_t IOSurfaceGetBytesPerRow(IOSurfaceRef s) { return s ? size_t(s->bytesPerRow) : 0; }
size_t IOSurfaceGetWidth(IOSurfaceRef s) { return s ? size_t(s->width) : 0; }
size_t IOSurfaceGetHeight(IOSurfaceRef s) { return s ? size_t(s->height) : 0; }

int32_t IOSurfaceLock(IOSurfaceRef s, IOSurfaceLockOptions, uint32_t* seed) {
  if (seed) *seed = 0;
  if (!s) return kIOReturnBadArgument;
  cq::gpu::updateCpu(s);
  return 0;
}

int32_t IOSurfaceUnlock(IOSurfaceRef s, IOSurfaceLockOptions options, uint32_t* seed) {
  if (seed) *seed = 0;
  if (!s) return kIOReturnBadArgument;
  if (!(options & kIOSurfaceLockReadOnly)) s->cpuChanged = true;
  return 0;
}

void IOSurfaceSetValue(IOSurfaceRef s, const char* key, const void* value) {
  if (!s || !key || !cq::gpu::asObject(value)) return;
  CFRetain(value);
  auto it = s->values.find(key);
  if (it != s->values.end()) {
    IOSurfaceRelease(it->second);
    it->second = value;
  } else {
    s->values.emplace(key, value);
  }
}

const void* IOSurfaceCopyValue(IOSurfaceRef s, const char* key) {
  if (!s || !key) return nullptr;
  auto it = s->values.find(key);
  return it == s->values.end() ? nullptr : CFRetain(it->second);
}
