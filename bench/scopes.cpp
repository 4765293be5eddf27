// The video scopes' analysis of a read-back picture (480 x 720) against
// libavfilter's waveform, vectorscope and histogram filters on the same
// picture in planar RGB, one thread each; and a whole 1080p capture (blit,
// read-back and analysis on the UI thread) on llvmpipe with 8 threads.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "cq/gpu/gpu.h"
#include "quor/viewer/scope.h"

namespace {

constexpr int kW = 480, kH = 720;

// A picture with smooth ramps and some texture, the same every run.
const std::vector<std::uint8_t>& picture(int w, int h) {
    static std::vector<std::uint8_t> px;
    if (px.size() == std::size_t(w) * h * 4) return px;
    px.assign(std::size_t(w) * h * 4, 255);
    std::uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            std::uint8_t* p = px.data() + (std::size_t(y) * w + x) * 4;
            const int noise = int(seed >> 28) - 8;
            p[0] = std::uint8_t(std::clamp(x * 255 / w + noise, 0, 255));
            p[1] = std::uint8_t(std::clamp(y * 255 / h + noise, 0, 255));
            p[2] = std::uint8_t(std::clamp((x + y) * 255 / (w + h) + noise, 0, 255));
        }
    return px;
}

void Analyse(benchmark::State& st) {
    const int kind = int(st.range(0));
    const std::vector<std::uint8_t>& px = picture(kW, kH);
    quor::ScopeResult result;
    for (auto _ : st) {
        quor::analyseScope(kind, px.data(), kW, kH, 1, result);
        benchmark::DoNotOptimize(result.image.data());
    }
}

void Capture1080(benchmark::State& st) {
    if (!cq::gpu::ensureRunning()) return st.SkipWithError("no GPU device");
    const std::vector<std::uint8_t>& px = picture(1920, 1080);
    std::int32_t texture = cq::gpu::createTexture(1920, 1080, cq::gpu::RGBA8, px.data(), 1920 * 4, false);
    quor::VideoScope scope(nullptr, int(st.range(0)));
    double now = 0;
    for (auto _ : st) scope.capture(texture, 1920, 1080, now += 1, true);
    if (scope.resultsApplied() == 0) st.SkipWithError("nothing read back");
    cq::gpu::releaseTexture(texture);
}

// One libavfilter graph: buffer -> filter -> buffersink, planar RGB in.
void Peer(benchmark::State& st, const char* filter, const char* options) {
    AVFilterGraph* graph = avfilter_graph_alloc();
    graph->nb_threads = 1;
    AVFilterContext *src = nullptr, *scope = nullptr, *sink = nullptr;
    const std::string args = "video_size=" + std::to_string(kW) + "x" + std::to_string(kH) +
                             ":pix_fmt=gbrp:time_base=1/25:pixel_aspect=1/1";
    if (avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in", args.c_str(), nullptr, graph) < 0 ||
        avfilter_graph_create_filter(&scope, avfilter_get_by_name(filter), "scope", options, nullptr, graph) < 0 ||
        avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph) < 0 ||
        avfilter_link(src, 0, scope, 0) < 0 || avfilter_link(scope, 0, sink, 0) < 0 ||
        avfilter_graph_config(graph, nullptr) < 0) {
        avfilter_graph_free(&graph);
        return st.SkipWithError("the filter graph cannot be made");
    }
    AVFrame* in = av_frame_alloc();
    in->width = kW;
    in->height = kH;
    in->format = 73;  // AV_PIX_FMT_GBRP
    av_frame_get_buffer(in, 32);
    const std::vector<std::uint8_t>& px = picture(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const std::uint8_t* p = px.data() + (std::size_t(y) * kW + x) * 4;
            in->data[0][y * in->linesize[0] + x] = p[1];  // planes G, B, R
            in->data[1][y * in->linesize[1] + x] = p[2];
            in->data[2][y * in->linesize[2] + x] = p[0];
        }
    AVFrame* out = av_frame_alloc();
    std::int64_t pts = 0;
    for (auto _ : st) {
        in->pts = pts++;
        if (av_buffersrc_add_frame_flags(src, in, AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
            av_buffersink_get_frame(sink, out) < 0) {
            st.SkipWithError("the filter made no picture");
            break;
        }
        av_frame_unref(out);
    }
    av_frame_free(&out);
    av_frame_free(&in);
    avfilter_graph_free(&graph);
}

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    const char* names[] = {"Waveform", "RGB Parade", "Histogram", "Vectorscope"};
    for (int kind = 0; kind < 4; ++kind) {
        benchmark::RegisterBenchmark((std::string("analyse/") + names[kind]).c_str(), Analyse)
            ->Arg(kind)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5);
        benchmark::RegisterBenchmark((std::string("capture 1080p/") + names[kind]).c_str(), Capture1080)
            ->Arg(kind)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5);
    }
    const struct {
        const char* name;
        const char* filter;
        const char* options;
    } peers[] = {{"libavfilter/waveform", "waveform", "components=7:display=overlay"},
                 {"libavfilter/waveform parade", "waveform", "components=7:display=parade"},
                 {"libavfilter/histogram", "histogram", "components=7"},
                 {"libavfilter/vectorscope", "vectorscope", ""}};
    for (const auto& p : peers)
        benchmark::RegisterBenchmark(p.name, [p](benchmark::State& st) { Peer(st, p.filter, p.options); })
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5);
    MedianReporter reporter;
    runOnLlvmpipe(argc, argv, reporter);

    std::printf("\n%-14s %12s %12s %14s %18s\n", "scope", "analysis ms", "peer ms", "speed vs peer",
                "1080p capture ms");
    for (int kind = 0; kind < 4; ++kind) {
        const std::string peer = std::string(peers[kind].name) + "/";
        const auto ours = reporter.medians.find(std::string("analyse/") + names[kind] + "/" + std::to_string(kind));
        const auto theirs = reporter.medians.find(peer);
        const auto capture =
            reporter.medians.find(std::string("capture 1080p/") + names[kind] + "/" + std::to_string(kind));
        if (ours == reporter.medians.end() || theirs == reporter.medians.end()) continue;
        std::printf("%-14s %12.2f %12.2f %13.2fx %18.2f\n", names[kind], ours->second, theirs->second,
                    theirs->second / ours->second,
                    capture == reporter.medians.end() ? 0.0 : capture->second);
    }
    return 0;
}
