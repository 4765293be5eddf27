// The effect pass runner drawn headless, its results read back: small test
// programs make each pass's bindings visible in the output's channels.
#include "cq/gpu/fx_runner.h"

#include "compat/bgfx/bgfx.h"
#include "compat/nanovg/nanovg.h"
#include "cq/color/fx_programs.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "tests/cq/color/gpu_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace colortest {

namespace {

using quor::FxPass;

// Adds u_fx[0].x to the input's red and writes the source's red into the
// channel u_fx[0].y.
const char kChannel[] = R"(#version 330 core
uniform sampler2D s_input;
uniform sampler2D s_source;
uniform vec4 u_fx[4];
in vec2 v_texcoord0;
out vec4 fragColor;
void main() {
  vec4 c = texture(s_input, v_texcoord0);
  c.r += u_fx[0].x;
  c[int(u_fx[0].y)] = texture(s_source, v_texcoord0).r;
  fragColor = c;
}
)";

// The mesh's own program: the pass's first four parameters as its colour.
const char kMeshFragment[] = R"(#version 330 core
uniform vec4 u_fx[4];
out vec4 fragColor;
void main() { fragColor = u_fx[0]; }
)";

struct Programs {
  Programs() { cq::color::addFxProgram("t_channel", kChannel); }
};

FxPass channelPass(float add, int channel, bool newSource = false) {
  FxPass p{"t_channel"};
  p.fx[0] = add;
  p.fx[1] = float(channel);
  p.newSource = newSource ? 1 : 0;
  return p;
}

// Four vertices of the full target and the quad's six indices twice: every
// pixel is drawn two times in one submit.
class DoubleQuad : public quor::FxMesh {
 public:
  DoubleQuad() {
    layout_.begin()
        .add(bgfx::Attrib::Position, 2, bgfx::AttribType::Float)
        .add(bgfx::Attrib::TexCoord0, 2, bgfx::AttribType::Float)
        .end();
    const char* vs = cq::gpu::quadVertexSource();
    program_ = cq::gpu::program("t_fx_mesh", vs, uint32_t(std::strlen(vs) + 1), vs, uint32_t(std::strlen(vs) + 1),
                                kMeshFragment, sizeof kMeshFragment, kMeshFragment, sizeof kMeshFragment);
  }
  uint16_t program() const override { return program_; }
  bool setBuffers() const override {
    if (bgfx::getAvailTransientVertexBuffer(4, layout_) < 4 || bgfx::getAvailTransientIndexBuffer(12) < 12)
      return false;
    bgfx::TransientVertexBuffer vb;
    bgfx::TransientIndexBuffer ib;
    bgfx::allocTransientVertexBuffer(&vb, 4, layout_);
    bgfx::allocTransientIndexBuffer(&ib, 12);
    const float v[16] = {-1, 1, 0, 0, 1, 1, 1, 0, 1, -1, 1, 1, -1, -1, 0, 1};
    const uint16_t idx[12] = {0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3};
    std::memcpy(vb.data, v, sizeof v);
    std::memcpy(ib.data, idx, sizeof idx);
    bgfx::setVertexBuffer(0, &vb);
    bgfx::setIndexBuffer(&ib);
    return true;
  }

 private:
  bgfx::VertexLayout layout_;
  uint16_t program_ = cq::gpu::kInvalidHandle;
};

class FxRunnerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { static Programs programs; }
  void TearDown() override {
    cq::gpu::releaseFxSlots(vg());
    for (int image : images_) nvgDeleteImage(vg(), image);
  }
  // A 2 x 1 picture of one colour; its texture.
  int32_t input(float r, float g, float b, float a) {
    images_.push_back(patchImage({r, g, b, a, r, g, b, a}));
    return cq::gpu::imageTexture(vg(), images_.back());
  }
  std::vector<float> apply(int32_t texture, const std::vector<FxPass>& passes, std::string& error, int slot = 7) {
    int image = cq::gpu::applyFx(vg(), slot, texture, 2, 1, passes, 0.0, error);
    if (!image) return {};
    return readImage(image, 2, 1);
  }
  std::vector<int> images_;
};

void expectPixels(const std::vector<float>& got, const std::vector<float>& pixel) {
  ASSERT_EQ(got.size(), 8u);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], pixel[i % 4], 2e-3) << "value " << i;
}

TEST_F(FxRunnerTest, AnEmptyListCopiesItsInput) {
  std::string error;
  expectPixels(apply(input(0.25f, 0.5f, 0.75f, 1), {}, error), {0.25f, 0.5f, 0.75f, 1});
  EXPECT_EQ(error, "");
  EXPECT_NE(cq::gpu::fxStatsLine().find("effect stack(s)"), std::string::npos);
}

