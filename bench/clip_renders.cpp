// One application frame's upkeep of clip effects renders and the viewer's
// layer list: quor::Compositor::keepClipRenders then compositeFrame, on a
// 20-track timeline of 1,000 clips with plug-ins whose renders are all made
// (render-cache hits, their movies read). Goal on one core: within 5 % of the
// 16.7 ms frame budget.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "dravkit/sequence/json.h"
#include "dravkit/sequence/records.h"
#include "known_sources.h"
#include "median_reporter.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/cadrell/render_jobs.h"
#include "quor/compositor/compositor.h"
#include "tests/quor/compositor/render_jobs_fake.h"

namespace {

namespace ds = dravkit::sequence;
constexpr int kTracks = 20, kClips = 1000, kSources = 97;
constexpr std::int64_t kClipFrames = 50, kFrame = 1203;

// Every render asked is already in the cache.
class CachedRenders : public quor::test::FakeRenderJobs {
public:
    std::map<int, quor::RenderJobStatus> cached;

    int submit(const cadrell::RenderSpec& order) override {
        const std::string key = order.source + "|" + std::to_string(order.startSec) + "|" + order.effects;
        auto [it, added] = byKey.emplace(key, int(byKey.size()) + 1);
        if (added) {
            quor::RenderJobStatus& s = cached[it->second];
            s.state = cadrell::Ready;
            s.progress = 1;
            s.fromCache = true;
            s.output = "/cache/effects/render_" + std::to_string(it->second) + ".mov";
        }
        return it->second;
    }
    bool statusOf(int id, quor::RenderJobStatus& out) const override {
        auto it = cached.find(id);
        if (it == cached.end()) return false;
        out = it->second;
        return true;
    }
};

struct Fixture : KnownSources {
    ds::Sequence timeline;
    quor::CadrellItems items;
    CachedRenders queue;

    Fixture() : KnownSources(kSources) {
        ds::Json effects;
        std::string error;
        ds::Json::parse(R"([{"plugin": "com.example.glow", "params": {"amount": 0.5, "radius": 12}}])", effects,
                        error);
        const int perTrack = kClips / kTracks;
        for (int t = 0; t < kTracks; ++t) {
            ds::Track track;
            track.id = "t" + std::to_string(t + 1);
            for (int i = 0; i < perTrack; ++i) {
                ds::Item item;
                item.id = "c" + std::to_string(t * perTrack + i + 1);
                item.start = std::int64_t(i) * kClipFrames;
                item.duration = kClipFrames;
                item.clip.in = (t * 31 + i * 7) % 1000;
                item.clip.source.path = path((t * 7 + i) % kSources);
                item.clip.effects = effects;
                track.items.push_back(std::move(item));
            }
            timeline.tracks.push_back(std::move(track));
        }
        timeline.width = 1920;
        timeline.height = 1080;
        items.renderQueue = &queue;
        items.timelineWidth = 1920;
        items.timelineHeight = 1080;
        // Ask every render once, then let the pool know the made movies.
        compositor.keepClipRenders(timeline, "/p", items);
        for (const auto& [id, status] : queue.cached) {
            quor::sound::MediaInfo info;
            info.width = 1920;
            info.height = 1080;
            info.frameDuration = 1;
            info.frameScale = 25;
            info.durationSeconds = 2.04;
            known[status.output] = pool.addRemoved(status.output, true, info, {});
        }
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_ClipRendersFrame(benchmark::State& state) {
    Fixture& f = fixture();
    std::size_t layers = 0;
    bool ready = false;
    for (auto _ : state) {
        f.compositor.keepClipRenders(f.timeline, "/p", f.items);
        auto list = f.compositor.compositeFrame(f.timeline, "/p", f.items, kFrame, true, false, true);
        layers = list.size();
        ready = f.compositor.allClipRendersReady;
        benchmark::DoNotOptimize(list);
    }
    state.counters["layers"] = double(layers);
    state.counters["ready"] = ready ? 1 : 0;
    state.counters["renders"] = double(f.queue.cached.size());
}
BENCHMARK(BM_ClipRendersFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The viewer's layer list alone, to tell the two apart.
void BM_CompositeFrameOnly(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto list = f.compositor.compositeFrame(f.timeline, "/p", f.items, kFrame, true, false, true);
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_CompositeFrameOnly)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double frame = reporter.medians["BM_ClipRendersFrame/"];
    const double alone = reporter.medians["BM_CompositeFrameOnly/"];
    const double goal = 1000.0 / 60 * 0.05;
    std::printf("keepClipRenders + compositeFrame over %d clips with made renders: %.3f ms (%.2f of the %.3f ms goal; "
                "compositeFrame alone %.3f ms)\n",
                kClips, frame, frame / goal, goal, alone);
    benchmark::Shutdown();
    return 0;
}
