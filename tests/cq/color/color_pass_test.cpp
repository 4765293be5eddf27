// The colour-management pass drawn headless on patches, against a CPU
// reference of its steps built on the colour-space functions.
#include "cq/color/color_pass.h"
#include "cq/color/grade.h"
#include "cq/gpu/gpu.h"
#include "dravkit/log.h"
#include "dravkit/ui/lut.h"
#include "tests/cq/color/gpu_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace colortest {

namespace {

using namespace cq::color;
using dravkit::ui::ColorGrade;

std::array<double, 3> mul(const Mat3& m, const std::array<double, 3>& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// The pass's steps in double precision for grades without saturation or
// vibrance; straight colour in, straight colour out.
std::array<double, 3> reference(const PictureColour& pc, const ColorGrade& grade, bool display,
                                std::array<float, 3> code) {
  const ColorGrade g = grade.clamped();
  if (pc.lut) pc.lut->apply(code.data());
  std::array<double, 3> c;
  for (int i = 0; i < 3; ++i) c[i] = toLinear(pc, code[i]);
  Space gamut = pc.lutGamut >= 0 ? pc.lutGamut : pc.input;
  c = mul(gamutMatrix(gamut, pc.working), c);
  auto gains = whiteBalanceGains(g, lumaWeights(pc.working));
  const double ceiling = linearCeiling(pc.working);
  for (int i = 0; i < 3; ++i) c[i] = std::max(c[i], 0.0) * std::exp2(g.exposure) * gains[i];
  if (!g.density.isNeutral()) {
    Space limit = g.density.limit == 1 ? 9 : 0;
    auto p = mul(gamutMatrix(pc.working, limit), c);
    auto q = mul(densityMatrix(g.density), p);
    EXPECT_EQ(g.density.limit, 2) << "the reference leaves the limit out";
    c = mul(gamutMatrix(limit, pc.working), q);
  }
  for (double& v : c) v = std::clamp(v, 0.0, ceiling);
  const Curve wk = curveOf(pc.working);
  const double contrast = g.contrast / 100 + 1, mid = middleGreyCode(pc.working);
  if (contrast != 1)
    for (double& v : c) v = decode(wk, (encode(wk, v) - mid) * contrast + mid);
  c = mul(gamutMatrix(pc.working, pc.output), c);
  for (double& v : c) v = std::max(v, 0.0);
  const ToneCurve t = toneCurveFor(pc);
  double m = std::max({c[0], c[1], c[2]});
  if (t.peak > 0 && m > t.knee)
    for (double& v : c) v *= t.apply(m) / m;
  std::array<double, 3> out;
  for (int i = 0; i < 3; ++i) out[i] = fromLinear(pc.output, c[i]);
  if (!display) {
    for (double& v : out) v = std::clamp(v, 0.0, 1.0);
    return out;
  }
  if (hdrScale(pc.output) == 1) {
    std::array<double, 3> lin;
    for (int i = 0; i < 3; ++i) lin[i] = decode(displayCurve(pc.output), std::clamp(out[i], 0.0, 1.0));
    lin = mul(gamutMatrix(pc.output, 1), lin);
    for (int i = 0; i < 3; ++i) out[i] = std::clamp(encode(SRGB, std::clamp(lin[i], 0.0, 1.0)), 0.0, 1.0);
    return out;
  }
  auto d = mul(gamutMatrix(pc.output, 1), c);
  for (double& v : d) v = std::max(v, 0.0);
  double dm = std::max({d[0], d[1], d[2]});
  if (dm > 0.8)
    for (double& v : d) v *= (0.8 + 0.2 * (1 - std::exp(-5 * (dm - 0.8)))) / dm;
  for (int i = 0; i < 3; ++i) out[i] = std::clamp(encode(SRGB, std::min(d[i], 1.0)), 0.0, 1.0);
  return out;
}

// Opaque patches through the pass into an RGBA16F target; each result
// checked against the reference within `tol` (relative when `relative`).
std::vector<float> run(ColorPass& pass, const std::vector<std::array<float, 3>>& patches, const PictureColour& pc,
                       const ColorGrade& g, bool display, double tol, bool relative) {
  std::vector<float> rgba;
  for (auto& p : patches) rgba.insert(rgba.end(), {p[0], p[1], p[2], 1.0f});
  int w = int(patches.size());
  int out = pass.render(vg(), patchImage(rgba), w, 1, w, 1, pc, g, 0, display, true, false);
  EXPECT_NE(out, 0) << pass.error();
  if (!out) return {};
  auto px = readImage(out, w, 1);
  EXPECT_EQ(px.size(), size_t(w) * 4);
  if (px.size() != size_t(w) * 4) return px;
  for (int i = 0; i < w; ++i) {
    std::array<float, 3> code;
    for (int c = 0; c < 3; ++c) code[c] = std::lround(patches[i][c] * 65535) / 65535.0f;
    auto ref = reference(pc, g, display, code);
    for (int c = 0; c < 3; ++c) {
      double limit = relative ? std::max(tol * std::abs(ref[c]), 2e-4) : tol;
      EXPECT_NEAR(px[i * 4 + c], ref[c], limit) << "patch " << i << " channel " << c;
    }
    EXPECT_NEAR(px[i * 4 + 3], 1.0, 1e-3);
  }
  return px;
}

const std::vector<std::array<float, 3>> kPatches = {
    {0, 0, 0}, {1, 1, 1}, {0.18f, 0.18f, 0.18f}, {0.9f, 0.1f, 0.2f}, {0.3f, 0.6f, 0.75f}, {0.5f, 0.45f, 0.02f}};

std::shared_ptr<dravkit::ui::Lut> lookLut(const char* name, int n, float tilt) {
  auto lut = std::make_shared<dravkit::ui::Lut>();
  lut->name = name;
  lut->size3d = n;
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        float R = r / float(n - 1), G = g / float(n - 1), B = b / float(n - 1);
        lut->entries3d.insert(lut->entries3d.end(), {R * R * (1 - tilt) + tilt * G, std::sqrt(G), 0.5f * B + 0.25f * R});
      }
  return lut;
}

}  // namespace

