// One frame's polling of the render queue: the status of each of 1,000 jobs,
// as the render driver and the status line ask it, and 100 submits of jobs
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

cadrell::RenderSpec jobFor(const std::string& folder, int i) {
    cadrell::RenderSpec job;
    job.kind = i % 3 == 0 ? cadrell::Effects : i % 3 == 1 ? cadrell::Proxy : cadrell::Stabilize;
    job.source = folder + "/Day 2/Camera A/A002C0" + std::to_string(i % 200) + "_230614_R1AB.mov";
    job.label = "clip " + std::to_string(i);
    job.startSec = (i / 200) * 10.0;
    job.durationSec = 10;
    job.mode = job.kind == cadrell::Stabilize ? cadrell::Smoothcam : cadrell::ModeNone;
    job.maxSize = 1920;
    if (job.kind == cadrell::Effects) {
        job.effects = "[{\"plugin\":\"com.example.glow\",\"params\":{\"radius\":[12.5],\"mix\":[0.8]}},"
                       "{\"plugin\":\"com.example.grain\",\"params\":{\"amount\":[0.3]}}]";
        job.effectsText = "Glow (radius 12.5, mix 0.8), Grain (amount 0.3)";
        job.fps = 23.976;
    }
    return job;
}

void BM_RenderQueueFrame(benchmark::State& state) {
    char pattern[] = "/tmp/cqbench-renderq-XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    fs::create_directories(folder + "/Day 2/Camera A");
    for (int i = 0; i < 200; ++i) std::ofstream(jobFor(folder, i).source) << "source " << i;
    {
        cadrell::RenderQueue queue(folder + "/cache", 1, nullptr);
        queue.pause();  // the jobs stay queued: only the bookkeeping is measured
        std::vector<cadrell::RenderSpec> jobs;
        std::vector<int> ids;
        for (int i = 0; i < kJobs; ++i) {
            jobs.push_back(jobFor(folder, i));
            ids.push_back(queue.submit(jobs.back()));
        }
        cadrell::JobInfo info;
        for (auto _ : state) {
            for (int id : ids) benchmark::DoNotOptimize(queue.statusOf(id, info));
            for (int i = 0; i < kSubmits; ++i) benchmark::DoNotOptimize(queue.submit(jobs[std::size_t(i * 7)]));
        }
        state.counters["frame_share"] = benchmark::Counter(double(state.iterations()) * kFrameSeconds,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_RenderQueueFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
