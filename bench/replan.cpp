// A full re-plan of an Auto Cadrell item: a 3-minute song at 120 BPM, three
// regions, forced and suppressed cuts, 20 manual choices, 10 locked clips, a
// ripple delete and a pool of 500 sources (300 stills, 200 videos), dealt
// by shuffle with sources shown again. The re-plan runs from the project to
// the assigned slots. "budget_share" is one re-plan over a quarter of a
// 60 Hz frame (4.17 ms) on one core; the goal is below 1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

#include "bench_folder.h"
#include "tests/cadrell/replan_steps.h"

namespace {

constexpr double kBudgetSeconds = 1.0 / 60 / 4;

const bench::ScratchCleanup cleanup("replan");

dravkit::TrackBeatResult threeMinuteSong() {
    dravkit::TrackBeatResult r = plannertest::steadySong(120, 0.24, 359, 180, 0);
    plannertest::addSwingingEnergy(r, 7.3);
    return r;
}

cadrell::ProjectData bigProject(const dravkit::TrackBeatResult& song, const std::string& folder) {
    cadrell::ProjectData p;
    p.hasRegions = true;
    p.selectedRegion = 2;
    p.regions.resize(3);
    p.regions[1].startSec = 61.3;
    p.regions[1].pattern = cadrell::ProjectData::kBars;
    p.regions[2].startSec = 118.7;
    p.regions[2].maxSec = 2;
    p.regions[2].subdivisionsBeats = {0.5, 1, 2, 4};
    for (int i = 0; i < 10; ++i) p.forcedCuts.push_back({7.3 + 17.1 * i, i % 3 == 0, NAN});
    for (int i = 0; i < 5; ++i) p.suppressedCuts.push_back(12.9 + 33.3 * i);
    p.poolOrder = 1;
    p.poolStrategy = 1;
    p.poolSeed = 11;
    p.again = true;
    p.skipHeadSec = 0.5;

    // Choices on the clips of the plan as it stands.
    cadrell::MediaPool none(replantest::fakeServices(), {}, [] {});
    const replantest::Replan first = replantest::replan(song, 180, p, none);
    const std::vector<cadrell::PlanClip>& clips = first.plan.clips;
    for (int i = 0; i < 20; ++i) {
        const cadrell::PlanClip& c = clips[std::size_t(i * 11 + 3) % clips.size()];
        char name[64];
        std::snprintf(name, sizeof name, "/v%03d_%ds.mov", i * 7 % 200, 4 + i * 7 % 200 % 37);
        p.manual.push_back({c.index - 1, c.startSec, folder + name, "", 0, 0.25 * i});
    }
    for (int i = 0; i < 10; ++i) p.locked.push_back(clips[std::size_t(i * 17 + 5) % clips.size()].startSec);
    p.rippledSlots = {40};
    return p;
}

void BM_Replan(benchmark::State& state) {
    const std::string folder = bench::scratchFolder().string();
    for (int i = 0; i < 300; ++i) std::ofstream(folder + "/s" + std::to_string(1000 + i) + ".jpg") << "x";
    for (int i = 0; i < 200; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/v%03d_%ds.mov", i, 4 + i % 37);
        std::ofstream(folder + name) << "x";
    }
    cadrell::MediaPool pool(replantest::fakeServices(), {}, [] {});
    cadrell::MediaPool::ScanCounts counts;
    std::string error;
    if (!pool.scanFolder(folder, counts, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (int i = 0; i < 4000 && pool.isBusy(); ++i) {
        pool.update(i, 4);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pool.update(1, 4);
    if (pool.usableSources().size() != 500 || !pool.allVideosProbed()) {
        state.SkipWithError("the pool did not open its 500 sources");
        return;
    }
    const dravkit::TrackBeatResult song = threeMinuteSong();
    const cadrell::ProjectData project = bigProject(song, folder);
    int64_t slots = 0, manual = 0;
    for (auto _ : state) {
        const replantest::Replan r = replantest::replan(song, 180, project, pool);
        slots = int64_t(r.assignment.slots.size());
        manual = std::count_if(r.assignment.slots.begin(), r.assignment.slots.end(),
                               [](const cadrell::SlotClip& s) { return s.manual; });
        benchmark::DoNotOptimize(r);
    }
    state.counters["slots"] = double(slots);
    state.counters["manual"] = double(manual);
    state.counters["budget_share"] = benchmark::Counter(double(state.iterations()) * kBudgetSeconds,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Replan)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