TEST(ColorPass, Rec709NeutralComesBackUnchanged) {
  ColorPass pass;
  PictureColour pc;
  auto px = run(pass, kPatches, pc, ColorGrade{}, false, 1.0 / 1023, false);
  ASSERT_EQ(px.size(), kPatches.size() * 4);
  for (size_t i = 0; i < kPatches.size(); ++i)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[i * 4 + c], kPatches[i][c], 1.0 / 1023);
}

TEST(ColorPass, PqRollsOffWithAndWithoutTheDisplay) {
  ColorPass pass;
  PictureColour pc;
  pc.input = 7;    // scene-linear Rec.709 with values above reference white
  pc.working = 7;
  pc.output = 6;   // PQ
  pc.toneTarget = 1;
  std::vector<std::array<float, 3>> hdr = {{0.1f, 0.1f, 0.1f}, {0.9f, 0.5f, 0.2f}};
  ColorGrade bright;
  bright.exposure = 3;  // x8: up to 7.2, past the 1000-nit knee
  auto off = run(pass, hdr, pc, bright, false, 1e-3, true);
  ASSERT_EQ(off.size(), 8u);
  // The brightest channel is rolled off below 1000 nits.
  EXPECT_LT(off[4], fromLinear(6, 1000.0 / 203));
  EXPECT_GT(off[4], fromLinear(6, 1.0));
  run(pass, hdr, pc, bright, true, 1e-3, true);
}

TEST(ColorPass, Rec709OutputIsShownThroughGamma1961) {
  ColorPass pass;
  PictureColour pc;
  auto px = run(pass, kPatches, pc, ColorGrade{}, true, 1.0 / 1023, false);
  ASSERT_EQ(px.size(), kPatches.size() * 4);
  // Mid grey differs from the code value: the display curve is not gamma 2.4.
  EXPECT_GT(std::abs(px[2 * 4] - 0.18f), 0.01);
  pc.output = 1;  // sRGB output: the display conversion is the identity
  pc.working = 1;
  pc.input = 1;
  px = run(pass, kPatches, pc, ColorGrade{}, true, 1.0 / 1023, false);
  ASSERT_EQ(px.size(), kPatches.size() * 4);
  EXPECT_NEAR(px[2 * 4], 0.18f, 1.0 / 1023);
}