TEST_F(FxRunnerTest, ANewSourceFlagMakesThatPassesInputTheSourceFromThereOn) {
  // Pass 1 sees the picture as its source (green), pass 2 its own input
  // (blue), pass 3 still pass 2's input (alpha).
  std::string error;
  const int32_t t = input(0.125f, 0, 0, 1);
  expectPixels(apply(t, {channelPass(0.25f, 1), channelPass(0.25f, 2, true), channelPass(0, 3)}, error),
               {0.625f, 0.125f, 0.375f, 0.375f});
  EXPECT_EQ(error, "");
}

TEST_F(FxRunnerTest, MeshPassesBlendPremultipliedOverAClearedTarget) {
  auto mesh = std::make_shared<DoubleQuad>();
  ASSERT_NE(mesh->program(), cq::gpu::kInvalidHandle);
  FxPass p{"ignored: the mesh's program draws"};
  p.mesh = mesh;
  p.fx[0] = 0.25f;
  p.fx[3] = 0.5f;
  std::string error;
  const int32_t t = input(1, 1, 1, 1);
  // The two targets of the slot hold white first: a target not cleared
  // would show through.
  apply(t, {}, error);
  apply(t, {}, error);
  // Twice over transparent black: 0.25 + 0.25 × (1 − 0.5) and 0.5 + 0.5 × 0.5.
  expectPixels(apply(t, {p}, error), {0.375f, 0, 0, 0.75f});
  EXPECT_EQ(error, "");
}

TEST_F(FxRunnerTest, TwoCallsOnOneSlotAlternateAndKeepTheEarlierResult) {
  std::string error;
  const int32_t t = input(0, 0, 0, 1);
  const int first = cq::gpu::applyFx(vg(), 3, t, 2, 1, {channelPass(0.25f, 3)}, 0, error);
  const int second = cq::gpu::applyFx(vg(), 3, t, 2, 1, {channelPass(0.5f, 3)}, 0, error);
  const int third = cq::gpu::applyFx(vg(), 3, t, 2, 1, {}, 0, error);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_EQ(first, third);
  expectPixels(readImage(second, 2, 1), {0.5f, 0, 0, 0});
}

TEST_F(FxRunnerTest, FailuresDrawNothingAndSayWhy) {
  auto lut = [](int32_t w, int32_t h, size_t count, uint64_t hash) {
    auto l = std::make_shared<quor::FxLut>();
    l->width = w;
    l->height = h;
    l->texels.assign(count, 0);
    l->hash = hash;
    return l;
  };
  struct Lost : quor::FxMatteSource {
    std::shared_ptr<const quor::FxMatte> matte() const override { return nullptr; }
  };
  auto matte = [](int32_t w, int32_t h, size_t bytes, uint64_t key, bool lost) {
    auto m = std::make_shared<quor::FxMatte>();
    m->width = w;
    m->height = h;
    m->bytes.assign(bytes, 255);
    m->key = key;
    if (lost) m->source = std::make_shared<Lost>();
    return m;
  };
  // A mesh the frame has no room for.
  struct Full : DoubleQuad {
    bool setBuffers() const override { return false; }
  };
  struct Case {
    FxPass pass;
    const char* error;
  };
  FxPass sparkle{"sparkle"}, wide{"copy"}, short_{"copy"}, badMatte{"copy"}, lostMatte{"copy"}, full{"copy"};
  full.mesh = std::make_shared<Full>();
  wide.lut = lut(4097, 1, 4097 * 4, 0xa1);
  short_.lut = lut(2, 1, 7, 0xa2);
  badMatte.matte = matte(2, 2, 3, 0xb1, false);
  lostMatte.matte = matte(2, 2, 0, 0xb2, true);
  const Case cases[] = {
      {sparkle, "no effect program \"sparkle\" in this build (core/shaders/fx_sparkle.sc)"},
      {wide, "a pass's table of 4097x1 with 16388 numbers"},
      {short_, "a pass's table of 2x1 with 7 numbers"},
      {badMatte, "a pass's matte of 2x2 with 3 bytes"},
      {lostMatte, "a pass's matte is no longer in the cache"},
      {full, "bgfx's frame has no room for a pass"},
  };
  const int32_t t = input(0, 0, 0, 1);
  for (const Case& c : cases) {
    std::string error;
    const int kept = cq::gpu::applyFx(vg(), 5, t, 2, 1, {channelPass(0.25f, 3)}, 0, error);
    ASSERT_TRUE(kept);
    cq::gpu::applyFx(vg(), 5, t, 2, 1, {channelPass(0.5f, 3)}, 0, error);
    // The failing run would draw into the first result's target.
    EXPECT_EQ(cq::gpu::applyFx(vg(), 5, t, 2, 1, {channelPass(0.75f, 3), c.pass}, 0, error), 0);
    EXPECT_EQ(error, c.error);
    expectPixels(readImage(kept, 2, 1), {0.25f, 0, 0, 0});
  }
}

