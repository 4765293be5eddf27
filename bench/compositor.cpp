// The layer list on the CPU: quor::Compositor::compositeFrame of one frame and
// quor::Compositor::segments over the frame engine's 3-s window (2 x 1.5 s),
// on a 20-track timeline of 10,000 items with compound clips and transitions.
// Goals on one core: 2 % and 10 % of the 16.7 ms frame budget.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "dravkit/sequence/records.h"
#include "known_sources.h"
#include "median_reporter.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/compositor/compositor.h"

namespace {

namespace ds = dravkit::sequence;
constexpr int kTracks = 20, kItems = 10000, kSources = 97;
constexpr std::int64_t kItemFrames = 50, kFrame = 12000, kWindow = 75;  // 3 s at 25 fps

struct Fixture : KnownSources {
    ds::Sequence timeline;
    ds::Sequence nested;
    quor::CadrellItems items;

    Fixture() : KnownSources(kSources) {
        // The nested timeline: three tracks of clips.
        for (int t = 0; t < 3; ++t) {
            ds::Track track;
            track.id = "n" + std::to_string(t);
            for (int i = 0; i < 40; ++i) track.items.push_back(clip("n" + std::to_string(t * 40 + i), i * 25, 25, i));
            nested.tracks.push_back(std::move(track));
        }
        const int perTrack = kItems / kTracks;
        for (int t = 0; t < kTracks; ++t) {
            ds::Track track;
            track.id = "t" + std::to_string(t + 1);
            for (int i = 0; i < perTrack; ++i) {
                const std::string id = "i" + std::to_string(t * perTrack + i + 1);
                if (t == 0 && i % 5 == 0) {  // a dissolve over every fifth cut of the tracks below
                    ds::Item region;
                    region.id = id;
                    region.kind = ds::ItemKind::fxregion;
                    region.start = std::int64_t(i) * kItemFrames - 6;
                    region.duration = 12;
                    region.fx.transition = i % 10 == 0 ? "dissolve" : "dip";
                    track.items.push_back(std::move(region));
                    continue;
                }
                ds::Item item = clip(id, std::int64_t(i) * kItemFrames, kItemFrames, t * 7 + i);
                if (t % 5 == 4 && i % 4 == 0) item.clip.timeline = "nest";
                if (i % 3 == 0) item.clip.keyframes[std::size_t(ds::AnimParam::scale)] = {{item.start, 1}, {item.start + 40, 1.2}};
                track.items.push_back(std::move(item));
            }
            if (t % 6 == 1) track.opacity = 0.8;
            timeline.tracks.push_back(std::move(track));
        }
        compositor.timelineById = [this](const std::string& id) { return id == "nest" ? &nested : nullptr; };
    }

    static ds::Item clip(const std::string& id, std::int64_t start, std::int64_t duration, int source) {
        ds::Item item;
        item.id = id;
        item.start = start;
        item.duration = duration;
        item.clip.source.path = path(source % kSources);
        return item;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_CompositeFrame(benchmark::State& state) {
    Fixture& f = fixture();
    std::size_t layers = 0;
    for (auto _ : state) {
        auto list = f.compositor.compositeFrame(f.timeline, "/p", f.items, kFrame + 3, true, false, true);
        layers = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["layers"] = double(layers);
}
BENCHMARK(BM_CompositeFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Segments(benchmark::State& state) {
    Fixture& f = fixture();
    std::size_t layers = 0;
    for (auto _ : state) {
        auto list = f.compositor.segments(f.timeline, "/p", f.items, kFrame, kFrame + kWindow - 1);
        layers = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["segments"] = double(layers);
}
BENCHMARK(BM_Segments)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double frame = reporter.medians["BM_CompositeFrame/"];
    const double range = reporter.medians["BM_Segments/"];
    const double budget = 1000.0 / 60;
    std::printf("compositeFrame %.3f ms (%.2f of the %.3f ms goal); segments over 3 s %.3f ms (%.2f of the %.3f ms goal)\n",
                frame, frame / (budget * 0.02), budget * 0.02, range, range / (budget * 0.10), budget * 0.10);
    benchmark::Shutdown();
    return 0;
}
