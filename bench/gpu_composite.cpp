// 1080p frames of N = 1, 2, 4, 8 layers composited by the pass runner on
// llvmpipe (8 threads): pictures already on the GPU, every layer but the
// bottom at 70 % opacity, the second graded, the third at half size in the
// middle; timed to the GPU's finish. Against ffmpeg's overlay filter graph on
// the same RGBA pictures at the same places (rawvideo inputs looped, the
// opacity as an alpha scale, the grade as a channel curve, -f null, 8
// threads). Goals: two layers within 16.7 ms; every N ahead of the graph.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "cq/gpu/viewer_pass.h"
#include "median_reporter.h"
#include "quor/compositor/pass_runner.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kFfmpegFrames = 60;

std::vector<std::uint8_t> pictureBytes(int i) {
    std::vector<std::uint8_t> px(std::size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = &px[(std::size_t(y) * kWidth + x) * 4];
            p[0] = std::uint8_t(x * (i + 1));
            p[1] = std::uint8_t(y * (i + 2));
            p[2] = std::uint8_t((x + y) * (i + 3));
            p[3] = 255;
        }
    return px;
}

const std::string& folder() {
    static const std::string path = [] {
        char templ[] = "/tmp/cq_bench_composite_XXXXXX";
        const char* made = mkdtemp(templ);
        return std::string(made ? made : "/tmp");
    }();
    return path;
}

std::string inputPath(int i) { return folder() + "/layer" + std::to_string(i) + ".rgba"; }

struct Gpu {
    NVGcontext* vg = nullptr;
    std::unique_ptr<cq::gpu::ViewerPass> pass;
    quor::TargetSet set;
    cq::color::GradePass grades[4];
    std::vector<int> images;
    quor::PassRunner runner;
    bool ok = false;

    Gpu() {
        if (!cq::gpu::ensureRunning()) return;
        vg = cq::gpu::createVgContext();
        if (!vg) return;
        pass = std::make_unique<cq::gpu::ViewerPass>(vg);
        for (int i = 0; i < 8; ++i) {
            const auto px = pictureBytes(i);
            images.push_back(cq::gpu::createImage(vg, kWidth, kHeight, px.data(), false, NVG_IMAGE_PREMULTIPLIED,
                                                  false));
            std::ofstream(inputPath(i), std::ios::binary).write(reinterpret_cast<const char*>(px.data()),
                                                                 std::streamsize(px.size()));
        }
        runner.nvg = vg;
        runner.targets = &set;
        runner.viewerPass = pass.get();
        runner.pixelsPerUnit = 1;
        runner.gradePasses = grades;
        runner.gradePassCount = 4;
        ok = true;
    }
};

Gpu& gpu() {
    static Gpu* g = new Gpu();
    return *g;
}

quor::Layer layer(int i) {
    quor::Layer l;
    l.width = l.nominalWidth = kWidth;
    l.height = l.nominalHeight = kHeight;
    if (i > 0) l.opacity = 0.7f;
    if (i == 1) l.grade.exposure = 0.5;
    if (i == 2) l.scale = 0.5;
    return l;
}

void BM_PassRunnerComposite(benchmark::State& state) {
    Gpu& g = gpu();
    if (!g.ok) return state.SkipWithError("no GPU");
    const int n = int(state.range(0));
    std::vector<quor::Layer> layers;
    for (int i = 0; i < n; ++i) layers.push_back(layer(i));
    quor::FrameSpec frame;
    frame.frameRect = {0, 0, float(kWidth), float(kHeight)};
    frame.pixelWidth = kWidth;
    frame.pixelHeight = kHeight;
    for (auto _ : state) {
        g.pass->targetsUsed = 0;
        g.runner.viewerTarget = g.pass->acquireTarget(kWidth, kHeight, false, false);
        g.runner.gradePassesUsed = 0;
        g.runner.begin(frame);
        for (int i = 0; i < n; ++i)
            g.runner.drawPicture(g.images[std::size_t(i)], kWidth, kHeight, frame.frameRect, layers[std::size_t(i)],
                                 kWidth);
        g.runner.end();
        cq::gpu::submitFrame();
        glFinish();
    }
}

void BM_FfmpegOverlayGraph(benchmark::State& state) {
    if (!gpu().ok) return state.SkipWithError("no inputs");
    const int n = int(state.range(0));
    std::string inputs, graph;
    for (int i = 0; i < n; ++i) {
        inputs += " -f rawvideo -pix_fmt rgba -s " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                  " -stream_loop -1 -i " + inputPath(i);
        if (i == 0) {
            graph += "[0:v]format=rgba[b0]";
            continue;
        }
        std::string chain = "[" + std::to_string(i) + ":v]format=rgba";
        if (i == 2) chain += ",scale=960:540";
        if (i == 1) chain += ",lutrgb=r=val*1.414:g=val*1.414:b=val*1.414";
        chain += ",colorchannelmixer=aa=0.7[l" + std::to_string(i) + "]";
        const std::string at = i == 2 ? "480:270" : "0:0";
        graph += ";" + chain + ";[b" + std::to_string(i - 1) + "][l" + std::to_string(i) + "]overlay=" + at +
                 ":format=auto[b" + std::to_string(i) + "]";
    }
    const std::string command = "ffmpeg -nostdin -v error -threads 8 -filter_threads 8 -filter_complex_threads 8" +
                                inputs + " -filter_complex \"" + graph + "\" -map \"[b" + std::to_string(n - 1) +
                                "]\" -frames:v " + std::to_string(kFfmpegFrames) + " -f null -";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count() / kFfmpegFrames);
    }
}

void layerCounts(benchmark::internal::Benchmark* b) {
    b->ArgName("layers");
    for (int n : {1, 2, 4, 8}) b->Arg(n);
}

}  // namespace

BENCHMARK(BM_PassRunnerComposite)->Apply(layerCounts)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_FfmpegOverlayGraph)->Apply(layerCounts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    MedianReporter reporter;
    runOnLlvmpipe(argc, argv, reporter);
    std::printf("\nms per 1080p frame, pass runner : ffmpeg overlay graph\n");
    for (int n : {1, 2, 4, 8}) {
        const std::string arg = "layers:" + std::to_string(n);
        const double ours = reporter.medians["BM_PassRunnerComposite/" + arg];
        const double peer = reporter.medians["BM_FfmpegOverlayGraph/" + arg];
        std::printf("N = %d: %.2f ms : %.2f ms, ratio %.2f\n", n, ours, peer, peer > 0 ? ours / peer : 0.0);
    }
    for (int i = 0; i < 8; ++i) std::remove(inputPath(i).c_str());
    std::remove(folder().c_str());
    benchmark::Shutdown();
    return 0;
}
