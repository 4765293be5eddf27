#pragma once
// Emulated IOSurface pictures: CPU pixels with 64-byte-aligned rows and a
// GPU frame buffer, kept in step by changed flags. Reference counts change
// atomically from any thread; the GPU side is touched on the UI thread only.

#include <cstdint>
#include <string>

struct __IOSurface;
typedef __IOSurface* IOSurfaceRef;
typedef uint32_t IOSurfaceLockOptions;

constexpr uint32_t kIOSurfaceLockReadOnly = 1;
constexpr int32_t kIOReturnBadArgument = int32_t(0xE00002BC);

const void* CFRetain(const void* object);
void IOSurfaceRelease(const void* object);
void* IOSurfaceGetBaseAddress(IOSurfaceRef surface);
size_t IOSurfaceGetBytesPerRow(IOSurfaceRef surface);
size_t IOSurfaceGetWidth(IOSurfaceRef surface);
size_t IOSurfaceGetHeight(IOSurfaceRef surface);
int32_t IOSurfaceLock(IOSurfaceRef surface, IOSurfaceLockOptions options, uint32_t* seed);
int32_t IOSurfaceUnlock(IOSurfaceRef surface, IOSurfaceLockOptions options, uint32_t* seed);
// Attaches an object of the family under a key (retained; released with the surface).
void IOSurfaceSetValue(IOSurfaceRef surface, const char* key, const void* value);
const void* IOSurfaceCopyValue(IOSurfaceRef surface, const char* key);

namespace cq::gpu {

constexpr uint32_t fourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint32_t(uint8_t(d));
}
constexpr uint32_t kSurfaceMagic = fourCC('C', 'Q', 'C', 'F');
constexpr uint32_t kFormatBGRA = fourCC('B', 'G', 'R', 'A');
constexpr uint32_t kFormatRGhA = fourCC('R', 'G', 'h', 'A');
constexpr uint32_t kFormatL64r = fourCC('l', '6', '4', 'r');
constexpr uint32_t kFormatL10r = fourCC('l', '1', '0', 'r');

IOSurfaceRef newSurface(int32_t width, int32_t height, uint32_t pixelFormat);
// A text object of the same family (kind 0).
const void* newCfString(const std::string& text);
bool surfaceSize(IOSurfaceRef surface, int32_t* width, int32_t* height);
int32_t surfaceTexture(IOSurfaceRef surface);
int32_t surfaceFrameBuffer(IOSurfaceRef surface, bool withStencil);
void markSurfaceWritten(IOSurfaceRef surface);
int32_t surfaceFormatKind(uint32_t pixelFormat);
uint32_t surfacePixelFormat(IOSurfaceRef surface);

}  // namespace cq::gpu
