// The vector-drawing back end on the GPU device: nanovg's draws recorded as
// calls and turned into bgfx draws (stencil, then cover) at each flush.
#pragma once

#include <cstdint>
#include <vector>

#include "compat/nanovg/nanovg.h"

namespace cq::vg {

// Image flag of this back end: the image is a gradient ramp (256 x 1).
constexpr int kImageRamp = 0x100000;

struct Stats {
  uint64_t draws = 0;      // draws submitted
  uint64_t vertices = 0;   // vertices uploaded
  uint64_t outOfRoom = 0;  // flushes that found bgfx's transient buffers full
  uint64_t dropped = 0;    // draws skipped
};

using OutOfRoomHook = uint16_t (*)(void* user);
using ViewHook = uint16_t (*)(void* user, bool* upsideDown);
using StateHook = uint64_t (*)(void* user);
using TextureCreatedHook = void (*)(uint16_t handle, int width, int height, int type, bool mips);
using TextureDeletedHook = void (*)(uint16_t handle);

NVGcontext* createContext(uint16_t viewId);
void deleteContext(NVGcontext* ctx);

void setViewId(NVGcontext* ctx, uint16_t viewId);
void setEvenOddFill(NVGcontext* ctx, bool on);
void setOutOfRoomHook(NVGcontext* ctx, OutOfRoomHook hook, void* user);
void setViewHook(NVGcontext* ctx, ViewHook hook, void* user);
void setStateHook(NVGcontext* ctx, StateHook hook, void* user);
void setTextureHooks(TextureCreatedHook created, TextureDeletedHook deleted);

// Images over textures made elsewhere.
int imageOverTexture(NVGcontext* ctx, uint16_t handle, int width, int height, int flags);
int imageOverTextureEx(NVGcontext* ctx, uint16_t handle, int width, int height, int flags, bool owned);
uint16_t textureOfImage(NVGcontext* ctx, int image);
Stats stats(NVGcontext* ctx);

// Every level of a mip chain of RGBA8 pixels, level 0 first, each next level
// half the size (integer division, at least 1) of the one before.
std::vector<unsigned char> buildMipChain(const unsigned char* pixels, int width, int height);

}  // namespace cq::vg
