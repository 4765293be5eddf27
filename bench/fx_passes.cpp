// Six effect passes that each fetch one texel, run by the effect pass
// runner at 1080p, against six chained blits of the GPU layer on the same
// device. Every pass reads the one before, so a software rasterizer cannot
// skip any; each iteration waits for the GPU.
#include "bench/median_reporter.h"
#include "cq/gpu/fx_runner.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kW = 1920, kH = 1080, kPasses = 6;

bool started() {
  static bool ok = cq::gpu::ensureRunning();
  return ok;
}

void BM_FxSixPasses(benchmark::State& st) {
  if (!started()) return st.SkipWithError("no GPU device");
  NVGcontext* vg = cq::gpu::createVgContext();
  int32_t fb = 0, tex = 0;
  cq::gpu::makeFrameBuffer(fb, tex, kW, kH, cq::gpu::RGBA16F, false, false);
  cq::gpu::beginTargetPass(fb, 0.25f, 0.5f, 0.75f, 1, false);
  const std::vector<quor::FxPass> passes(kPasses, quor::FxPass("copy"));
  std::string error;
  // The slot's targets, the intermediates and the program are made once,
  // before the timing.
  if (!cq::gpu::applyFx(vg, 0, tex, kW, kH, passes, 0, error)) return st.SkipWithError(error.c_str());
  cq::gpu::submitFrame();
  glFinish();
  for (auto _ : st) {
    if (!cq::gpu::applyFx(vg, 0, tex, kW, kH, passes, 0, error)) return st.SkipWithError(error.c_str());
    cq::gpu::submitFrame();
    glFinish();
  }
  cq::gpu::releaseFxSlots(vg);
  cq::gpu::releaseFrameBuffer(fb, tex);
  cq::gpu::deleteVgContext(vg);
  cq::gpu::submitFrame();
}

void BM_SixBlits(benchmark::State& st) {
  if (!started()) return st.SkipWithError("no GPU device");
  int32_t fb[3] = {}, tex[3] = {};
  for (int i = 0; i < 3; ++i) cq::gpu::makeFrameBuffer(fb[i], tex[i], kW, kH, cq::gpu::RGBA16F, false, false);
  cq::gpu::beginTargetPass(fb[0], 0.25f, 0.5f, 0.75f, 1, false);
  cq::gpu::submitFrame();
  for (auto _ : st) {
    // The picture, then two targets in turn, as the runner's chain does.
    int from = 0;
    for (int p = 0; p < kPasses; ++p) {
      const int to = 1 + p % 2;
      cq::gpu::blit(tex[from], kW, kH, 0, 0, kW, kH, fb[to], 0, 0, kW, kH, true, false);
      from = to;
    }
    cq::gpu::submitFrame();
    glFinish();
  }
  for (int i = 0; i < 3; ++i) cq::gpu::releaseFrameBuffer(fb[i], tex[i]);
  cq::gpu::submitFrame();
}

void configure(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true)->MinTime(0.5);
}

}  // namespace

BENCHMARK(BM_FxSixPasses)->Apply(configure);
BENCHMARK(BM_SixBlits)->Apply(configure);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double fx = reporter.medians["BM_FxSixPasses/"], blits = reporter.medians["BM_SixBlits/"];
  if (fx > 0 && blits > 0)
    std::printf("six effect passes at 1080p: %.2f ms, six chained blits %.2f ms: %.2fx (goal: at most 1.1x)\n", fx,
                blits, fx / blits);
  benchmark::Shutdown();
  return 0;
}
