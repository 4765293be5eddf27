// The grade record and its uniforms, and the grading pass drawn headless:
// patches come back as a CPU reference of the steps predicts.
#include "cq/color/grade.h"
#include "cq/gpu/gpu.h"
#include "tests/cq/color/gpu_env.h"

#include <gtest/gtest.h>

#include <cmath>

namespace colortest {

namespace {

using cq::color::Mat3;
using dravkit::ui::ColorGrade;

double srgbDecode(double v) { return cq::color::decode(cq::color::SRGB, v); }
double srgbEncode(double v) { return cq::color::encode(cq::color::SRGB, v); }

// OKLab chroma of linear sRGB.
double chroma(const double* rgb) {
  Mat3 lms = cq::color::multiply(
      Mat3{0.8189330101, 0.3618667424, -0.1288597137, 0.0329845436, 0.9293118715, 0.0361456387, 0.0482003018,
           0.2643662691, 0.633851707},
      cq::color::toXyzD65(1));
  double l[3];
  for (int i = 0; i < 3; ++i) l[i] = std::cbrt(lms[i * 3] * rgb[0] + lms[i * 3 + 1] * rgb[1] + lms[i * 3 + 2] * rgb[2]);
  double a = 1.9779984951 * l[0] - 2.4285922050 * l[1] + 0.4505937099 * l[2];
  double b = 0.0259040371 * l[0] + 0.7827717662 * l[1] - 0.8086757660 * l[2];
  return std::hypot(a, b);
}

// Patches (straight alpha) through the grading pass; the result as floats.
std::vector<float> grade(const std::vector<float>& patches, const ColorGrade& g, int slot = 0) {
  static cq::color::GradePass pass;
  int w = int(patches.size() / 4);
  int src = patchImage(patches);
  int out = pass.render(vg(), src, w, 1, 4096, 4096, g, slot);
  EXPECT_NE(out, 0) << pass.error();
  return out ? readImage(out, w, 1) : std::vector<float>{};
}

}  // namespace

TEST(ColorGrade, ClampsAndNeutralFlags) {
  ColorGrade g;
  g.saturation = 3;
  g.exposure = -4;
  g.density.limit = 5;
  g.gammaRgb[1] = NAN;
  ColorGrade c = g.clamped();
  EXPECT_EQ(c.saturation, 2);
  EXPECT_EQ(c.exposure, -3);
  EXPECT_EQ(c.density.limit, 2);
  EXPECT_EQ(c.gammaRgb[1], 1);
  g.density.limit = -1;
  EXPECT_EQ(g.clamped().density.limit, 0);
  EXPECT_TRUE(ColorGrade{}.isNeutral());
  auto u = cq::color::gradeUniformValues(ColorGrade{}, 0, 0);
  for (float f : u.flags) EXPECT_EQ(f, 0);
  EXPECT_EQ(u.power[0], 1);
  EXPECT_EQ(u.gain[2], 1);
  ColorGrade d;
  d.density.red = 0.5;
  d.density.mix = 0;
  EXPECT_TRUE(d.isNeutral());  // mix 0 turns density off
  EXPECT_EQ(cq::color::gradeUniformValues(d, 0, 0).flags[2], 0);
  d.density.mix = 0.5;
  u = cq::color::gradeUniformValues(d, 0, 0);
  EXPECT_EQ(u.flags[2], 1);
  EXPECT_EQ(u.params[2], 1);
  ColorGrade w;
  w.gamma = 2;
  u = cq::color::gradeUniformValues(w, 0, 0);
  EXPECT_EQ(u.flags[1], 1);
  EXPECT_EQ(u.flags[3], 1);
  EXPECT_FLOAT_EQ(u.power[0], 0.5f);
}

TEST(ColorGrade, WhiteBalanceKeepsGreyLuminance) {
  ColorGrade g;
  g.temperature = 100;
  auto gains = cq::color::whiteBalanceGains(g, {0.2126, 0.7152, 0.0722});
  double s = 0.2126 * 1.25 + 0.7152 + 0.0722 * 0.75;
  EXPECT_NEAR(gains[0], 1.25 / s, 1e-12);
  EXPECT_NEAR(gains[1], 1 / s, 1e-12);
  EXPECT_NEAR(gains[2], 0.75 / s, 1e-12);
  EXPECT_NEAR(0.2126 * gains[0] + 0.7152 * gains[1] + 0.0722 * gains[2], 1, 1e-12);
  g.temperature = 0;
  g.tint = 500;  // clamped to 100
  gains = cq::color::whiteBalanceGains(g, {0.2126, 0.7152, 0.0722});
  EXPECT_NEAR(gains[1] / gains[0], 0.8, 1e-12);
}

TEST(ColorGrade, DensityMatrixMixesTowardsIdentity) {
  dravkit::ui::ColorDensity d;
  d.global = 1;
  d.mix = 1;
  Mat3 full = cq::color::densityMatrix(d);
  EXPECT_NEAR(full[0], 1.3, 1e-12);
  d.mix = 0.5;
  Mat3 half = cq::color::densityMatrix(d);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(half[i], 0.5 * full[i] + 0.5 * cq::color::identity()[i], 1e-12);
  d.mix = 0;
  EXPECT_EQ(cq::color::densityMatrix(d), cq::color::identity());
}

TEST(GradePass, NeutralGradeGivesThePictureBack) {
  std::vector<float> patches = {0, 0, 0, 1, 1, 1, 1, 1, 0.2f, 0.5f, 0.8f, 1, 0.35f, 0.05f, 0.15f, 0.5f};  // premultiplied
  auto out = grade(patches, ColorGrade{});
  ASSERT_EQ(out.size(), patches.size());
  for (size_t i = 0; i < patches.size(); ++i) {
    EXPECT_NEAR(out[i], patches[i], 1.0 / 255 + 1e-6) << i;
  }
}

TEST(GradePass, ExposureBalanceDensityAndWheels) {
  std::vector<float> patches = {0.2f, 0.5f, 0.8f, 1, 0.6f, 0.4f, 0.3f, 1};
  ColorGrade g;
  g.exposure = 0.5;
  g.temperature = 40;
  g.contrast = 20;
  g.lift = 0.05;
  g.gainRgb[2] = 0.9;
  g.gamma = 1.2;
  g.density.global = 0.6;
  g.density.limit = 2;
  g.density.mix = 0.5;
  auto out = grade(patches, g);
  ASSERT_EQ(out.size(), patches.size());
  auto gains = cq::color::whiteBalanceGains(g, {0.2126, 0.7152, 0.0722});
  Mat3 dm = cq::color::densityMatrix(g.density);  // sRGB working: limit-space matrices are identities
  for (int p = 0; p < 2; ++p) {
    double lin[3], q[3];
    for (int c = 0; c < 3; ++c) lin[c] = srgbDecode(patches[p * 4 + c]) * std::exp2(0.5) * gains[c];
    for (int c = 0; c < 3; ++c) q[c] = dm[c * 3] * lin[0] + dm[c * 3 + 1] * lin[1] + dm[c * 3 + 2] * lin[2];
    for (int c = 0; c < 3; ++c) {
      double v = srgbEncode(std::clamp(q[c], 0.0, 1.0));
      v = (v - 0.5) * 1.2 + 0.5;
      double gain = c == 2 ? 0.9 : 1.0;
      v = 0.05 * (1 - v) + gain * v;
      v = std::copysign(std::pow(std::abs(v), 1 / 1.2), v);
      EXPECT_NEAR(out[p * 4 + c], std::clamp(v, 0.0, 1.0), 1.0 / 255 + 1e-3) << p << "," << c;
    }
  }
}

TEST(GradePass, VibranceSparesSkinAndSaturationEasesIntoGamut) {
  // A skin tone (OKLab hue near 58 degrees) and a blue of similar chroma.
  std::vector<float> patches = {0.80f, 0.58f, 0.47f, 1, 0.45f, 0.55f, 0.80f, 1, 0.9f, 0.2f, 0.2f, 1};
  ColorGrade g;
  g.vibrance = 0.8;
  auto out = grade(patches, g);
  ASSERT_EQ(out.size(), patches.size());
  auto gainOf = [&](int p) {
    double before[3], after[3];
    for (int c = 0; c < 3; ++c) {
      before[c] = srgbDecode(patches[p * 4 + c]);
      after[c] = srgbDecode(out[p * 4 + c]);
    }
    return chroma(after) / chroma(before);
  };
  double skin = gainOf(0), blue = gainOf(1);
  EXPECT_GT(skin, 1.0);
  EXPECT_GT(blue - 1, 1.5 * (skin - 1));
  // Saturation 2 on a strong red: the chroma grows but stays inside sRGB, so
  // no channel is pinned at 0 and the hue's green/blue order holds.
  ColorGrade s;
  s.saturation = 2;
  std::vector<float> red = {0.9f, 0.3f, 0.25f, 1};
  auto r = grade(red, s);
  ASSERT_EQ(r.size(), 4u);
  double before[3] = {srgbDecode(0.9), srgbDecode(0.3), srgbDecode(0.25)};
  double after[3] = {srgbDecode(r[0]), srgbDecode(r[1]), srgbDecode(r[2])};
  EXPECT_GT(chroma(after), chroma(before) * 1.05);
  EXPECT_GT(r[1], 0.5f / 255);
  EXPECT_GT(r[2], 0.5f / 255);
  EXPECT_GT(r[1], r[2]);
  // A naive doubling would clip green and blue to 0.
  double y = 0.2126 * before[0] + 0.7152 * before[1] + 0.0722 * before[2];
  EXPECT_LT(y + 2 * (before[2] - y), 0.0);
}

namespace {
struct GeneralGrade : cq::color::GradePass {
  GeneralGrade() { specialise_ = false; }
};
}  // namespace

TEST(GradePass, TheGeneralProgramTakesTheSameSteps) {
  // Each grade's own program (its unused stages compiled away) against the
  // one that reads every stage's switch from its uniforms.
  std::vector<float> patches = {0.2f, 0.5f, 0.8f, 1, 0.9f, 0.2f, 0.2f, 1, 0.35f, 0.05f, 0.15f, 0.5f, 0, 0, 0, 1};
  ColorGrade all;
  all.saturation = 1.4;
  all.vibrance = 0.3;
  all.gamma = 1.2;
  all.lift = 0.05;
  all.density.global = 0.6;
  all.density.mix = 0.5;
  ColorGrade exposure;
  exposure.exposure = 0.5;
  ColorGrade wheels;
  wheels.gainRgb[0] = 1.1;
  for (const ColorGrade& g : {all, exposure, wheels, ColorGrade{}}) {
    GeneralGrade general;
    cq::color::GradePass own;
    const int src = patchImage(patches);
    const int a = general.render(vg(), src, 4, 1, 4096, 4096, g, 0);
    const int b = own.render(vg(), src, 4, 1, 4096, 4096, g, 0);
    ASSERT_NE(a, 0) << general.error();
    ASSERT_NE(b, 0) << own.error();
    const std::vector<float> x = readImage(a, 4, 1), y = readImage(b, 4, 1);
    ASSERT_EQ(x.size(), y.size());
    for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], y[i], 1e-4) << i;
    general.release(vg());
    own.release(vg());
  }
}

TEST(GradePass, RefusalsAndBytes) {
  cq::color::GradePass pass;
  int src = patchImage({0, 0, 0, 1});
  EXPECT_EQ(pass.render(vg(), src, 1, 1, 1, 1, ColorGrade{}, 2), 0);
  EXPECT_EQ(pass.render(vg(), src, 0, 1, 1, 1, ColorGrade{}, 0), 0);
  EXPECT_EQ(pass.render(nullptr, src, 1, 1, 1, 1, ColorGrade{}, 0), 0);
  EXPECT_EQ(pass.render(vg(), 0, 1, 1, 1, 1, ColorGrade{}, 0), 0);
  EXPECT_NE(pass.render(vg(), src, 1, 1, 0, 0, ColorGrade{}, 1), 0);  // largest 0 counts as 1
  EXPECT_EQ(pass.gpuBytes(), 4 * 4 / 3);
  pass.release(vg());
  EXPECT_EQ(pass.gpuBytes(), 0);
}

}  // namespace colortest
