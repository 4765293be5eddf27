// One frame's polling of the render queue: the status of each of 1,000 jobs,
// as the render driver and the status line ask it, and 100 submits of specs
// the queue already knows (each computes the key from the source's status).
// "frame_share" is the frame's cost over a 16.7 ms frame budget; the goal is
// below 0.01.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cadrell/render_queue.h"

namespace {

namespace fs = std::filesystem;

constexpr int kJobs = 1000;
constexpr int kSubmits = 100;
constexpr double kFrameSeconds = 1.0 / 60;

cadrell::RenderSpec specFor(const std::string& folder, int i) {
    cadrell::RenderSpec spec;
    spec.kind = i % 3 == 0 ? cadrell::Effects : i % 3 == 1 ? cadrell::Proxy : cadrell::Stabilize;
    spec.source = folder + "/Day 2/Camera A/A002C0" + std::to_string(i % 200) + "_230614_R1AB.mov";
    spec.label = "clip " + std::to_string(i);
    spec.startSec = (i / 200) * 10.0;
    spec.durationSec = 10;
    spec.mode = spec.kind == cadrell::Stabilize ? cadrell::Smoothcam : cadrell::ModeNone;
    spec.maxSize = 1920;
    if (spec.kind == cadrell::Effects) {
        spec.effects = "[{\"plugin\":\"com.example.glow\",\"params\":{\"radius\":[12.5],\"mix\":[0.8]}},"
                       "{\"plugin\":\"com.example.grain\",\"params\":{\"amount\":[0.3]}}]";
        spec.effectsText = "Glow (radius 12.5, mix 0.8), Grain (amount 0.3)";
        spec.fps = 23.976;
    }
    return spec;
}

void BM_RenderQueueFrame(benchmark::State& state) {
    char pattern[] = "/tmp/cqbench-renderq-XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    fs::create_directories(folder + "/Day 2/Camera A");
    for (int i = 0; i < 200; ++i) std::ofstream(specFor(folder, i).source) << "source " << i;
    {
        cadrell::RenderQueue queue(folder + "/cache", 1, nullptr);
        queue.pause();  // the jobs stay queued: only the bookkeeping is measured
        std::vector<cadrell::RenderSpec> specs;
        std::vector<int> ids;
        for (int i = 0; i < kJobs; ++i) {
            specs.push_back(specFor(folder, i));
            ids.push_back(queue.submit(specs.back()));
        }
        cadrell::JobInfo info;
        for (auto _ : state) {
            for (int id : ids) benchmark::DoNotOptimize(queue.statusOf(id, info));
            for (int i = 0; i < kSubmits; ++i) benchmark::DoNotOptimize(queue.submit(specs[std::size_t(i * 7)]));
        }
        state.counters["frame_share"] = benchmark::Counter(double(state.iterations()) * kFrameSeconds,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_RenderQueueFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
