// Colour spaces, transfer curves, gamut matrices, tone curves, transform keys
// and the CPU conversion, checked against published values in double precision.
#include "cq/color/space.h"
#include "dravkit/ui/lut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace cq::color;

std::shared_ptr<dravkit::ui::Lut> identityLut(const char* name, int n) {
  auto lut = std::make_shared<dravkit::ui::Lut>();
  lut->name = name;
  lut->size3d = n;
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) lut->entries3d.insert(lut->entries3d.end(), {r / float(n - 1), g / float(n - 1), b / float(n - 1)});
  return lut;
}

TEST(ColorSpaces, TableLookupsAndUnknowns) {
  EXPECT_STREQ(spaceName(99), "Rec.709 (gamma 2.4)");
  EXPECT_STREQ(spaceKey(-1), "rec709");
  EXPECT_EQ(curveOf(1234), Gamma24);
  EXPECT_STREQ(spaceMaker(99), "");
  EXPECT_STREQ(spaceMaker(11), "ARRI");
  EXPECT_STREQ(spaceName(21), "Blackmagic Film Gen 5 / Wide Gamut Gen 5");
  EXPECT_EQ(curveOf(24), AppleLog);
  Space s = -1;
  EXPECT_FALSE(findSpace("REC709", s));
  EXPECT_FALSE(findSpace("rec709 ", s));
  EXPECT_FALSE(findSpace("", s));
  ASSERT_TRUE(findSpace("slog2-sgamut", s));
  EXPECT_EQ(s, 39);
  for (Space id = 0; id < kSpaceCount; ++id) {
    ASSERT_TRUE(findSpace(spaceKey(id), s));
    EXPECT_EQ(s, id);
  }
  EXPECT_EQ(displayCurve(1), SRGB);
  EXPECT_EQ(displayCurve(0), Display1961);
  EXPECT_EQ(linearCeiling(2), 100);
  EXPECT_EQ(linearCeiling(25), 1);
  EXPECT_EQ(linearCeiling(6), 1000000);
}

TEST(ColorSpaces, PublishedCodeValues) {
  EXPECT_DOUBLE_EQ(encode(SLog3, 0.18), 420.0 / 1023);
  EXPECT_NEAR(decode(SLog3, 420.0 / 1023, 1023), 0.18, 1e-15);
  EXPECT_NEAR(encode(PQ, 203.0 / 10000), 0.5806888810416109, 1e-15);
  EXPECT_NEAR(fromLinear(6, 1.0), 0.5806888810416109, 1e-15);
  EXPECT_NEAR(fromLinear(5, 1.0), 0.75, 1e-9);
  EXPECT_NEAR(encode(PQ, 1.0), 1.0, 1e-15);
  EXPECT_NEAR(hdrScale(6), 10000.0 / 203, 1e-12);
  EXPECT_NEAR(hdrScale(5), 1 / ((std::exp(1.0629442802904634) + 0.28466892) / 12), 1e-12);
  EXPECT_EQ(hdrScale(0), 1);
  EXPECT_NEAR(encode(SRGB, 0.18), 0.46135612950044164, 1e-12);
  EXPECT_NEAR(encode(LogC3, 0.18), 0.391006832, 1e-6);  // ARRI's published 18 % grey
  EXPECT_NEAR(encode(ACEScct, 0.18), 0.4135884, 1e-6);
  EXPECT_NEAR(encode(VLog, 0.18), 0.423311, 1e-5);
  // Unknown kinds pass values through; Cineon clamps its logarithm.
  EXPECT_EQ(decode(99, 0.3), 0.3);
  EXPECT_EQ(encode(-1, -7.5), -7.5);
  EXPECT_TRUE(std::isfinite(encode(Cineon, -100)));
  PictureColour slog;
  slog.input = 3;
  EXPECT_EQ(codeScale(slog).first, 1023);
  EXPECT_NEAR(toLinear(slog, 420.0 / 1023), 0.18, 1e-15);
  slog.lut = identityLut("x", 2);
  EXPECT_EQ(codeScale(slog).first, 1);
}

TEST(ColorSpaces, EveryCurveRoundTrips) {
  const double values[] = {0.0, 0.001, 0.01, 0.05, 0.18, 0.5, 0.9, 1.0};
  for (int kind = 0; kind <= SLog2; ++kind)
    for (double L : values) {
      double code = encode(kind, L);
      EXPECT_NEAR(decode(kind, code, kind == SLog3 ? 1023 : 1), L, 1e-6 * std::max(1.0, L)) << "kind " << kind << " at " << L;
    }
  // Curves are monotonic across their breakpoints.
  for (int kind = 0; kind <= SLog2; ++kind) {
    if (kind == Linear) continue;
    double prev = -1e9;
    for (int i = 1; i <= 400; ++i) {
      double c = encode(kind, i / 400.0);
      EXPECT_GT(c, prev) << "kind " << kind << " step " << i;
      prev = c;
    }
  }
}