TEST_F(FxRunnerTest, TablesAndMattesStayCachedUpToEight) {
  std::vector<FxPass> passes;
  for (int i = 0; i < 10; ++i) {
    auto l = std::make_shared<quor::FxLut>();
    l->width = 1;
    l->height = 1;
    l->texels.assign(4, toHalf(float(i)));
    l->hash = 0x5000 + uint64_t(i);
    auto m = std::make_shared<quor::FxMatte>();
    m->width = m->height = 1;
    m->bytes = {uint8_t(i)};
    m->key = 0x6000 + uint64_t(i);
    FxPass p{"copy"};
    p.lut = l;
    p.matte = m;
    passes.push_back(p);
  }
  std::string error;
  expectPixels(apply(input(0.5f, 0.5f, 0.5f, 1), passes, error), {0.5f, 0.5f, 0.5f, 1});
  EXPECT_EQ(cq::gpu::fxCacheSizes().tables, 8u);
  EXPECT_EQ(cq::gpu::fxCacheSizes().mattes, 8u);
  // A matte found in the cache needs neither its bytes nor its source again.
  struct Lost : quor::FxMatteSource {
    std::shared_ptr<const quor::FxMatte> matte() const override { return nullptr; }
  };
  auto cached = std::make_shared<quor::FxMatte>();
  cached->key = 0x6009;
  cached->source = std::make_shared<Lost>();
  FxPass p{"copy"};
  p.matte = cached;
  apply(input(0.5f, 0.5f, 0.5f, 1), {p}, error);
  EXPECT_EQ(error, "");
}

TEST_F(FxRunnerTest, RunFxDrawsBetweenTwoHalfFloatSurfacesOnly) {
  IOSurfaceRef in = cq::gpu::newSurface(2, 1, cq::gpu::kFormatRGhA);
  IOSurfaceRef out = cq::gpu::newSurface(2, 1, cq::gpu::kFormatRGhA);
  IOSurfaceRef small = cq::gpu::newSurface(1, 1, cq::gpu::kFormatRGhA);
  ASSERT_EQ(IOSurfaceLock(in, 0, nullptr), 0);
  auto* px = static_cast<uint16_t*>(IOSurfaceGetBaseAddress(in));
  for (int i = 0; i < 2; ++i) {
    px[i * 4 + 0] = toHalf(0.5f);
    px[i * 4 + 1] = toHalf(0.25f);
    px[i * 4 + 2] = 0;
    px[i * 4 + 3] = toHalf(1);
  }
  IOSurfaceUnlock(in, 0, nullptr);

  const struct {
    IOSurfaceRef input, output;
    const char* error;
  } refusals[] = {
      {in, in, "runFx: two IOSurfaces, not the same one"},
      {in, nullptr, "runFx: two IOSurfaces, not the same one"},
      {in, small, "runFx: the pictures' sizes differ"},
  };
  for (const auto& r : refusals) {
    std::string error;
    EXPECT_FALSE(cq::gpu::runFx(r.input, r.output, {}, 0, error));
    EXPECT_EQ(error, r.error);
  }
  // A value above 1 survives: the passes run in half floats.
  std::string error;
  ASSERT_TRUE(cq::gpu::runFx(in, out, {channelPass(1.0f, 2)}, 0, error)) << error;
  ASSERT_EQ(IOSurfaceLock(out, kIOSurfaceLockReadOnly, nullptr), 0);
  const auto* result = static_cast<const uint16_t*>(IOSurfaceGetBaseAddress(out));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(halfToDouble(result[i * 4 + 0]), 1.5);
    EXPECT_EQ(halfToDouble(result[i * 4 + 1]), 0.25);
    EXPECT_EQ(halfToDouble(result[i * 4 + 2]), 0.5);
    EXPECT_EQ(halfToDouble(result[i * 4 + 3]), 1.0);
  }
  IOSurfaceUnlock(out, kIOSurfaceLockReadOnly, nullptr);
  for (IOSurfaceRef s : {in, out, small}) IOSurfaceRelease(s);
}

}  // namespace

}  // namespace colortest
