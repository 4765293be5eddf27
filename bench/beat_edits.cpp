// Conform to Beat Track and Cut at Beats on 200 selected clips of a
// 10,000-item timeline over a 2-hour 128 BPM grid, each command with its
// undo step; reported as a share of a 16.7 ms frame (the undo that puts the
// timeline back between runs is not timed).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/big_document.h"
#include "bench/median_reporter.h"
#include "quor/app/quor_app.h"

namespace {

namespace ds = dravkit::sequence;

constexpr double kFrameMs = 1000.0 / 60.0;
constexpr int kItems = 10000, kSelected = 200;

void setUp(quor::QuorApp& app) {
    app.document = benchdoc::documentWithItems(kItems);
    ds::Track grid;
    grid.id = "grid";
    ds::Item song;
    song.id = "song";
    song.duration = 2 * 3600 * 25;
    song.clip.picture = false;
    song.clip.source.path = "/music/song.wav";
    song.clip.beatSource = true;
    song.clip.beats.bpm = 128;
    for (double t = 0.05; t < 7200; t += 60.0 / 128) song.clip.beats.times.push_back(t);
    grid.items.push_back(std::move(song));
    app.document.live.tracks.push_back(std::move(grid));
    // The first 200 clips of the top track lie end to end.
    const auto& items = app.document.live.tracks[0].items;
    for (int i = 0; i < kSelected; ++i) app.timeline.selection.insert(items[std::size_t(i)].id);
}

template <class Command>
void measure(benchmark::State& state, Command command) {
    quor::QuorApp app(nullptr, quor::QuorOptions(), false);
    setUp(app);
    for (auto _ : state) {
        std::string answer = command(app);
        benchmark::DoNotOptimize(answer.data());
        state.PauseTiming();
        if (app.document.undoSteps.empty()) state.SkipWithError(("no step: " + answer).c_str());
        app.undo("bench");
        state.ResumeTiming();
    }
}

void BM_ConformToBeats(benchmark::State& state) {
    measure(state, [](quor::QuorApp& app) { return app.conformToBeats(4, "bench"); });
}

void BM_CutAtBeats(benchmark::State& state) {
    measure(state, [](quor::QuorApp& app) { return app.cutAtBeats(false, "bench"); });
}

BENCHMARK(BM_ConformToBeats)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutAtBeats)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : {"BM_ConformToBeats/", "BM_CutAtBeats/"}) {
        const double ms = reporter.medians[name];
        if (ms > 0) std::printf("%s 200 clips of 10,000: %.2f ms, %.2f of a 16.7 ms frame\n", name, ms, ms / kFrameMs);
    }
    benchmark::Shutdown();
    return 0;
}
