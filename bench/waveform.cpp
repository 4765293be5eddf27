// Waveform peaks of ten minutes of 48 kHz stereo: folding the samples into
// peak levels (whole buffer and as a decoder delivers them), refilling the
// column cache of a 4K-wide view, and drawing that view on the GPU.
#include <benchmark/benchmark.h>

#include <cmath>

#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "dravkit/ui/waveform.h"

namespace {

constexpr int64_t kFrames = 48000LL * 600;
constexpr int kWidth = 3840, kHeight = 200;

const dravkit::AudioBuffer& sound() {
    static const dravkit::AudioBuffer buffer = [] {
        dravkit::AudioBuffer b(48000, 2, kFrames);
        uint32_t seed = 1;
        for (int c = 0; c < 2; ++c)
            for (int64_t i = 0; i < kFrames; ++i) {
                seed = seed * 1664525u + 1013904223u;
                b.samples[c][size_t(i)] = float(int32_t(seed)) / 2147483648.f * 0.8f;
            }
        return b;
    }();
    return buffer;
}

const dravkit::ui::Peaks& peaks() {
    static const dravkit::ui::Peaks p = dravkit::ui::peaksOf(sound());
    return p;
}

constexpr int64_t kBytes = kFrames * 2 * int64_t(sizeof(float));

void BM_FoldWholeBuffer(benchmark::State& state) {
    const auto& b = sound();
    for (auto _ : state) benchmark::DoNotOptimize(dravkit::ui::peaksOf(b));
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_FoldWhileDecoding(benchmark::State& state) {
    const auto& b = sound();
    const int64_t run = 4096 + 17;  // runs that do not line up with the blocks
    for (auto _ : state) {
        dravkit::ui::PeakBuilder builder(2, kFrames);
        for (int64_t at = 0; at < kFrames; at += run) {
            const float* ptrs[2] = {b.samples[0].data() + at, b.samples[1].data() + at};
            builder.add(ptrs, std::min(run, kFrames - at));
        }
        dravkit::ui::Peaks p;
        builder.finish(p);
        benchmark::DoNotOptimize(p);
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

// The whole sound across 4K columns, refilled each time (a new zoom).
void BM_ColumnsRefill4K(benchmark::State& state) {
    const auto& b = sound();
    const auto& p = peaks();
    dravkit::ui::WaveColumns cache;
    double spc = double(kFrames) / kWidth;
    for (auto _ : state) {
        spc += 1e-6;
        cache.updateFromBuffer(b, p, 1, spc, 0, kWidth);
    }
}

// One frame drawing a 4K-wide view of the whole sound, column cache refilled.
// Without rasterising, the frame stops at the hand-over to the back end:
// column cache refill and path building only.
void drawFrames(benchmark::State& state, bool rasterise) {
    if (!cq::gpu::ensureRunning()) {
        state.SkipWithError("no GPU device");
        return;
    }
    NVGcontext* vg = cq::gpu::createVgContext();
    cq::gpu::Target* target = cq::gpu::offscreenFrameBuffer(kWidth, kHeight);
    const auto& b = sound();
    const auto& p = peaks();
    dravkit::ui::WaveColumns cache;
    uint64_t key = 0;
    for (auto _ : state) {
        cq::gpu::useTarget(target);
        cq::gpu::beginFrame(kWidth, kHeight, 0, 0, 0);
        nvgBeginFrame(vg, kWidth, kHeight, 1);
        dravkit::ui::WaveView view{0, 0, float(kWidth), float(kHeight), 1, 0, 600.0 / kWidth};
        dravkit::ui::drawBufferWaveform(vg, view, b, p, ++key, cache, nvgRGBA(255, 255, 255, 215), nvgRGBA(0, 0, 0, 60));
        if (rasterise) {
            nvgEndFrame(vg);
            cq::gpu::endFrame();
            cq::gpu::present();
        } else {
            nvgCancelFrame(vg);
            cq::gpu::endFrame();
        }
    }
    cq::gpu::releaseTarget(target);
    cq::gpu::deleteVgContext(vg);
}

void BM_Draw4K(benchmark::State& state) { drawFrames(state, true); }
void BM_Draw4KWithoutRaster(benchmark::State& state) { drawFrames(state, false); }

}  // namespace

BENCHMARK(BM_FoldWholeBuffer)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FoldWhileDecoding)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ColumnsRefill4K)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Draw4K)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Draw4KWithoutRaster)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
