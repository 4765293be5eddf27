// Emulated IOSurfaces kept in step between the CPU and the GPU, and the
// viewer pass that draws pictures and publishes them into surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/state.h"
#include "cq/gpu/surface.h"
#include "cq/gpu/vg_context.h"
#include "cq/gpu/viewer_pass.h"
#include "tests/cq/gpu/gpu_env.h"

namespace gputest {

namespace {

uint32_t wordAt(IOSurfaceRef s, int x, int y) {
  uint32_t w;
  std::memcpy(&w, static_cast<uint8_t*>(IOSurfaceGetBaseAddress(s)) + y * IOSurfaceGetBytesPerRow(s) + x * 4, 4);
  return w;
}

}  // namespace

TEST(GpuSurface, RowsAreAlignedAndFormatsChooseTheirTexture) {
  struct Case {
    int w;
    uint32_t format;
    size_t row;
    int kind;
    int32_t texture;
  };
  const Case cases[] = {
      {1, cq::gpu::kFormatBGRA, 64, 1, cq::gpu::BGRA8},
      {17, cq::gpu::kFormatRGhA, 192, 2, cq::gpu::RGBA16F},
      {8, cq::gpu::kFormatL64r, 64, 3, cq::gpu::RGBA16},
      {17, cq::gpu::kFormatL10r, 128, 4, cq::gpu::RGB10A2},
      {16, cq::gpu::fourCC('x', 'y', 'z', 'w'), 64, 0, cq::gpu::RGBA8},
  };
  for (const Case& k : cases) {
    IOSurfaceRef s = cq::gpu::newSurface(k.w, 2, k.format);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(IOSurfaceGetBytesPerRow(s), k.row) << k.w;
    EXPECT_EQ(cq::gpu::surfaceFormatKind(k.format), k.kind);
    cq::gpu::TextureInfo info;
    ASSERT_TRUE(cq::gpu::textureInfo(cq::gpu::surfaceTexture(s), info));
    EXPECT_EQ(info.format, k.texture);
    IOSurfaceRelease(s);
  }
  EXPECT_EQ(cq::gpu::newSurface(0, 5, cq::gpu::kFormatBGRA), nullptr);
  EXPECT_EQ(IOSurfaceGetBytesPerRow(nullptr), 0u);
  EXPECT_EQ(IOSurfaceLock(nullptr, 0, nullptr), kIOReturnBadArgument);
  EXPECT_EQ(IOSurfaceUnlock(nullptr, 0, nullptr), kIOReturnBadArgument);
  EXPECT_EQ(cq::gpu::surfaceTexture(nullptr), 0);
  EXPECT_FALSE(cq::gpu::surfaceSize(nullptr, nullptr, nullptr));
  // Objects without the family's magic in their first bytes are left alone,
  // also when the magic's value stands further in.
  struct Other {
    void* vtable = nullptr;
    uint32_t magic = cq::gpu::kSurfaceMagic, kind = 3;
    int32_t refs = 1;
  } other;
  IOSurfaceRelease(&other);
  EXPECT_EQ(CFRetain(&other), &other);
  EXPECT_EQ(other.refs, 1);
  // Attached values live as long as the surface.
  IOSurfaceRef s = cq::gpu::newSurface(1, 1, cq::gpu::kFormatBGRA);
  const void* text = cq::gpu::newCfString("matte");
  IOSurfaceSetValue(s, "name", text);
  IOSurfaceRelease(text);
  const void* back = IOSurfaceCopyValue(s, "name");
  EXPECT_EQ(back, text);
  IOSurfaceRelease(back);
  IOSurfaceRelease(s);
}

TEST(GpuSurface, GpuWritesAreReadBackAndCpuWritesUploaded) {
  // Packed 10-bit: pure red from the GPU reads back as alpha 3 and red 1023; 128 becomes 513.
  IOSurfaceRef s = cq::gpu::newSurface(2, 1, cq::gpu::kFormatL10r);
  int32_t fb = cq::gpu::surfaceFrameBuffer(s, false);
  ASSERT_NE(fb, 0);
  cq::gpu::beginTargetPass(fb, 1, 0, 0, 1, false);
  cq::gpu::markSurfaceWritten(s);
  uint32_t seed = 7;
  EXPECT_EQ(IOSurfaceLock(s, kIOSurfaceLockReadOnly, &seed), 0);
  EXPECT_EQ(seed, 0u);
  EXPECT_EQ(wordAt(s, 0, 0), 0xFFF00000u);
  IOSurfaceUnlock(s, kIOSurfaceLockReadOnly, nullptr);
  cq::gpu::beginTargetPass(fb, 128 / 255.0f, 0, 0, 1, false);
  cq::gpu::markSurfaceWritten(s);
  IOSurfaceLock(s, kIOSurfaceLockReadOnly, nullptr);
  EXPECT_EQ((wordAt(s, 1, 0) >> 20) & 0x3ff, 513u);
  IOSurfaceUnlock(s, kIOSurfaceLockReadOnly, nullptr);
  IOSurfaceRelease(s);

  // A read-only unlock leaves the texture as it was; a writing one uploads.
  IOSurfaceRef b = cq::gpu::newSurface(1, 1, cq::gpu::kFormatBGRA);
  auto* px = static_cast<uint8_t*>(IOSurfaceGetBaseAddress(b));
  px[0] = 255;  // blue
  px[3] = 255;
  int32_t tex = cq::gpu::surfaceTexture(b);  // made over existing pixels: uploaded
  EXPECT_EQ(readRgba8(tex, 0, 0, 1, 1)[2], 255);
  IOSurfaceLock(b, 0, nullptr);
  px[0] = 0;
  px[1] = 255;  // green
  IOSurfaceUnlock(b, kIOSurfaceLockReadOnly, nullptr);
  cq::gpu::surfaceTexture(b);
  EXPECT_EQ(readRgba8(tex, 0, 0, 1, 1)[1], 0);
  IOSurfaceLock(b, 0, nullptr);
  IOSurfaceUnlock(b, 0, nullptr);
  cq::gpu::surfaceTexture(b);
  EXPECT_EQ(readRgba8(tex, 0, 0, 1, 1)[1], 255);

  // Asking for a stencil remakes the frame buffer and keeps the picture.
  int32_t plain = cq::gpu::surfaceFrameBuffer(b, false);
  int32_t stencilled = cq::gpu::surfaceFrameBuffer(b, true);
  ASSERT_NE(stencilled, 0);
  EXPECT_EQ(cq::gpu::registry().stencils.count(uint16_t(stencilled - 1)), 1u);
  (void)plain;
  EXPECT_EQ(readRgba8(cq::gpu::surfaceTexture(b), 0, 0, 1, 1)[1], 255);

  // Off the UI thread a GPU-written surface keeps the CPU's pixels, with one message.
  cq::gpu::beginTargetPass(stencilled, 1, 0, 0, 1, true);
  cq::gpu::markSurfaceWritten(b);
  int32_t results[2] = {-1, -1};
  std::thread worker([&] {
    results[0] = IOSurfaceLock(b, kIOSurfaceLockReadOnly, nullptr);
    results[1] = IOSurfaceLock(b, kIOSurfaceLockReadOnly, nullptr);
  });
  worker.join();
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[1], 0);
  EXPECT_EQ(px[2], 0);  // not the GPU's red
  int messages = 0;
  for (const std::string& l : gpuLines())
    messages += l.find("an IOSurface written by the GPU was locked off the UI thread") != std::string::npos;
  EXPECT_EQ(messages, 1);
  IOSurfaceLock(b, kIOSurfaceLockReadOnly, nullptr);  // on the UI thread it reads back
  EXPECT_EQ(px[2], 255);
  IOSurfaceRelease(b);
}

class GpuViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    vg = cq::gpu::createVgContext();
    ASSERT_NE(vg, nullptr);
  }
  void TearDown() override { cq::gpu::deleteVgContext(vg); }
  // A w x h white picture with a red top-left pixel, as a nanovg image.
  int picture(int w, int h) {
    std::vector<uint8_t> px(size_t(w) * h * 4, 255);
    px[1] = px[2] = 0;
    return nvgCreateImageRGBA(vg, w, h, NVG_IMAGE_PREMULTIPLIED, px.data());
  }
  NVGcontext* vg = nullptr;
};

TEST_F(GpuViewer, SamplingFollowsTheShrinkAndOpacityIsClamped) {
  cq::gpu::ViewerPass pass(vg);
  int img = picture(8, 8);
  int t = pass.acquireTarget(8, 8, false, false);
  ASSERT_EQ(t, 0);
  const float slightly[6] = {1.005f, 0, 0, 1.005f, 0, 0};
  const float shrunk[6] = {1.02f, 0, 0, 1.02f, 0, 0};
  EXPECT_EQ(cq::gpu::viewerLod(slightly), -1.0f);
  EXPECT_FLOAT_EQ(cq::gpu::viewerLod(shrunk), std::log2(1.02f));
  pass.drawIntoTarget(t, img, 8, 8, slightly, 1, 0);
  EXPECT_EQ(pass.pointDraws, 1);
  pass.drawIntoTarget(t, img, 8, 8, shrunk, 1, 0);
  EXPECT_EQ(pass.mipDraws, 1);
  pass.uncounted.insert(t);
  pass.drawIntoTarget(t, img, 8, 8, shrunk, 1, 0);
  EXPECT_EQ(pass.mipDraws, 1);

  // The picture lands under the transform: shifted right by 2 target pixels.
  pass.targetsUsed = 0;
  ASSERT_EQ(pass.acquireTarget(8, 8, false, false), 0);
  const float shifted[6] = {1, 0, 0, 1, -2, 0};
  pass.drawIntoTarget(0, img, 8, 8, shifted, 1.7f, 0);
  std::vector<uint8_t> px;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(pass.readTarget8(0, px, &w, &h));
  EXPECT_EQ(px[(0 * 8 + 1) * 4 + 3], 0);    // left of the picture
  EXPECT_EQ(px[(0 * 8 + 2) * 4 + 0], 255);  // its red corner, opacity 1.7 taken as 1
  EXPECT_EQ(px[(0 * 8 + 2) * 4 + 1], 0);
  EXPECT_EQ(px[(3 * 8 + 5) * 4 + 1], 255);
  pass.targetsUsed = 0;
  pass.acquireTarget(8, 8, false, false);
  pass.drawIntoTarget(0, img, 8, 8, shifted, -0.2f, 0);
  pass.fillTarget(0, 0, 0, 1, 0.0f, 0);  // no alpha: nothing drawn
  ASSERT_TRUE(pass.readTarget8(0, px, &w, &h));
  EXPECT_EQ(px[(3 * 8 + 5) * 4 + 3], 0);
  pass.fillTarget(0, 0, 0, 1, 1, 0);
  ASSERT_TRUE(pass.readTarget8(0, px, &w, &h));
  EXPECT_EQ(px[(7 * 8 + 7) * 4 + 2], 255);
  nvgDeleteImage(vg, img);
}

