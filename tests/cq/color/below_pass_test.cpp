// The picture below a Motion Graphics clip, drawn headless from small
// composites and read back from its half-float surface.
#include "cq/color/below_pass.h"

#include "compat/nanovg/nanovg.h"
#include "cq/color/color_pass.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "dravkit/log.h"
#include "tests/cq/color/gpu_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace colortest {

namespace {

using namespace cq::color;

constexpr Space kRec709 = 0, kSrgb = 1;

std::mutex linesMutex;
std::vector<std::string> motionLines;

class BelowPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dravkit::setLogListener([](const char* tag, const std::string& text, bool) {
      std::lock_guard<std::mutex> lock(linesMutex);
      if (std::string(tag) == "motion") motionLines.push_back(text);
    });
    scene_.vg = vg();
    scene_.allowsPictureBelow = true;
    scene_.colorPass = &colorPass_;
    clip_.name = "Lower third";
    clip_.logKey = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    clip_.belowLayers = 2;
  }
  void TearDown() override {
    dravkit::setLogListener(nullptr);
    belowPass().release(vg(), 0);
    for (int32_t& t : textures_) cq::gpu::releaseTexture(t);
    for (int image : images_) nvgDeleteImage(vg(), image);
  }
  // A composite of half floats, w x 1, every pixel the same.
  BelowComposite composite(int32_t w, std::array<float, 4> rgba) {
    std::vector<uint16_t> px;
    for (int32_t x = 0; x < w; ++x)
      for (float v : rgba) px.push_back(toHalf(v));
    textures_.push_back(cq::gpu::createTexture(w, 1, cq::gpu::RGBA16F, px.data(), w * 8, false));
    return {textures_.back(), w, 1};
  }
  static std::vector<double> read(const BelowPicture& p) {
    std::vector<double> out;
    if (IOSurfaceLock(p.surface, kIOSurfaceLockReadOnly, nullptr) != 0) return out;
    const auto* px = static_cast<const uint16_t*>(IOSurfaceGetBaseAddress(p.surface));
    for (int32_t i = 0; i < 4; ++i) out.push_back(halfToDouble(px[i]));
    IOSurfaceUnlock(p.surface, kIOSurfaceLockReadOnly, nullptr);
    return out;
  }
  static std::string lastLine() {
    std::lock_guard<std::mutex> lock(linesMutex);
    return motionLines.empty() ? "" : motionLines.back();
  }

  ColorPass colorPass_;
  BelowScene scene_;
  BelowClip clip_;
  std::vector<int32_t> textures_;
  std::vector<int> images_;
};

TEST_F(BelowPassTest, NothingForAClipWithoutSuchLayersOrACompositorThatSaysNo) {
  scene_.working = composite(2, {0.5f, 0.5f, 0.5f, 1});
  const std::string stats = belowPass().statsLine();
  for (bool allowed : {true, false}) {
    scene_.allowsPictureBelow = allowed;
    clip_.belowLayers = allowed ? 0 : 1;
    BelowPicture out;
    EXPECT_FALSE(belowPass().draw(scene_, clip_, 0, out));
    EXPECT_EQ(out.surface, nullptr);
  }
  EXPECT_EQ(belowPass().statsLine(), stats);
}

