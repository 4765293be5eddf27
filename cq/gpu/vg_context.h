#pragma once
// Interface vector-drawing contexts joined to the GPU layer, and nanovg
// images over the layer's textures.

#include <cstdint>

struct NVGcontext;

namespace cq::gpu {

// Flag of wrapTexture and createImage: the image borrows the texture.
constexpr int kImageBorrowed = 0x10000;

NVGcontext* createVgContext();
void deleteVgContext(NVGcontext* ctx);
void installTextureHooks();
uint16_t vgViewHook(void* user, bool* upsideDown);
uint64_t vgStateHook(void* user);
void vgTextureCreated(uint16_t handle, int width, int height, int type, bool mips);
void vgTextureDeleted(uint16_t handle);

int createImage(NVGcontext* ctx, int width, int height, const void* pixels, bool packed10, int flags,
                bool sixteenBit);
void updateImage(NVGcontext* ctx, int image, int width, int height, const void* pixels, bool packed10,
                 bool sixteenBit);
int wrapTexture(NVGcontext* ctx, int32_t texture, int width, int height, int flags);
int32_t imageTexture(NVGcontext* ctx, int image);
// Packed 10-bit words with red in bits 20-29 become RGB10A2 (red in bits 0-9), opaque.
void swapRgb10(const uint32_t* in, uint32_t* out, int width, int height);

}  // namespace cq::gpu