// Shrunk pictures are sampled from mip levels made in the same frame, and
// draws land in mip-mapped targets after their levels were made.
TEST_F(GpuViewer, ShrunkPicturesAndMipMappedTargetsGetTheirPixels) {
  cq::gpu::ViewerPass pass(vg);
  int img = picture(32, 32);
  const float quarter[6] = {4, 0, 0, 4, 0, 0};
  for (bool mips : {false, true})
    for (int round = 0; round < 2; ++round) {
      int32_t fb = 0, tex = 0;
      ASSERT_TRUE(cq::gpu::makeFrameBuffer(fb, tex, 8, 8, cq::gpu::RGBA16F, mips, false));
      cq::gpu::beginTargetPass(fb, 0, 0, 0, 1, false);
      pass.drawImage(fb, 8, 8, false, img, 32, 32, quarter, 1, 0);
      std::vector<uint8_t> px(8 * 8 * 4);
      ASSERT_TRUE(cq::gpu::readTexturePixels(tex, 0, 0, 8, 8, cq::gpu::ReadRGBA8, px.data(), 32));
      EXPECT_EQ(px[(4 * 8 + 4) * 4 + 1], 255) << "mips " << mips << " round " << round;
      pass.fillFrameBuffer(fb, 8, 8, 0, 0, 1, 1, 0);
      ASSERT_TRUE(cq::gpu::readTexturePixels(tex, 0, 0, 8, 8, cq::gpu::ReadRGBA8, px.data(), 32));
      EXPECT_EQ(px[(4 * 8 + 4) * 4 + 2], 255) << "fill, mips " << mips << " round " << round;
      EXPECT_EQ(px[(4 * 8 + 4) * 4 + 1], 0) << "fill, mips " << mips << " round " << round;
      cq::gpu::releaseFrameBuffer(fb, tex);
    }
  nvgDeleteImage(vg, img);
}

// A mip-mapped target drawn again is sampled smaller from its new levels.
TEST_F(GpuViewer, RedrawnMipMappedTargetIsSampledWithItsNewLevels) {
  cq::gpu::ViewerPass pass(vg);
  int32_t fb = 0, tex = 0, out = 0, outTex = 0;
  ASSERT_TRUE(cq::gpu::makeFrameBuffer(fb, tex, 32, 32, cq::gpu::RGBA8, true, false));
  ASSERT_TRUE(cq::gpu::makeFrameBuffer(out, outTex, 8, 8, cq::gpu::RGBA8, false, false));
  for (int channel : {1, 2}) {
    pass.fillFrameBuffer(fb, 32, 32, 0, channel == 1, channel == 2, 1, 0);
    ASSERT_TRUE(cq::gpu::blit(tex, 32, 32, 0, 0, 32, 32, out, 0, 0, 8, 8, true, false));
    std::vector<uint8_t> px(8 * 8 * 4);
    ASSERT_TRUE(cq::gpu::readTexturePixels(outTex, 0, 0, 8, 8, cq::gpu::ReadRGBA8, px.data(), 32));
    EXPECT_EQ(px[(4 * 8 + 4) * 4 + channel], 255) << "channel " << channel;
    EXPECT_EQ(px[(4 * 8 + 4) * 4 + 3 - channel], 0) << "channel " << channel;
  }
  cq::gpu::releaseFrameBuffer(fb, tex);
  cq::gpu::releaseFrameBuffer(out, outTex);
}

