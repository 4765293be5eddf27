#pragma once
// A pass's render target kept between frames: a frame buffer, its colour
// texture and the nanovg image over it, remade only when its size or
// format changes.

#include <cstdint>

struct NVGcontext;

namespace cq::color {

struct TargetSlot {
  int32_t frameBuffer = 0;  // plus one
  int32_t texture = 0;      // plus one
  int image = 0;
  int32_t width = 0, height = 0;
  bool halfFloat = false;
  bool mips = false;

  // The slot's target at this size and format, remade when it differs;
  // false when it cannot be made.
  bool ensure(NVGcontext* vg, int32_t width, int32_t height, bool halfFloat, bool mips);
  void release(NVGcontext* vg);
  int64_t bytes() const;
};

// The size of a pass's target: the picture's, within the largest size
// (below 1 counting as 1).
void targetSize(int32_t width, int32_t height, int32_t largestWidth, int32_t largestHeight, int32_t& outWidth,
                int32_t& outHeight);

// Draws the full-target quad of `program` from `texture` into a view on the
// frame buffer (not cleared), writing colour and alpha without blending.
// The uniforms are set by the caller first; false when bgfx has no room.
bool submitPass(int32_t frameBuffer, int32_t width, int32_t height, int32_t program, int32_t texture);

}  // namespace cq::color
