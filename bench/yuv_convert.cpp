// Frame conversion for the H.264 and HEVC writers: 8-bit BGRA to NV12 and
// 16-bit RGBA to 10-bit 4:2:0, at 1080p and 2160p on 1 and 8 threads,
// against libswscale making the same conversions (same matrix and ranges)
// on the same threads.
#include <benchmark/benchmark.h>

#include "median_reporter.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "cq/media/yuv_convert.h"
#include "dravkit/prores/slice_pool.h"

namespace {

// Args: 0 1080p / 1 2160p, 0 BGRA to NV12 / 1 RGBA64 to 10-bit, threads.
struct Job {
    int width, height;
    bool deep;
};

Job jobOf(const benchmark::State& state) {
    const bool uhd = state.range(0) == 1;
    return {uhd ? 3840 : 1920, uhd ? 2160 : 1080, state.range(1) == 1};
}

AVFrame* frameOf(const Job& j, AVPixelFormat format) {
    AVFrame* f = av_frame_alloc();
    f->format = format;
    f->width = j.width;
    f->height = j.height;
    av_frame_get_buffer(f, 64);
    return f;
}

// A picture with detail: the conversion's speed must not depend on easy
// content.
AVFrame* sourceFrame(const Job& j) {
    AVFrame* f = frameOf(j, j.deep ? AV_PIX_FMT_RGBA64LE : AV_PIX_FMT_BGRA);
    std::uint32_t s = 1;
    for (int y = 0; y < j.height; ++y) {
        std::uint8_t* row = f->data[0] + std::ptrdiff_t(f->linesize[0]) * y;
        for (int x = 0; x < j.width * (j.deep ? 8 : 4); ++x) row[x] = std::uint8_t((s = s * 1664525u + 1013904223u) >> 24);
    }
    return f;
}

AVFrame* destinationFrame(const Job& j) { return frameOf(j, j.deep ? AV_PIX_FMT_YUV420P10LE : AV_PIX_FMT_NV12); }

void setLabel(benchmark::State& state, const Job& j) {
    state.SetLabel(std::to_string(j.width) + "x" + std::to_string(j.height) +
                   (j.deep ? " RGBA64 to yuv420p10" : " BGRA to NV12"));
    state.SetItemsProcessed(state.iterations());
}

void BM_Ours(benchmark::State& state) {
    const Job j = jobOf(state);
    AVFrame* src = sourceFrame(j);
    AVFrame* dst = destinationFrame(j);
    cq::media::YuvPicture p;
    p.layout = j.deep ? cq::media::YuvLayout::Yuv420p10 : cq::media::YuvLayout::Nv12;
    for (int i = 0; i < 3; ++i) p.planes[i] = dst->data[i], p.strides[i] = dst->linesize[i];
    dravkit::prores::SliceWorkers workers(int(state.range(2)) - 1);
    const int matrix = j.deep ? 9 : 1;
    for (auto _ : state) {
        cq::media::rgbToYuv420(src->data[0], src->linesize[0], j.deep, j.width, j.height, matrix, p, &workers);
        benchmark::DoNotOptimize(dst->data[0]);
        benchmark::ClobberMemory();
    }
    av_frame_free(&src);
    av_frame_free(&dst);
    setLabel(state, j);
}

void BM_Libswscale(benchmark::State& state) {
    const Job j = jobOf(state);
    AVFrame* src = sourceFrame(j);
    AVFrame* dst = destinationFrame(j);
    SwsContext* ctx = sws_alloc_context();
    av_opt_set_int(ctx, "srcw", j.width, 0);
    av_opt_set_int(ctx, "srch", j.height, 0);
    av_opt_set_int(ctx, "src_format", src->format, 0);
    av_opt_set_int(ctx, "dstw", j.width, 0);
    av_opt_set_int(ctx, "dsth", j.height, 0);
    av_opt_set_int(ctx, "dst_format", dst->format, 0);
    av_opt_set_int(ctx, "sws_flags", SWS_BILINEAR, 0);
    av_opt_set_int(ctx, "threads", state.range(2), 0);
    if (sws_init_context(ctx, nullptr, nullptr) < 0) {
        state.SkipWithError("libswscale refused");
        return;
    }
    // Full-range RGB in, MPEG-range Y'CbCr out, with the same matrix.
    const int* table = sws_getCoefficients(j.deep ? SWS_CS_BT2020 : SWS_CS_ITU709);
    sws_setColorspaceDetails(ctx, table, 1, table, 0, 0, 1 << 16, 1 << 16);
    for (auto _ : state) {
        if (sws_scale_frame(ctx, dst, src) < 0) state.SkipWithError("libswscale failed");
        benchmark::DoNotOptimize(dst->data[0]);
        benchmark::ClobberMemory();
    }
    sws_freeContext(ctx);
    av_frame_free(&src);
    av_frame_free(&dst);
    setLabel(state, j);
}

void convertArgs(benchmark::internal::Benchmark* b) {
    for (int size : {0, 1})
        for (int deep : {0, 1})
            for (int threads : {1, 8}) b->Args({size, deep, threads});
    b->ArgNames({"uhd", "deep", "threads"})->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
    b->UseRealTime();
}

BENCHMARK(BM_Ours)->Apply(convertArgs);
BENCHMARK(BM_Libswscale)->Apply(convertArgs);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int size : {0, 1})
        for (int deep : {0, 1})
            for (int threads : {1, 8}) {
                const std::string args = "uhd:" + std::to_string(size) + "/deep:" + std::to_string(deep) +
                                         "/threads:" + std::to_string(threads);
                const double ours = reporter.medians["BM_Ours/" + args], peer = reporter.medians["BM_Libswscale/" + args];
                if (ours > 0 && peer > 0)
                    std::printf("%s %-20s %d thread(s): %.2f ms, libswscale %.2f ms: %.2fx its speed\n",
                                size ? "2160p" : "1080p", deep ? "RGBA64 to yuv420p10" : "BGRA to NV12", threads,
                                ours, peer, peer / ours);
            }
    return 0;
}