TEST_F(GpuViewer, PublishingIsDoubleBuffered) {
  cq::gpu::ViewerPass pass(vg);
  int sdr = pass.acquireTarget(4, 2, false, false);
  int hdr = pass.acquireTarget(4, 2, true, false);
  ASSERT_EQ(sdr, 0);
  ASSERT_EQ(hdr, 1);
  pass.fillTarget(sdr, 1, 0.5f, 0, 1, 0);
  EXPECT_FALSE(pass.publishHdr(0, sdr, 3));
  EXPECT_FALSE(pass.publishSdr(0, hdr));

  ASSERT_TRUE(pass.publishHdr(0, hdr, 3));
  EXPECT_EQ(pass.layers[0].current, 0);
  EXPECT_EQ(pass.layers[0].shown, 0);
  ASSERT_TRUE(pass.publishHdr(0, hdr, 3));
  EXPECT_EQ(pass.layers[0].current, 1);
  EXPECT_EQ(pass.layers[0].shown, 0);  // the consumer stays on the finished picture
  ASSERT_TRUE(pass.publishHdr(0, hdr, 4));
  EXPECT_EQ(pass.layers[0].current, 0);
  EXPECT_EQ(pass.layers[0].shown, 0);  // a new tag is shown at once
  int32_t w = 0, h = 0, tag = 0;
  bool half = false;
  EXPECT_NE(pass.layerSurface(0, &w, &h, &half, &tag), nullptr);
  EXPECT_EQ(tag, 4);
  EXPECT_TRUE(half);
  int64_t published = 0;
  int32_t fb = 0;
  ASSERT_TRUE(pass.layerInfo(0, &fb, &w, &h, &half, &tag, &published));
  EXPECT_EQ(published, 3);
  EXPECT_NE(fb, 0);
  EXPECT_EQ(pass.layerSurface(1, nullptr, nullptr, nullptr, nullptr), nullptr);

  // The 8-bit picture in the video window's layer, read back as 16-bit values.
  ASSERT_TRUE(pass.publishSdr(1, sdr));
  std::vector<uint16_t> px;
  ASSERT_TRUE(pass.readLayer16(1, px, &w, &h, &half, &tag));
  EXPECT_EQ(tag, -2);
  EXPECT_FALSE(half);
  EXPECT_EQ(px[0], 65535);
  EXPECT_EQ(px[1], 128 * 257);
  EXPECT_EQ(px[2], 0);
  double mean = 0, peak = 0;
  ASSERT_TRUE(pass.layerLevels(1, &mean, &peak, &w, &h));
  EXPECT_NEAR(mean, (1.0 + 128 / 255.0) / 3, 1e-6);
  EXPECT_DOUBLE_EQ(peak, 1.0);
  EXPECT_EQ(pass.memoryBytes(), 4 * 2 * 4 + 4 * 2 * 8 + 2 * (4 * 2 * 8) + 4 * 2 * 4);
  pass.releaseLayer(0);
  EXPECT_EQ(pass.layers[0].current, -1);
  EXPECT_EQ(pass.layers[0].published, 3);
}

TEST_F(GpuViewer, AFailedProgramSwitchesThePassOff) {
  auto& programs = cq::gpu::registry().programs;
  auto saved = programs.find("cq_viewer");
  bool had = saved != programs.end();
  uint16_t keep = had ? saved->second : 0;
  programs["cq_viewer"] = cq::gpu::kInvalidHandle;  // as when it failed to build
  {
    cq::gpu::ViewerPass pass(vg);
    EXPECT_EQ(pass.acquireTarget(4, 4, false, false), -1);
    EXPECT_TRUE(pass.disabled);
    EXPECT_EQ(pass.acquireTarget(4, 4, false, false), -1);
    bool logged = false;
    for (const std::string& l : gpuLines())
      logged |= l.rfind("viewer pass: its program cannot be made (bgfx: ", 0) == 0 &&
                l.find("): the viewer draws with nanovg") != std::string::npos;
    EXPECT_TRUE(logged);
  }
  if (had)
    programs["cq_viewer"] = keep;
  else
    programs.erase("cq_viewer");
  cq::gpu::ViewerPass pass(vg);
  EXPECT_EQ(pass.acquireTarget(16385, 4, false, false), -1);  // refused, but the pass stays on
  EXPECT_FALSE(pass.disabled);
  EXPECT_EQ(pass.acquireTarget(4, 4, false, false), 0);
}

}  // namespace gputest
