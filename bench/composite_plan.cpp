// The composite plan pass over a large timeline whose master and three
// tracks carry plug-ins, every job unchanged since the pass before, against
// writing the same project with the project writer.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/big_document.h"
#include "bench/median_reporter.h"
#include "dravkit/sequence/json.h"
#include "quor/app/quor_app.h"

namespace {

namespace ds = dravkit::sequence;

constexpr double kFrameMs = 1000.0 / 60.0;
constexpr const char* kProjectPath = "/home/editor/Projects/Long Cut.cqp";

ds::Json glow() {
    ds::Json value;
    std::string error;
    ds::Json::parse(R"([{"plugin": "com.example.glow", "params": {"amount": 0.5, "radius": 12}}])", value, error);
    return value;
}

std::unique_ptr<quor::QuorApp> appWithItems(int items) {
    auto app = std::make_unique<quor::QuorApp>(nullptr, quor::QuorOptions(), false);
    app->document = benchdoc::documentWithItems(items);
    app->document.filePath = kProjectPath;
    app->document.live.master.effects = glow();
    for (int t = 0; t < 3; ++t) app->document.live.tracks[std::size_t(t)].effects = glow();
    return app;
}

void BM_PlanPass(benchmark::State& state) {
    auto app = appWithItems(int(state.range(0)));
    app->planComposites();
    for (auto _ : state) {
        app->planComposites();
        benchmark::DoNotOptimize(app->compositeJobs.size());
    }
    state.counters["jobs"] = double(app->compositeJobs.size());
}

void BM_ProjectWriter(benchmark::State& state) {
    auto app = appWithItems(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(app->document.projectText(kProjectPath));
}

BENCHMARK(BM_PlanPass)->Arg(1000)->Arg(10000)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectWriter)->Arg(1000)->Arg(10000)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* items : {"1000", "10000"}) {
        const double plan = reporter.medians[std::string("BM_PlanPass/") + items];
        const double write = reporter.medians[std::string("BM_ProjectWriter/") + items];
        if (plan > 0 && write > 0)
            std::printf("plan pass over %s items: %.2f ms, %.2f of the project writer (goal at most 2), %.2f of a "
                        "16.7 ms frame\n",
                        items, plan, plan / write, plan / kFrameMs);
    }
    benchmark::Shutdown();
    return 0;
}