TEST(ColorSpaces, GamutMatricesAndBradford) {
  EXPECT_EQ(gamutMatrix(0, 1), identity());
  EXPECT_EQ(gamutMatrix(5, 9), identity());  // both use the Rec.2020 record
  // Rec.709 to XYZ, the published matrix.
  Mat3 m = rgbToXyz(*spaceInfo(0).primaries);
  const double published[9] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], published[i], 1e-4);
  auto w = lumaWeights(0);
  EXPECT_NEAR(w[0] + w[1] + w[2], 1.0, 1e-12);
  // P3-D65 to P3-DCI adapts the white: D65 white becomes DCI white, which a
  // plain XYZ round trip would not do.
  Mat3 g = gamutMatrix(8, 26);
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(g[r * 3] + g[r * 3 + 1] + g[r * 3 + 2], 1.0, 1e-12);
  EXPECT_GT(std::abs(g[1]) + std::abs(g[2]), 1e-3);
  Mat3 plain = multiply(inverse(rgbToXyz(*spaceInfo(26).primaries)), rgbToXyz(*spaceInfo(8).primaries));
  EXPECT_GT(std::abs(plain[0] + plain[1] + plain[2] - 1), 1e-3);
  // toXyzD65 of a D60 space maps its white to D65's.
  Mat3 x = toXyzD65(33);
  EXPECT_NEAR(x[0] + x[1] + x[2], 0.3127 / 0.329, 1e-9);
  EXPECT_NEAR(x[3] + x[4] + x[5], 1.0, 1e-9);
  Mat3 singular{1, 2, 3, 2, 4, 6, 0, 0, 1};
  EXPECT_EQ(inverse(singular), Mat3{});
  Mat3 round = multiply(gamutMatrix(9, 0), gamutMatrix(0, 9));
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(round[i], identity()[i], 1e-12);
}

TEST(ColorSpaces, ToneCurves) {
  PictureColour c;
  c.output = 6;
  c.toneTarget = 1;
  ToneCurve t = toneCurveFor(c);
  EXPECT_EQ(t.knee, 1);
  EXPECT_NEAR(t.peak, 4.926108374384237, 1e-15);
  EXPECT_NEAR(t.inputMax, 49.26108374384236, 1e-15);
  EXPECT_DOUBLE_EQ(t.apply(49.26108374384236), t.peak);
  EXPECT_EQ(t.apply(0.5), 0.5);
  EXPECT_EQ(t.apply(1e6), t.peak);
  EXPECT_LT(t.apply(10), t.peak);
  EXPECT_GT(t.apply(10), t.apply(5));
  // Just below the maximum the curve nearly meets the peak: no jump.
  EXPECT_NEAR(t.apply(49.26108374384236 - 1e-9), t.peak, 1e-6);
  c.toneTarget = 2;
  EXPECT_NEAR(toneCurveFor(c).peak, 19.704433497536947, 1e-14);
  c.toneTarget = 3;
  EXPECT_EQ(toneCurveFor(c).peak, 0);
  c.output = 5;
  c.toneTarget = 1;
  EXPECT_NEAR(toneCurveFor(c).peak, 3.774118127505075, 1e-15);
  c.output = 1;
  c.toneTarget = 3;
  c.working = 0;
  EXPECT_EQ(toneCurveFor(c).peak, 0);  // an SDR working space has nothing to roll off
  c.working = 2;
  t = toneCurveFor(c);
  EXPECT_EQ(t.knee, 0.8);
  EXPECT_EQ(t.peak, 1);
  EXPECT_EQ(ToneCurve{}.apply(7), 7);
  int32_t target = -1;
  EXPECT_TRUE(parseToneMap("4000", target));
  EXPECT_EQ(target, 2);
  EXPECT_FALSE(parseToneMap("Soft", target));
  EXPECT_STREQ(toneMapName(3), "soft");
  EXPECT_STREQ(toneMapName(0), "");
}

