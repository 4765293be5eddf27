// One grain of Audio While Scrubbing on the ruler: the sequence's play
// program copied and cut 90 ms after the playhead, with a fresh effect
// runtime, for a busy program of 2,000 clips on 32 tracks with 16 track
// chains. Goal: at most 1 ms, a forty-fifth of the 45 ms between grains.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "median_reporter.h"
#include "quor/anim/audio_fx_plan.h"
#include "quor/audio/fx_runtime.h"
#include "quor/audio/play_program.h"
#include "quor/viewer/clip_view_scrub.h"

namespace {

constexpr int kTracks = 32, kClips = 2000, kChains = 16;
constexpr double kClipSeconds = 1.6;

std::shared_ptr<const quor::Mixer::Program> busyProgram() {
    auto p = std::make_shared<quor::Mixer::Program>();
    p->buses.resize(kTracks);
    for (int n = 0; n < kClips; ++n) {
        quor::Mixer::Clip c;
        c.track = n % kTracks;
        c.start = (n / kTracks) * kClipSeconds + 0.05 * c.track;
        c.length = kClipSeconds;
        c.fadeIn = c.fadeOut = 0.01;
        // A volume curve each, as keyed clips carry.
        c.volume.points = {{c.start, -6.0}, {c.start + c.length, 0.0}};
        p->clips.push_back(std::move(c));
    }
    std::stable_sort(p->clips.begin(), p->clips.end(),
                     [](const quor::Mixer::Clip& a, const quor::Mixer::Clip& b) { return a.track < b.track; });
    for (const auto& c : p->clips) p->length = std::max(p->length, c.start + c.length);
    p->indexTracks();
    for (int t = 0; t < kChains; ++t) {
        quor::AudioFxPlan::Effect gain;
        gain.key = "track " + std::to_string(t) + ":g";
        gain.kind = dravkit::audiofx::gain;
        gain.slots.resize(4);
        gain.slots[0].fixed = -3;
        p->chains.push_back({"track " + std::to_string(t), {gain}, 0});
        p->buses[std::size_t(t)].chain = t;
    }
    p->runtime = quor::FxRuntime::instantiate(*p, 48000, nullptr, false);
    return p;
}

void BM_SequenceGrain(benchmark::State& state) {
    const std::shared_ptr<const quor::Mixer::Program> program = busyProgram();
    double t = 0;
    for (auto _ : state) {
        auto grain = quor::sequenceGrainProgram(program, t);
        benchmark::DoNotOptimize(grain);
        t += 0.04;
        if (t > program->length) t = 0;
    }
}

}  // namespace

BENCHMARK(BM_SequenceGrain)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    MedianReporter reporter;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ms = reporter.medians["BM_SequenceGrain/"] / 1000.0;
    std::printf("\na grain of a %d-clip program with %d chains (copy and fresh runtime): %.3f ms (goal: at most 1 ms, "
                "ratio to the goal %.2f)\n",
                kClips, kChains, ms, ms / 1.0);
    benchmark::Shutdown();
    return 0;
}