TEST_F(BelowPassTest, BeforeAnyCompositeTheViewersPictureIsTaken) {
  images_.push_back(patchImage({0.25f, 0.5f, 0.75f, 1, 0.25f, 0.5f, 0.75f, 1}));
  scene_.viewer[1] = {images_.back(), 2, 1, true};
  scene_.viewerCurrent = 1;
  scene_.keepAlpha = true;
  BelowPicture out;
  ASSERT_TRUE(belowPass().draw(scene_, clip_, 0, out));
  const std::vector<double> px = read(out);
  ASSERT_EQ(px.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(px[i], (std::array<double, 4>{0.25, 0.5, 0.75, 1})[i], 1e-3);
  EXPECT_NE(lastLine().find("of Lower third: the viewer's picture under it, 2x1"), std::string::npos) << lastLine();
}

TEST_F(BelowPassTest, APlainRec709TimelineKeepsItsCodes) {
  // Premultiplied composite codes: with its alpha kept they come back as
  // they were; over a black background they are made opaque.
  const struct {
    bool keepAlpha;
    std::array<double, 4> expected;
  } cases[] = {{true, {0.25, 0.125, 0.5, 0.5}}, {false, {0.25, 0.125, 0.5, 1}}};
  clip_.colour.input = clip_.colour.working = clip_.colour.output = kRec709;
  scene_.master = composite(2, {0.25f, 0.125f, 0.5f, 0.5f});
  scene_.masterInHand = true;
  scene_.displayCodes = true;  // plain colour: nothing to undo
  for (const auto& c : cases) {
    scene_.keepAlpha = c.keepAlpha;
    BelowPicture out;
    ASSERT_TRUE(belowPass().draw(scene_, clip_, 0, out));
    const std::vector<double> px = read(out);
    ASSERT_EQ(px.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(px[i], c.expected[i], 1e-3) << i;
    EXPECT_FALSE(out.pastOne);
  }
  EXPECT_NE(lastLine().find("the master's composite under it, 2x1, its codes as they are (within 0-1)"),
            std::string::npos)
      << lastLine();
}

// The viewer's display step for an HDR output, undone in double precision:
// sRGB codes, the soft clip above 0.8 reversed on the largest component,
// sRGB to the output, the output to the clip's gamut, its curve.
std::array<double, 3> undoDisplay(const PictureColour& pc, std::array<double, 3> code) {
  std::array<double, 3> d;
  for (int i = 0; i < 3; ++i) d[i] = decode(SRGB, code[i]);
  const double m = std::max({d[0], d[1], d[2]});
  if (m > 0.8) {
    const double unclipped = 0.8 - 0.2 * std::log(1 - 5 * (m - 0.8));
    for (double& v : d) v *= unclipped / m;
  }
  const Mat3 back = multiply(inverse(multiply(gamutMatrix(pc.working, pc.output), gamutMatrix(pc.input, pc.working))),
                             inverse(gamutMatrix(pc.output, kSrgb)));
  std::array<double, 3> out;
  for (int r = 0; r < 3; ++r)
    out[r] = encode(curveOf(pc.input),
                    (back[r * 3] * d[0] + back[r * 3 + 1] * d[1] + back[r * 3 + 2] * d[2]) / hdrScale(pc.input));
  return out;
}

TEST_F(BelowPassTest, APqTimelinesDisplayCodesComeBackPastOne) {
  Space pq = 0, wide = 0;
  ASSERT_TRUE(findSpace("pq", pq));
  ASSERT_TRUE(findSpace("rec2020", wide));
  clip_.colour.input = kSrgb;
  clip_.colour.working = wide;
  clip_.colour.output = pq;
  const std::array<float, 4> codes = {0.99f, 0.6f, 0.3f, 1};
  scene_.master = composite(2, codes);
  scene_.masterInHand = true;
  scene_.displayCodes = true;
  scene_.keepAlpha = true;
  BelowPicture out;
  ASSERT_TRUE(belowPass().draw(scene_, clip_, 0, out));
  EXPECT_TRUE(out.pastOne);
  std::array<double, 3> exact;
  for (int i = 0; i < 3; ++i) exact[i] = halfToDouble(toHalf(codes[i]));
  const std::array<double, 3> expected = undoDisplay(clip_.colour, exact);
  ASSERT_GT(expected[0], 1.0);
  const std::vector<double> px = read(out);
  ASSERT_EQ(px.size(), 4u);
  EXPECT_GT(px[0], 1.0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(px[i], expected[i], std::abs(expected[i]) * 0.005 + 1e-4) << i;
  EXPECT_NE(lastLine().find("its pq as the display shows it codes made the clip's sRGB ones (past 0-1 kept"),
            std::string::npos)
      << lastLine();
}

TEST_F(BelowPassTest, ASizeChangeRemakesTheSurfaceAndTheStampGrows) {
  BelowPicture first, second;
  scene_.working = composite(2, {0, 0, 0, 1});
  ASSERT_TRUE(belowPass().draw(scene_, clip_, 3, first));
  EXPECT_EQ(IOSurfaceGetWidth(first.surface), 2u);
  scene_.working = composite(3, {0, 0, 0, 1});
  ASSERT_TRUE(belowPass().draw(scene_, clip_, 3, second));
  EXPECT_EQ(IOSurfaceGetWidth(second.surface), 3u);
  EXPECT_EQ(second.stamp, first.stamp + 1);
  EXPECT_NE(belowPass().statsLine().find("2x1, 3x1"), std::string::npos) << belowPass().statsLine();
}

}  // namespace

}  // namespace colortest