TEST(ColorSpaces, TransformKeysFollowTheLutContent) {
  PictureColour c;
  c.input = 3;
  EXPECT_EQ(transformKey(c, 0), "slog3-sgamut3cine/full>rec709");
  c.input = 0;
  EXPECT_EQ(transformKey(c, 0), "");
  c.lutGamut = 9;
  EXPECT_EQ(transformKey(c, 0), "rec709@rec2020>rec709");
  c.lutGamut = -1;
  auto a = identityLut("look", 2);
  auto b = identityLut("look", 2);
  b->entries3d[0] = 0.5f;  // same name, other content (a LUT edited on disk)
  c.lut = a;
  std::string ka = transformKey(c, 0);
  EXPECT_EQ(ka.rfind("lut(look#", 0), 0u);
  EXPECT_EQ(ka.substr(ka.size() - 15), ")>rec709>rec709");
  c.lut = b;
  EXPECT_NE(transformKey(c, 0), ka);
  c.lut = identityLut("look", 2);
  EXPECT_EQ(transformKey(c, 0), ka);
}

TEST(ColorSpaces, LutAppliesShaperThenTable) {
  dravkit::ui::Lut lut;
  lut.size1d = 2;
  lut.entries1d = {0, 0, 0, 0.5f, 1, 2};
  lut.min1d[0] = 0;
  lut.max1d[0] = 2;
  float v[3] = {1, 0.25f, -3};
  lut.apply(v);
  EXPECT_FLOAT_EQ(v[0], 0.25f);  // 1 in 0..2 is halfway to 0.5
  EXPECT_FLOAT_EQ(v[1], 0.25f);
  EXPECT_FLOAT_EQ(v[2], 0);  // clamped to the domain
  auto id = identityLut("i", 5);
  float w[3] = {0.3f, 0.61f, 0.95f};
  id->apply(w);
  EXPECT_NEAR(w[0], 0.3f, 1e-6);
  EXPECT_NEAR(w[1], 0.61f, 1e-6);
  EXPECT_NEAR(w[2], 0.95f, 1e-6);
  // A table shorter than its size and a flat domain are read safely.
  dravkit::ui::Lut bad;
  bad.size3d = 4;
  bad.entries3d.assign(5, 1.0f);
  bad.size1d = 3;
  bad.entries1d.assign(9, 0.5f);
  bad.min1d[1] = bad.max1d[1] = 0.2f;
  float u[3] = {0.1f, 0.9f, 0.4f};
  bad.apply(u);
  EXPECT_FLOAT_EQ(u[1], 0.5f);
}

TEST(ColorSpaces, ConvertPixelsMatchesTheCurves) {
  PictureColour c;
  c.input = 9;  // Rec.2020 gamma 2.4
  std::vector<float> px;
  const float codes[][3] = {{1, 0, 0}, {0.5f, 0.5f, 0.5f}, {128 / 255.0f, 64 / 255.0f, 3 / 255.0f}, {0.3333f, 0.7f, 0.1f}};
  for (int rep = 0; rep < 3; ++rep)
    for (auto& code : codes) px.insert(px.end(), code, code + 3);
  px.insert(px.end(), {9, 9, 9});  // padding between rows, left alone
  std::vector<float> orig = px;
  convertPixels(px.data(), 4, 3, 4, c, 0);
  Mat3 m = gamutMatrix(9, 0);
  for (int i = 0; i < 12; ++i) {
    const float* in = &orig[size_t(i) * 3];
    for (int ch = 0; ch < 3; ++ch) {
      double lin = 0;
      for (int k = 0; k < 3; ++k) lin += m[ch * 3 + k] * decode(Gamma24, in[k]);
      EXPECT_NEAR(px[size_t(i) * 3 + ch], encode(Gamma24, lin), 1e-6) << i << "," << ch;
    }
  }
  EXPECT_EQ(px[36], 9);
  // Nothing to do: untouched.
  c.input = 0;
  std::vector<float> same = orig;
  convertPixels(same.data(), 4, 3, 4, c, 0);
  EXPECT_EQ(same, orig);
  convertPixels(same.data(), 0, 3, 4, c, 9);
  EXPECT_EQ(same, orig);
  // A LUT into its own space is final.
  c.lut = identityLut("i", 3);
  c.lut = std::make_shared<dravkit::ui::Lut>(*c.lut);
  const_cast<dravkit::ui::Lut&>(*c.lut).entries3d.back() = 0.5f;  // white loses half its blue
  float white[3] = {1, 1, 1};
  convertPixels(white, 1, 1, 1, c, 0);
  EXPECT_FLOAT_EQ(white[0], 1.0f);
  EXPECT_FLOAT_EQ(white[2], 0.5f);
}

}  // namespace