TEST(ColorPass, LutWithShaperGamutAndCache) {
  ColorPass pass;
  PictureColour pc;
  auto lut = lookLut("look", 33, 0.2f);
  lut->size1d = 4;
  lut->entries1d = {0, 0, 0, 0.3f, 0.35f, 0.3f, 0.7f, 0.6f, 0.65f, 1, 1, 1};
  lut->min1d[0] = -0.1f;
  lut->max1d[2] = 1.2f;
  pc.lut = lut;
  pc.lutGamut = 9;
  pc.input = 9;
  run(pass, kPatches, pc, ColorGrade{}, false, 1.0 / 1023, false);
  EXPECT_EQ(pass.gpuBytes(), int64_t(6) * 4 * 2 + 33 * 33 * 33 * 16 + 4 * 16);
  // A fifth LUT evicts the least recently used; the same name with other
  // content is another LUT.
  std::vector<float> grey = {0.5f, 0.5f, 0.5f, 1};
  int img = patchImage(grey);
  auto use = [&](std::shared_ptr<dravkit::ui::Lut> l) {
    pc.lut = l;
    EXPECT_NE(pass.render(vg(), img, 1, 1, 1, 1, pc, ColorGrade{}, 1, false, true, false), 0);
  };
  auto b = lookLut("look", 3, 0.5f), c = lookLut("c", 3, 0.1f), d = lookLut("d", 3, 0.3f), e = lookLut("e", 3, 0.4f);
  use(b);
  use(c);
  use(d);
  use(lut);  // the first is now the most recent
  use(e);    // evicts b
  std::vector<std::string> keys;
  for (int i = 0; i < 4; ++i) keys.push_back(pass.lutEntry(i).key);
  auto has = [&](const dravkit::ui::Lut& l) {
    return std::find(keys.begin(), keys.end(), l.name + "#" + l.contentKey()) != keys.end();
  };
  EXPECT_TRUE(has(*lut));
  EXPECT_FALSE(has(*b));
  EXPECT_TRUE(has(*c) && has(*d) && has(*e));
  // A table too large to upload is refused with its text.
  auto huge = std::make_shared<dravkit::ui::Lut>();
  huge->name = "huge";
  huge->size3d = 300;
  huge->entries3d.assign(size_t(300) * 300 * 300 * 3, 0.5f);
  pc.lut = huge;
  EXPECT_EQ(pass.render(vg(), img, 1, 1, 1, 1, pc, ColorGrade{}, 0, false, true, false), 0);
  EXPECT_EQ(pass.error(), "the input LUT's tables cannot be uploaded");
  pass.release(vg());
  EXPECT_EQ(pass.gpuBytes(), 0);
}

TEST(ColorPass, DensityAndGradeInTheWorkingSpace) {
  ColorPass pass;
  PictureColour pc;
  pc.input = 3;  // S-Log3 through a wide working space into Rec.709
  pc.working = 2;
  pc.output = 0;
  ColorGrade g;
  g.density.global = 0.8;
  g.density.red = -0.4;
  g.density.mix = 0.5;
  g.density.limit = 2;
  g.temperature = -30;
  g.contrast = 25;
  g.exposure = 0.5;
  std::vector<std::array<float, 3>> codes = {{0.41f, 0.41f, 0.41f}, {0.55f, 0.42f, 0.35f}, {0.3f, 0.45f, 0.6f}};
  run(pass, codes, pc, g, false, 1.0 / 1023, false);
}

TEST(ColorPass, VibranceAndGamutEasingRunInThePipeline) {
  // The grade block is shared with the grading pass (checked there); here it
  // must run inside this program too: a strong red under saturation 2 stays
  // inside the output gamut rather than clipping a channel to 0.
  ColorPass pass;
  PictureColour pc;
  pc.input = 1;
  pc.working = 7;
  pc.output = 1;
  ColorGrade g;
  g.saturation = 2;
  std::vector<float> rgba = {0.9f, 0.3f, 0.25f, 1, 0.80f, 0.58f, 0.47f, 1};
  int out = pass.render(vg(), patchImage(rgba), 2, 1, 2, 1, pc, g, 0, false, true, false);
  ASSERT_NE(out, 0);
  auto px = readImage(out, 2, 1);
  ASSERT_EQ(px.size(), 8u);
  EXPECT_GT(px[1], 0.01f);
  EXPECT_GT(px[2], 0.01f);
  EXPECT_GT(px[0] - px[2], 0.9f - 0.25f);  // more saturated than before
}

namespace {

std::mutex logMutex;
std::vector<std::string> colorLines;

struct General : ColorPass {
  General() { specialise_ = false; }
};

struct Broken16 : ColorPass {
  Broken16() { program16Name_ = "cq_color_pipeline16_broken"; }
};

}  // namespace

TEST(ColorPass, TheGeneralProgramTakesTheSameSteps) {
  // The program every setup falls back on, driven by its uniforms alone.
  General pass;
  PictureColour pc;
  run(pass, kPatches, pc, ColorGrade{}, true, 1.0 / 1023, false);
  pc.input = 7;
  pc.working = 7;
  pc.output = 6;
  pc.toneTarget = 1;
  ColorGrade bright;
  bright.exposure = 3;
  run(pass, {{0.1f, 0.1f, 0.1f}, {0.9f, 0.5f, 0.2f}}, pc, bright, true, 1e-3, true);
  PictureColour log;
  log.input = 3;
  log.working = 2;
  log.lut = lookLut("look", 17, 0.3f);
  log.lutGamut = 9;
  ColorGrade g;
  g.density.global = 0.5;
  g.density.mix = 0.5;
  g.density.limit = 2;
  g.contrast = -20;
  run(pass, kPatches, log, g, false, 1.0 / 1023, false);
}

