// Interface vector-drawing contexts on the GPU layer, their images, and the
// Motion Graphics renderer's GPU record.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/motion_state.h"
#include "cq/gpu/nvg_backend.h"
#include "cq/gpu/state.h"
#include "cq/gpu/vg_context.h"
#include "tests/cq/gpu/gpu_env.h"

namespace gputest {

namespace {

struct VgContext {
  NVGcontext* vg = cq::gpu::createVgContext();
  ~VgContext() { cq::gpu::deleteVgContext(vg); }
};

bool registered(int32_t texture, int32_t format) {
  cq::gpu::TextureInfo info;
  return cq::gpu::textureInfo(texture, info) && info.format == format;
}

}  // namespace

TEST(GpuVgContext, TexturesOfTheBackEndAreRegisteredByKind) {
  VgContext c;
  ASSERT_NE(c.vg, nullptr);
  // The glyph atlas made with the context is an alpha texture: R8.
  bool atlas = false;
  for (auto& [handle, info] : cq::gpu::registry().textures)
    atlas |= info.format == cq::gpu::R8 && info.width == 512 && info.height == 512;
  EXPECT_TRUE(atlas);
  std::vector<uint8_t> px(4 * 4 * 4, 255);
  int image = nvgCreateImageRGBA(c.vg, 4, 4, 0, px.data());
  int32_t tex = cq::gpu::imageTexture(c.vg, image);
  EXPECT_TRUE(registered(tex, cq::gpu::RGBA8));
  nvgDeleteImage(c.vg, image);
  EXPECT_FALSE(registered(tex, cq::gpu::RGBA8));
  EXPECT_EQ(cq::gpu::imageTexture(c.vg, image), 0);
  EXPECT_EQ(cq::gpu::imageTexture(nullptr, 1), 0);
}

TEST(GpuVgContext, ImagesOverTheLayersTexturesOwnedOrBorrowed) {
  VgContext c;
  ASSERT_NE(c.vg, nullptr);
  // Borrowed (0x10000): deleting the image leaves the texture.
  std::vector<uint8_t> red = {255, 0, 0, 255, 255, 0, 0, 255};
  int32_t tex = cq::gpu::createTexture(2, 1, cq::gpu::RGBA8, red.data(), 0, false);
  int borrowed = cq::gpu::wrapTexture(c.vg, tex, 2, 1, cq::gpu::kImageBorrowed);
  ASSERT_NE(borrowed, 0);
  EXPECT_EQ(cq::gpu::imageTexture(c.vg, borrowed), tex);
  nvgDeleteImage(c.vg, borrowed);
  EXPECT_TRUE(registered(tex, cq::gpu::RGBA8));
  // Owned: the image takes the texture with it.
  int owned = cq::gpu::wrapTexture(c.vg, tex, 2, 1, 0);
  nvgDeleteImage(c.vg, owned);
  EXPECT_FALSE(registered(tex, cq::gpu::RGBA8));
  EXPECT_EQ(cq::gpu::wrapTexture(c.vg, 0, 2, 1, 0), 0);
  EXPECT_EQ(cq::gpu::wrapTexture(nullptr, tex, 2, 1, 0), 0);

  // Packed 10-bit words (red high) become RGB10A2 (red low), opaque.
  const uint32_t words[2] = {0x3ffu << 20, 0x3ffu};
  uint32_t swapped[2];
  cq::gpu::swapRgb10(words, swapped, 2, 1);
  EXPECT_EQ(swapped[0], 0xC00003FFu);
  EXPECT_EQ(swapped[1], 0xFFF00000u);
  int packed = cq::gpu::createImage(c.vg, 2, 1, words, true, 0, false);
  ASSERT_NE(packed, 0);
  int32_t ptex = cq::gpu::imageTexture(c.vg, packed);
  EXPECT_TRUE(registered(ptex, cq::gpu::RGB10A2));
  auto px = readRgba8(ptex, 0, 0, 2, 1);
  EXPECT_EQ(px[0], 255);  // red
  EXPECT_EQ(px[6], 255);  // blue
  EXPECT_EQ(px[2], 0);
  const uint32_t green[2] = {0x3ffu << 10, 0x3ffu << 10};
  cq::gpu::updateImage(c.vg, packed, 2, 1, green, true, false);
  px = readRgba8(ptex, 0, 0, 2, 1);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 255);

  const uint16_t sixteen[4] = {65535, 0, 0, 65535};
  int wide = cq::gpu::createImage(c.vg, 1, 1, sixteen, false, 0, true);
  EXPECT_TRUE(registered(cq::gpu::imageTexture(c.vg, wide), cq::gpu::RGBA16));
  nvgDeleteImage(c.vg, wide);
  nvgDeleteImage(c.vg, packed);

  EXPECT_EQ(cq::gpu::createImage(nullptr, 1, 1, sixteen, false, 0, true), 0);
  EXPECT_EQ(cq::gpu::createImage(c.vg, 0, 1, sixteen, false, 0, true), 0);
  EXPECT_EQ(cq::gpu::createImage(c.vg, 1, 1, nullptr, false, 0, true), 0);
}

