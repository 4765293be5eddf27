// A recovery checkpoint of a 10,000-item project. The UI thread makes the
// project text for its recovered place and hands it to the background writer
// after a frame, so the goal is one 60 Hz frame for that part; reported as the
// median's ratio to that frame and to making the project text alone (measured
// in the same run), beside the whole checkpoint with both files written
// through their temporary names.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench/big_document.h"
#include "bench/median_reporter.h"
#include "cq/app/recovery_copies.h"
#include "quor/app/args.h"
#include "quor/app/quor_app.h"

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;
double fakeNow = 0;

// written: whether the time includes the writer's work.
void checkpoints(benchmark::State& state, bool written) {
    quor::QuorApp app(nullptr, quor::QuorOptions(), false);
    app.document = benchdoc::documentWithItems(static_cast<int>(state.range(0)));
    cq::app::setRecoveryClock([] { return fakeNow; });
    for (auto _ : state) {
        state.PauseTiming();
        cq::app::flushRecoveryWrites();
        app.document.generation += 1;  // an edit
        cq::app::recoveryTick(1, app);
        fakeNow += 2.0;  // the edits rest
        state.ResumeTiming();
        cq::app::recoveryTick(1, app);
        if (written) cq::app::flushRecoveryWrites();
    }
    cq::app::dropRecovery(1);
}

void BM_Checkpoint(benchmark::State& state) { checkpoints(state, false); }
void BM_CheckpointWritten(benchmark::State& state) { checkpoints(state, true); }

void BM_ProjectText(benchmark::State& state) {
    const quor::Document doc = benchdoc::documentWithItems(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string text = doc.projectText("/tmp/Untitled (Recovered).cquor");
        benchmark::DoNotOptimize(text.data());
    }
}

BENCHMARK(BM_Checkpoint)->Arg(10000)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckpointWritten)->Arg(10000)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectText)->Arg(10000)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The copies go to a throwaway data folder.
    const std::string home = (std::filesystem::temp_directory_path() / ("cq-bench-" + std::to_string(::getpid()))).string();
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double checkpoint = reporter.medians["BM_Checkpoint/10000"];
    const double written = reporter.medians["BM_CheckpointWritten/10000"];
    const double text = reporter.medians["BM_ProjectText/10000"];
    if (checkpoint > 0 && text > 0)
        std::printf("checkpoint of 10,000 items on the UI thread: %.2f ms, %.2f of a 16.7 ms frame, %.2f x the "
                    "project text alone; with the files written: %.2f ms\n",
                    checkpoint, checkpoint / kFrameMs, checkpoint / text, written);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    benchmark::Shutdown();
    return 0;
}