TEST(ColorPass, SixteenBitCodesAreExact) {
  ColorPass pass;
  PictureColour pc;
  std::vector<float> rgba;
  for (int i = 0; i < 64; ++i) rgba.insert(rgba.end(), {i / 63.0f, (i * 7 % 64) / 63.0f, 0.37f + i / 400.0f, 1});
  int img = patchImage(rgba);
  int32_t fb16 = 0, tex16 = 0, fb32 = 0, tex32 = 0;
  ASSERT_TRUE(cq::gpu::makeFrameBuffer(fb16, tex16, 64, 1, cq::gpu::RGBA16, false, false));
  ASSERT_TRUE(cq::gpu::makeFrameBuffer(fb32, tex32, 64, 1, cq::gpu::RGBA32F, false, false));
  ASSERT_TRUE(pass.renderInto(vg(), fb16, img, 64, 1, pc, ColorGrade{}, false, true));
  ASSERT_TRUE(pass.renderInto(vg(), fb32, img, 64, 1, pc, ColorGrade{}, false, true));
  std::vector<uint16_t> codes(64 * 4);
  std::vector<float> values(64 * 4);
  ASSERT_TRUE(cq::gpu::readTexturePixels(tex16, 0, 0, 64, 1, cq::gpu::ReadRGBA16, codes.data(), 64 * 8));
  ASSERT_TRUE(cq::gpu::readTexturePixels(tex32, 0, 0, 64, 1, cq::gpu::ReadRGBA32F, values.data(), 64 * 16));
  for (int i = 0; i < 64 * 4; ++i) {
    double k = double(values[i]) * 65535;
    EXPECT_NEAR(k, std::round(k), 0.01) << i;  // already on a code (within float precision)
    EXPECT_EQ(codes[i], uint16_t(std::lround(k))) << i;
    if (i % 4 < 3) EXPECT_NEAR(values[i], rgba[i], 1.0 / 1023);  // neutral Rec.709
  }
  cq::gpu::releaseFrameBuffer(fb16, tex16);
  cq::gpu::releaseFrameBuffer(fb32, tex32);
}

TEST(ColorPass, RefusalsAndAFailing16BitProgramLoggedOnce) {
  dravkit::setLogListener([](const char* tag, const std::string& text, bool) {
    std::lock_guard<std::mutex> lock(logMutex);
    if (std::string(tag) == "color") colorLines.push_back(text);
  });
  // A program that cannot build is remembered under its name.
  const char bad[] = "#version 330 core\nthis does not compile\n";
  EXPECT_EQ(cq::gpu::program("cq_color_pipeline16_broken", bad, sizeof bad, bad, sizeof bad, bad, sizeof bad, bad,
                             sizeof bad),
            cq::gpu::kInvalidHandle);
  Broken16 pass;
  PictureColour pc;
  int img = patchImage({0.5f, 0.5f, 0.5f, 1});
  int32_t fb = 0, tex = 0;
  ASSERT_TRUE(cq::gpu::makeFrameBuffer(fb, tex, 1, 1, cq::gpu::RGBA16, false, false));
  EXPECT_FALSE(pass.renderInto(vg(), fb, img, 1, 1, pc, ColorGrade{}, false, true));
  EXPECT_FALSE(pass.renderInto(vg(), fb, img, 1, 1, pc, ColorGrade{}, false, true));
  // The 8-bit program is made on first use by renderInto alone.
  EXPECT_TRUE(pass.renderInto(vg(), fb, img, 1, 1, pc, ColorGrade{}, false, false));
  EXPECT_FALSE(pass.renderInto(vg(), 0, img, 1, 1, pc, ColorGrade{}, false, false));
  EXPECT_EQ(pass.render(vg(), img, 1, 1, 1, 1, pc, ColorGrade{}, 2, false, true, false), 0);
  EXPECT_NE(pass.render(vg(), img, 1, 1, 0, 0, pc, ColorGrade{}, 1, false, false, true), 0);
  cq::gpu::releaseFrameBuffer(fb, tex);
  dravkit::setLogListener(nullptr);
  int built = 0, timing = 0;
  for (const std::string& l : colorLines) {
    built += l == "the colour pass's 16-bit codes do not build here: the frame drawn as before";
    timing += l == "the colour pass: its GPU time is not measured on Linux (bgfx has no timer queries for a pass)";
  }
  EXPECT_EQ(built, 1);
  EXPECT_EQ(timing, 1);
  pass.release(vg());
}

}  // namespace colortest