TEST(GpuVgContext, FlushesLandInTheCurrentPassUpsideDownInFrameBuffers) {
  VgContext c;
  ASSERT_NE(c.vg, nullptr);
  cq::gpu::Target* window = cq::gpu::offscreenFrameBuffer(8, 8);
  cq::gpu::useTarget(window);
  cq::gpu::beginFrame(8, 8, 0, 0, 0);
  auto topBand = [&] {
    nvgBeginPath(c.vg);
    nvgRect(c.vg, 0, 0, 8, 2);
    nvgFillColor(c.vg, nvgRGBA(255, 255, 255, 255));
    nvgFill(c.vg);
  };
  // Mid-frame, into a frame buffer pass.
  int32_t fb = 0, tex = 0;
  ASSERT_TRUE(cq::gpu::makeFrameBuffer(fb, tex, 8, 8, cq::gpu::RGBA8, false, true));
  cq::gpu::beginTargetPass(fb, 0, 0, 0, 0, true);
  cq::gpu::Pass saved = cq::gpu::currentPass();
  cq::gpu::bindTarget(fb);
  nvgBeginFrame(c.vg, 8, 8, 1);
  topBand();
  nvgFlush(c.vg);
  cq::gpu::setCurrentPass(saved);
  // Then into the window's pass.
  topBand();
  nvgEndFrame(c.vg);
  cq::gpu::endFrame();
  cq::gpu::present();
  auto px = readRgba8(tex, 0, 0, 8, 8);
  EXPECT_EQ(px[(7 * 8 + 4) * 4], 255);  // bottom row: drawn upside down
  EXPECT_EQ(px[(0 * 8 + 4) * 4], 0);
  std::vector<uint8_t> win(8 * 8 * 4);
  ASSERT_TRUE(cq::gpu::readWindowPixels(8, 8, win.data()));
  EXPECT_EQ(win[(0 * 8 + 4) * 4], 255);
  EXPECT_EQ(win[(7 * 8 + 4) * 4], 0);
  cq::gpu::releaseFrameBuffer(fb, tex);
  cq::gpu::releaseTarget(window);
}

TEST(GpuMotionState, TheRecordAndItsSlotsStartEmpty) {
  quor::MotionRenderer& r = quor::MotionRenderer::instance();
  EXPECT_EQ(&r, &quor::MotionRenderer::instance());
  EXPECT_FALSE(r.tried);
  EXPECT_FALSE(r.running);
  EXPECT_TRUE(r.error.empty());
  EXPECT_EQ(r.context, nullptr);
  for (uint16_t h : {r.layerVertexShader, r.layerProgram, r.uViewSize, r.uLayer, r.sContent, r.sMask, r.sMatte,
                     r.sBackdrop, r.uFx, r.uOps, r.uLevels, r.uShadow, r.sShadow, r.uWarp, r.uClips, r.placeholder})
    EXPECT_EQ(h, 0xffff);
  EXPECT_TRUE(r.textures.empty());
  EXPECT_EQ(r.outOfRoomFrameBuffer, 0xffff);
  EXPECT_TRUE(r.slots.empty());
  EXPECT_TRUE(r.layerPictures.empty());
  EXPECT_EQ(r.useCounter, 0);
  EXPECT_TRUE(r.pictureSizes.empty());
  EXPECT_TRUE(r.targetFormat.empty());

  auto* a = reinterpret_cast<NVGcontext*>(0x10);
  auto* b = reinterpret_cast<NVGcontext*>(0x20);
  quor::MotionRenderer::PictureSlot& s = r.pictureSlot(a, 0);
  EXPECT_EQ(s.context, a);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(s.targets[i].frameBuffer, 0xffff);
    EXPECT_EQ(s.targets[i].color, 0xffff);
    EXPECT_EQ(s.targets[i].stencil, 0xffff);
    EXPECT_EQ(s.targets[i].width, 0);
    EXPECT_EQ(s.targetHandles[i], 0xffff);
    EXPECT_EQ(s.images[i], 0);
  }
  EXPECT_EQ(s.resultImage, 0);
  EXPECT_EQ(s.currentTarget, 0);
  EXPECT_EQ(s.lastUse, 0);
  EXPECT_TRUE(s.resultKey.empty() && s.aheadKey.empty() && s.lastRequestKey.empty());
  EXPECT_FALSE(s.aheadWaiting || s.aheadOff);
  EXPECT_EQ(&r.pictureSlot(a, 0), &s);
  EXPECT_NE(&r.pictureSlot(b, 0), &s);
  EXPECT_EQ(r.slots.size(), 2u);
  // Keys order by context, then slot.
  r.pictureSlot(a, 3);
  EXPECT_EQ(std::next(r.slots.begin())->first, std::make_pair(a, 3));
  r.slots.clear();
}

}  // namespace gputest
