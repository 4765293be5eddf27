// Export Movie's frame scan: every frame of a one-hour, four-track timeline
// at 25 fps laid out through the compositor before the job starts.
// Goal: at least 500 times real time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "dravkit/sequence/records.h"
#include "known_sources.h"
#include "median_reporter.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/export/export_scan.h"

namespace {

namespace ds = dravkit::sequence;
constexpr int kTracks = 4, kSources = 40;
constexpr std::int64_t kFrames = 25 * 3600, kItemFrames = 125;

struct Fixture : KnownSources {
    ds::Sequence timeline;
    quor::CadrellItems items;

    Fixture() : KnownSources(kSources) {
        for (int t = 0; t < kTracks; ++t) {
            ds::Track track;
            track.id = "t" + std::to_string(t + 1);
            // Tracks above the first leave every other stretch empty.
            for (std::int64_t at = 0, i = 0; at < kFrames; at += kItemFrames, ++i) {
                if (t > 0 && i % 2 == std::int64_t(t % 2)) continue;
                ds::Item item;
                item.id = "i" + std::to_string(t) + "_" + std::to_string(i);
                item.start = at;
                item.duration = kItemFrames;
                item.clip.source.path = path(int((t * 7 + i) % kSources));
                if (i % 3 == 0) item.clip.keyframes[std::size_t(ds::AnimParam::scale)] = {{at, 1}, {at + 100, 1.2}};
                track.items.push_back(std::move(item));
            }
            timeline.tracks.push_back(std::move(track));
        }
    }
};

void BM_ExportScanHour(benchmark::State& state) {
    static Fixture f;
    std::size_t layers = 0;
    for (auto _ : state) {
        quor::Exporter::Settings settings;
        settings.frameCount = kFrames;
        quor::ExportScan scan =
            quor::scanExportFrames(quor::compositorLayout(f.compositor, f.timeline, "/p", f.items), f.timeline, settings, false);
        layers = 0;
        for (const auto& frame : scan.frames) layers += frame.size();
        benchmark::DoNotOptimize(scan);
    }
    state.counters["layers"] = double(layers);
}
BENCHMARK(BM_ExportScanHour)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double ms = 0;
    for (const auto& [name, median] : reporter.medians)
        if (name.rfind("BM_ExportScanHour", 0) == 0) ms = median;
    if (ms > 0)
        std::printf("scan of one hour at 25 fps: %.0f ms, %.0f x real time (goal 500 x)\n", ms, 3600e3 / ms);
    benchmark::Shutdown();
    return 0;
}
