// Textures, the built-in passes and read-back, checked by the pixels that
// come back.
#include "cq/gpu/gpu.h"
#include "cq/gpu/state.h"
#include "tests/cq/gpu/gpu_env.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace gputest {

namespace {

uint32_t rgba(const std::vector<uint8_t>& px, int w, int x, int y) {
  const uint8_t* p = &px[(size_t(y) * w + x) * 4];
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// A w x h RGBA8 texture of one colour per pixel given as 0xRRGGBBAA.
int32_t texture(int w, int h, const std::vector<uint32_t>& colors, int32_t format = cq::gpu::RGBA8) {
  std::vector<uint8_t> bytes;
  for (uint32_t c : colors) {
    uint8_t p[4] = {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
    if (format == cq::gpu::BGRA8) std::swap(p[0], p[2]);
    bytes.insert(bytes.end(), p, p + 4);
  }
  return cq::gpu::createTexture(w, h, format, bytes.data(), 0, false);
}

uint16_t half(float f) {
  const uint16_t values[] = {0x3e00, 0xb400, 0x7e00, 0x3c00, 0x0000};
  const float keys[] = {1.5f, -0.25f, NAN, 1.0f, 0.0f};
  for (int i = 0; i < 5; ++i)
    if (keys[i] == f || (std::isnan(f) && std::isnan(keys[i]))) return values[i];
  return 0;
}

}  // namespace

TEST(GpuTextures, SizesUpTo16384AreAccepted) {
  int32_t big = cq::gpu::createTexture(16384, 16384, cq::gpu::R8, nullptr, 0, false);
  EXPECT_NE(big, 0);
  cq::gpu::releaseTexture(big);
  EXPECT_EQ(big, 0);
  EXPECT_EQ(cq::gpu::createTexture(16385, 1, cq::gpu::RGBA8, nullptr, 0, false), 0);
  EXPECT_EQ(cq::gpu::createTexture(1, 16385, cq::gpu::RGBA8, nullptr, 0, false), 0);
  EXPECT_EQ(cq::gpu::createTexture(0, 1, cq::gpu::RGBA8, nullptr, 0, false), 0);
  int32_t none = 0;
  cq::gpu::releaseTexture(none);
  EXPECT_EQ(none, 0);
  cq::gpu::submitFrame();
}

TEST(GpuTextures, FrameBuffersAreRegisteredWithTheirTexture) {
  int32_t fb = 0, tex = 0;
  ASSERT_TRUE(cq::gpu::makeFrameBuffer(fb, tex, 5, 4, cq::gpu::RGBA16F, false, true));
  cq::gpu::TextureInfo info;
  ASSERT_TRUE(cq::gpu::textureInfo(tex, info));
  EXPECT_EQ(info.width, 5);
  EXPECT_EQ(info.format, cq::gpu::RGBA16F);
  EXPECT_EQ(info.isRenderTarget, 1);
  EXPECT_EQ(int32_t(info.frameBuffer), fb);
  EXPECT_EQ(cq::gpu::frameBufferTexture(fb), tex);
  EXPECT_EQ(cq::gpu::registry().stencils.count(uint16_t(fb - 1)), 1u);
  cq::gpu::releaseFrameBuffer(fb, tex);
  EXPECT_FALSE(cq::gpu::textureInfo(int32_t(info.frameBuffer), info));
  cq::gpu::FrameBuffer tooBig;
  EXPECT_FALSE(tooBig.create(16385, 2, cq::gpu::RGBA8, false, false));
}

TEST(GpuTextures, UpdatesTakeARowPitch) {
  const uint8_t rows[] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 9, 10, 11, 12, 13, 14, 15, 16, 0, 0};
  int32_t tex = cq::gpu::createTexture(2, 2, cq::gpu::RGBA8, rows, 10, false);
  auto px = readRgba8(tex, 0, 0, 2, 2);
  EXPECT_EQ(rgba(px, 2, 1, 1), 0x0d0e0f10u);
  const uint8_t patch[] = {200, 201, 202, 203};
  cq::gpu::updateTexture(tex, 1, 0, 1, 1, patch, 0);
  px = readRgba8(tex, 0, 0, 2, 2);
  EXPECT_EQ(rgba(px, 2, 1, 0), 0xc8c9cacbu);
  EXPECT_EQ(rgba(px, 2, 0, 0), 0x01020304u);
  cq::gpu::releaseTexture(tex);
}

TEST(GpuTextures, SharedTexturesMustBeRgba8OfTheSizeAsked) {
  std::string error;
  EXPECT_EQ(cq::gpu::openSharedTexture(0, 4, 4, error), 0);
  EXPECT_EQ(error, "no GPU device or no texture");
  GLuint names[2];
  glGenTextures(2, names);
  glBindTexture(GL_TEXTURE_2D, names[0]);
  const uint8_t red[4 * 4 * 4] = {255, 0, 0, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, red);
  glBindTexture(GL_TEXTURE_2D, names[1]);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, 4, 4, 0, GL_RGBA, GL_FLOAT, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(cq::gpu::openSharedTexture(names[1], 4, 4, error), 0);
  EXPECT_EQ(error, "the shared texture is not RGBA8 of the size asked");
  EXPECT_EQ(cq::gpu::openSharedTexture(names[0], 4, 5, error), 0);
  EXPECT_EQ(error, "the shared texture is not RGBA8 of the size asked");
  int32_t tex = cq::gpu::openSharedTexture(names[0], 4, 4, error);
  ASSERT_NE(tex, 0);
  EXPECT_EQ(rgba(readRgba8(tex, 0, 0, 1, 1), 1, 0, 0), 0xff0000ffu);
  cq::gpu::releaseTexture(tex);
  cq::gpu::submitFrame();
  EXPECT_TRUE(glIsTexture(names[0]));  // the maker's texture stays
  glDeleteTextures(2, names);
}

TEST(GpuPasses, TargetPassesClearAndPaintWhatEightBitsCannotCarry) {
  int32_t fb = 0, tex = 0;
  ASSERT_TRUE(cq::gpu::makeFrameBuffer(fb, tex, 4, 4, cq::gpu::RGBA16F, false, true));
  struct Case {
    float r, g, b, a;
  } cases[] = {{0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 0}, {1, 0, 1, 1}};
  for (const Case& c : cases) {
    cq::gpu::beginTargetPass(fb, c.r, c.g, c.b, c.a, true);
    float px[4] = {-1, -1, -1, -1};
    ASSERT_TRUE(cq::gpu::readTexturePixels(tex, 1, 1, 1, 1, cq::gpu::ReadRGBA32F, px, 16));
    // Exactly 0.5: painted by the solid program, not only cleared to 128 / 255.
    EXPECT_EQ(px[0], c.r);
    EXPECT_EQ(px[1], c.g);
    EXPECT_EQ(px[2], c.b);
    EXPECT_EQ(px[3], c.a);
  }
  cq::gpu::releaseFrameBuffer(fb, tex);
}

TEST(GpuPasses, TheWindowsPassKeepsItsFirstClear) {
  cq::gpu::Target* t = cq::gpu::offscreenFrameBuffer(4, 4);
  cq::gpu::useTarget(t);
  cq::gpu::beginFrame(4, 4, 0, 1, 0);
  cq::gpu::nextView();
  uint16_t counter = cq::gpu::state().viewCounter;
  cq::gpu::beginTargetPass(0, 1, 0, 0, 1, true);
  EXPECT_EQ(cq::gpu::state().viewCounter, counter + 1);  // a fresh view
  cq::gpu::endFrame();
  cq::gpu::present();
  std::vector<uint8_t> px(64);
  ASSERT_TRUE(cq::gpu::readWindowPixels(4, 4, px.data()));
  EXPECT_EQ(rgba(px, 4, 2, 2), 0x00ff00ffu);
  cq::gpu::releaseTarget(t);
}

TEST(GpuPasses, BlitScalesAndFillsTheWholeWindowFrame) {
  int32_t src = texture(2, 2, {0xff0000ff, 0x00ff00ff, 0x0000ffff, 0xffffffff});
  int32_t fb = 0, tex = 0;
  ASSERT_TRUE(cq::gpu::makeFrameBuffer(fb, tex, 6, 6, cq::gpu::RGBA8, false, false));
  cq::gpu::beginTargetPass(fb, 0, 0, 0, 1, false);
  // Into the 4 x 4 rectangle at (2, 2): each texel becomes 2 x 2 pixels.
  ASSERT_TRUE(cq::gpu::blit(src, 2, 2, 0, 0, 2, 2, fb, 2, 2, 4, 4, false, false));
  auto px = readRgba8(tex, 0, 0, 6, 6);
  EXPECT_EQ(rgba(px, 6, 1, 1), 0x000000ffu);
  EXPECT_EQ(rgba(px, 6, 2, 2), 0xff0000ffu);
  EXPECT_EQ(rgba(px, 6, 3, 3), 0xff0000ffu);
  EXPECT_EQ(rgba(px, 6, 4, 2), 0x00ff00ffu);
  EXPECT_EQ(rgba(px, 6, 2, 5), 0x0000ffffu);
  EXPECT_EQ(rgba(px, 6, 5, 5), 0xffffffffu);
  EXPECT_FALSE(cq::gpu::blit(0, 2, 2, 0, 0, 2, 2, fb, 0, 0, 1, 1, false, false));
  EXPECT_FALSE(cq::gpu::blit(src, 2, 2, 0, 0, 2, 2, fb, 0, 0, 0, 1, false, false));

  // To the window: the whole frame, whatever the rectangle.
  cq::gpu::Target* t = cq::gpu::offscreenFrameBuffer(4, 4);
  cq::gpu::useTarget(t);
  cq::gpu::beginFrame(4, 4, 0, 0, 0);
  ASSERT_TRUE(cq::gpu::blit(src, 2, 2, 0, 0, 1, 1, 0, 3, 3, 1, 1, false, false));
  cq::gpu::endFrame();
  cq::gpu::present();
  std::vector<uint8_t> win(64);
  ASSERT_TRUE(cq::gpu::readWindowPixels(4, 4, win.data()));
  EXPECT_EQ(rgba(win, 4, 0, 0), 0xff0000ffu);
  EXPECT_EQ(rgba(win, 4, 3, 3), 0xff0000ffu);
  cq::gpu::releaseTarget(t);
  cq::gpu::releaseFrameBuffer(fb, tex);
  cq::gpu::releaseTexture(src);
}

TEST(GpuPasses, CopiesWithinAndBetweenFormats) {
  int32_t src = texture(2, 1, {0x11223344, 0x55667788});
  int32_t sameFormat = cq::gpu::createTexture(3, 1, cq::gpu::RGBA8, nullptr, 0, false);
  ASSERT_TRUE(cq::gpu::copyTexture(src, 0, 0, sameFormat, 1, 0, 2, 1));
  EXPECT_EQ(rgba(readRgba8(sameFormat, 1, 0, 2, 1), 2, 1, 0), 0x55667788u);
  // RGBA8 into a BGRA8 texture without a frame buffer: drawn through a BGRA8 scratch target.
  int32_t bgra = cq::gpu::createTexture(2, 1, cq::gpu::BGRA8, nullptr, 0, false);
  ASSERT_TRUE(cq::gpu::copyTexture(src, 0, 0, bgra, 0, 0, 2, 1));
  auto px = readRgba8(bgra, 0, 0, 2, 1);
  EXPECT_EQ(rgba(px, 2, 0, 0), 0x11223344u);
  EXPECT_EQ(rgba(px, 2, 1, 0), 0x55667788u);
  bool scratchIsBgra = false;
  for (auto& [handle, info] : cq::gpu::registry().textures)
    if (info.isRenderTarget && info.format == cq::gpu::BGRA8 && info.width == 2 && info.height == 1) scratchIsBgra = true;
  EXPECT_TRUE(scratchIsBgra);
  EXPECT_FALSE(cq::gpu::copyTexture(src, 0, 0, 999, 0, 0, 1, 1));
  cq::gpu::releaseTexture(src);
  cq::gpu::releaseTexture(sameFormat);
  cq::gpu::releaseTexture(bgra);
}

TEST(GpuPasses, MipCopiesKeepTheEightUsedLast) {
  std::vector<int32_t> textures;
  for (int i = 0; i < 9; ++i) textures.push_back(texture(4, 4, std::vector<uint32_t>(16, 0x10203040u + i)));
  uint16_t first = cq::gpu::mipCopy(textures[0], 4, 4);
  ASSERT_NE(first, cq::gpu::kInvalidHandle);
  EXPECT_EQ(cq::gpu::mipCopy(textures[0], 4, 4), first);  // drawn again into the same copy
  for (int i = 1; i < 9; ++i) ASSERT_NE(cq::gpu::mipCopy(textures[i], 4, 4), cq::gpu::kInvalidHandle);
  auto& copies = cq::gpu::registry().mipCopies;
  EXPECT_EQ(copies.size(), 8u);
  EXPECT_EQ(copies.count(uint32_t(textures[0])), 0u);  // used longest ago
  // The copy holds the picture, and its smallest level too.
  uint16_t last = copies[uint32_t(textures[8])].copy.color;
  EXPECT_EQ(rgba(readRgba8(int32_t(last) + 1, 0, 0, 1, 1), 1, 0, 0), 0x10203048u);
  for (int32_t& t : textures) cq::gpu::releaseTexture(t);
  EXPECT_TRUE(copies.empty());
}

TEST(GpuPasses, AProgramThatFailsIsLoggedOnceAndRemembered) {
  const char bad[] = "#version 330 core\nthis is not a shader\n";
  size_t before = gpuLines().size();
  uint16_t p = cq::gpu::program("cq_test_broken", bad, sizeof bad, bad, sizeof bad, bad, sizeof bad, bad, sizeof bad);
  EXPECT_EQ(p, cq::gpu::kInvalidHandle);
  EXPECT_EQ(cq::gpu::program("cq_test_broken", bad, sizeof bad, bad, sizeof bad, bad, sizeof bad, bad, sizeof bad),
            cq::gpu::kInvalidHandle);
  int made = 0;
  auto lines = gpuLines();
  for (size_t i = before; i < lines.size(); ++i)
    if (lines[i] == "the program cq_test_broken cannot be made on " + cq::gpu::describeDevice()) ++made;
  EXPECT_EQ(made, 1);
  EXPECT_NE(cq::gpu::blitProgram(), cq::gpu::kInvalidHandle);
}

TEST(GpuReadBack, ConversionsBetweenFormats) {
  // Half floats 1.5, -0.25, NaN, 1 read as RGBA8 and as RGBA16.
  uint16_t halves[4] = {half(1.5f), half(-0.25f), half(NAN), half(1.0f)};
  int32_t hdr = cq::gpu::createTexture(1, 1, cq::gpu::RGBA16F, halves, 0, false);
  EXPECT_EQ(rgba(readRgba8(hdr, 0, 0, 1, 1), 1, 0, 0), 0xff0000ffu);
  uint16_t shorts[4] = {1, 1, 1, 1};
  ASSERT_TRUE(cq::gpu::readTexturePixels(hdr, 0, 0, 1, 1, cq::gpu::ReadRGBA16, shorts, 8));
  EXPECT_EQ(shorts[0], 65535);
  EXPECT_EQ(shorts[2], 0);
  // RGBA8 255 and 0 as half floats, and BGRA8 reordered.
  int32_t ldr = texture(2, 1, {0xff00ff00, 0x10203040});
  uint16_t asHalf[8] = {};
  ASSERT_TRUE(cq::gpu::readTexturePixels(ldr, 0, 0, 2, 1, cq::gpu::ReadRGBA16F, asHalf, 16));
  EXPECT_EQ(asHalf[0], 0x3C00);
  EXPECT_EQ(asHalf[1], 0x0000);
  uint8_t asBgra[8] = {};
  ASSERT_TRUE(cq::gpu::readTexturePixels(ldr, 0, 0, 2, 1, cq::gpu::ReadBGRA8, asBgra, 8));
  EXPECT_EQ(asBgra[4], 0x30);
  EXPECT_EQ(asBgra[6], 0x10);
  float asFloat[4] = {};
  ASSERT_TRUE(cq::gpu::readTexturePixels(ldr, 1, 0, 1, 1, cq::gpu::ReadRGBA32F, asFloat, 16));
  EXPECT_FLOAT_EQ(asFloat[0], 16 / 255.0f);
  // A rectangle that leaves the texture.
  EXPECT_FALSE(cq::gpu::readTexturePixels(ldr, 1, 0, 2, 1, cq::gpu::ReadRGBA8, asBgra, 8));
  EXPECT_FALSE(cq::gpu::readTexturePixels(ldr, -1, 0, 1, 1, cq::gpu::ReadRGBA8, asBgra, 8));
  cq::gpu::releaseTexture(hdr);
  cq::gpu::releaseTexture(ldr);
}

TEST(GpuReadBack, AReadBackThatNeverArrivesFails) {
  int32_t tex = cq::gpu::createTexture(2, 3, cq::gpu::RGBA8, nullptr, 0, false);
  readRgba8(tex, 0, 0, 1, 1);
  // The cached read-back texture goes away behind the layer's back: bgfx
  // never delivers the pixels.
  auto& cache = cq::gpu::registry().readBacks;
  std::tuple<int32_t, int32_t, int32_t> key{2, 3, cq::gpu::RGBA8};
  ASSERT_EQ(cache.count(key), 1u);
  bgfx::destroy(bgfx::TextureHandle{cache[key]});
  cq::gpu::submitFrame();
  uint8_t px[4] = {};
  EXPECT_FALSE(cq::gpu::readTexturePixels(tex, 0, 0, 1, 1, cq::gpu::ReadRGBA8, px, 4));
  auto lines = gpuLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("gpu: the read-back of a 2x3 texture did not arrive in 8 frames", 0), 0u) << lines.back();
  cache.erase(key);
  cq::gpu::releaseTexture(tex);
}

TEST(GpuReadBack, SixReadBackTexturesAreKeptDroppingTheSmallestKey) {
  auto& cache = cq::gpu::registry().readBacks;
  for (auto& [key, handle] : cache) bgfx::destroy(bgfx::TextureHandle{handle});
  cache.clear();
  std::vector<int32_t> textures;
  for (int i = 0; i < 7; ++i) {
    textures.push_back(cq::gpu::createTexture(3 + i, 2, cq::gpu::RGBA8, nullptr, 0, false));
    readRgba8(textures.back(), 0, 0, 1, 1);
  }
  EXPECT_EQ(cache.size(), 6u);
  EXPECT_EQ(cache.count({3, 2, cq::gpu::RGBA8}), 0u);
  EXPECT_EQ(cache.count({9, 2, cq::gpu::RGBA8}), 1u);
  for (int32_t& t : textures) cq::gpu::releaseTexture(t);
}

}  // namespace gputest
