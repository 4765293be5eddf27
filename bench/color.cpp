// The colour pipeline's speed in one run: the CPU conversion of a 1080p
// picture of 8-bit codes (Rec.2020 gamma 2.4 to Rec.709) against LittleCMS 2
// running the same transform between matrix-shaper profiles, and the
// colour-management pass at 1080p against the blit pass, neutral and with
// every stage on. GPU passes ping-pong between two targets so each depends
// on the one before.
#include "cq/color/color_pass.h"
#include "cq/color/space.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "dravkit/ui/lut.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <lcms2.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kW = 1920, kH = 1080;

// A picture of 8-bit codes with many distinct colours: gradients crossed
// with a pattern, as a graded frame would hold.
const std::vector<float>& picture() {
  static std::vector<float> px = [] {
    std::vector<float> p(size_t(kW) * kH * 3);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        float* q = &p[(size_t(y) * kW + x) * 3];
        q[0] = float((x * 255 / (kW - 1))) / 255.0f;
        q[1] = float((y * 255 / (kH - 1))) / 255.0f;
        q[2] = float(((x / 3) ^ (y / 5)) & 255) / 255.0f;
      }
    return p;
  }();
  return px;
}

void ConvertPixels(benchmark::State& st) {
  std::vector<float> work(picture().size());
  cq::color::PictureColour pc;
  pc.input = 9;
  for (auto _ : st) {
    work = picture();
    cq::color::convertPixels(work.data(), kW, kH, kW, pc, 0);
    benchmark::DoNotOptimize(work.data());
  }
}

cmsHPROFILE profile(const double* xy, double gamma) {
  cmsCIExyY white{xy[6], xy[7], 1};
  cmsCIExyYTRIPLE prim{{xy[0], xy[1], 1}, {xy[2], xy[3], 1}, {xy[4], xy[5], 1}};
  cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE p = cmsCreateRGBProfile(&white, &prim, curves);
  cmsFreeToneCurve(curve);
  return p;
}

void LittleCms(benchmark::State& st) {
  cmsHPROFILE from = profile(cq::color::spaceInfo(9).primaries->v, 2.4);
  cmsHPROFILE to = profile(cq::color::spaceInfo(0).primaries->v, 2.4);
  cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_RGB_FLT, to, TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC, 0);
  std::vector<float> work(picture().size());
  for (auto _ : st) {
    work = picture();
    cmsDoTransform(t, work.data(), work.data(), kW * kH);
    benchmark::DoNotOptimize(work.data());
  }
  cmsDeleteTransform(t);
  cmsCloseProfile(from);
  cmsCloseProfile(to);
}

struct Gpu {
  NVGcontext* vg = nullptr;
  int32_t fb[2] = {}, tex[2] = {};
  int image[2] = {};
  bool ok = false;
  Gpu() {
    if (!cq::gpu::ensureRunning()) return;
    vg = cq::gpu::createVgContext();
    for (int i = 0; i < 2; ++i) {
      if (!cq::gpu::makeFrameBuffer(fb[i], tex[i], kW, kH, cq::gpu::RGBA16F, false, false)) return;
      image[i] = cq::gpu::wrapTexture(vg, tex[i], kW, kH, cq::gpu::kImageBorrowed);
    }
    cq::gpu::beginTargetPass(fb[0], 0.25f, 0.5f, 0.75f, 1, false);
    cq::gpu::submitFrame();
    ok = vg && image[0] && image[1];
  }
};

Gpu& gpu() {
  static Gpu* g = new Gpu();
  return *g;
}

void BlitPass(benchmark::State& st) {
  Gpu& g = gpu();
  if (!g.ok) return st.SkipWithError("no GPU device");
  int i = 0;
  for (auto _ : st) {
    cq::gpu::blit(g.tex[i], kW, kH, 0, 0, kW, kH, g.fb[1 - i], 0, 0, kW, kH, false, false);
    cq::gpu::submitFrame();
    glFinish();
    i = 1 - i;
  }
}

void colourPass(benchmark::State& st, const cq::color::PictureColour& pc, const dravkit::ui::ColorGrade& grade,
                bool display) {
  Gpu& g = gpu();
  if (!g.ok) return st.SkipWithError("no GPU device");
  cq::color::ColorPass pass;
  int i = 0;
  for (auto _ : st) {
    if (!pass.renderInto(g.vg, g.fb[1 - i], g.image[i], kW, kH, pc, grade, display, false))
      return st.SkipWithError("the colour pass did not draw");
    cq::gpu::submitFrame();
    glFinish();
    i = 1 - i;
  }
  pass.release(g.vg);
}

void ColourPassNeutral(benchmark::State& st) { colourPass(st, cq::color::PictureColour{}, {}, false); }

void ColourPassEveryStage(benchmark::State& st) {
  auto lut = std::make_shared<dravkit::ui::Lut>();
  lut->name = "bench";
  lut->size3d = 33;
  for (int k = 0; k < 33 * 33 * 33; ++k)
    lut->entries3d.insert(lut->entries3d.end(), {(k % 33) / 32.0f, (k / 33 % 33) / 32.0f, (k / 1089) / 32.0f});
  lut->size1d = 1024;
  for (int k = 0; k < 1024; ++k) lut->entries1d.insert(lut->entries1d.end(), 3, std::sqrt(k / 1023.0f));
  cq::color::PictureColour pc;
  pc.input = 3;
  pc.lut = lut;
  pc.lutGamut = 3;
  pc.working = 2;
  pc.output = 6;
  pc.toneTarget = 1;
  dravkit::ui::ColorGrade g;
  g.exposure = 0.3;
  g.temperature = 20;
  g.contrast = 15;
  g.saturation = 1.3;
  g.vibrance = 0.4;
  g.lift = 0.02;
  g.gamma = 1.1;
  g.density.global = 0.3;
  g.density.mix = 0.8;
  colourPass(st, pc, g, true);
}

void configure(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)->MinTime(0.5);
}

}  // namespace

BENCHMARK(ConvertPixels)->Apply(configure);
BENCHMARK(LittleCms)->Apply(configure);
BENCHMARK(BlitPass)->Apply(configure);
BENCHMARK(ColourPassNeutral)->Apply(configure);
BENCHMARK(ColourPassEveryStage)->Apply(configure);

BENCHMARK_MAIN();
