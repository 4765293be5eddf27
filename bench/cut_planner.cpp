// Planning a 3-minute song at 120 BPM with the energy range, three regions,
// ten forced and five suppressed cuts, then finding the pattern for a clip
// count. "budget_share" is one call's time over an eighth of a 60 Hz frame
// (2.08 ms) on one core; the goal is below 1.
#include <benchmark/benchmark.h>

#include <cmath>

#include "cadrell/clip_count.h"
#include "cadrell/cut_planner.h"
#include "dravkit/beats/beat_records.h"

namespace {

constexpr double kBudgetSeconds = 1.0 / 60 / 8;

dravkit::TrackBeatResult threeMinuteSong() {
    dravkit::TrackBeatResult r;
    r.bpm = 120;
    r.durationSec = 180;
    r.beatsPerBar = 4;
    for (int i = 0; i < 359; ++i) r.beats.push_back(0.24 + 0.5 * i);
    r.energyEnvelope.rate = 100;
    for (int k = 0; k < 18000; ++k)
        r.energyEnvelope.values.push_back(float(1e-3 + std::pow(std::sin(k * 0.0021) * std::sin(k * 0.00037), 2)));
    return r;
}

cadrell::Regions threeRegions() {
    cadrell::Regions regions(3);
    regions[0].settings.pattern = cadrell::CutPattern::range;  // energy, 0.25 to 1 s
    regions[1].startSec = 61.3;
    regions[1].settings.pattern = cadrell::CutPattern::bars;
    regions[2].startSec = 118.7;
    regions[2].settings.pattern = cadrell::CutPattern::range;
    regions[2].settings.range.maxSec = 2;
    regions[2].settings.range.subdivisionsBeats = {0.5, 1, 2, 4};
    return regions;
}

cadrell::CutSettings userCuts() {
    cadrell::CutSettings s;
    s.pattern = cadrell::CutPattern::range;
    for (int i = 0; i < 10; ++i)
        s.forcedCuts.push_back({7.3 + 17.1 * i, i % 3 == 0, i % 3 == 1 ? 7.6 + 17.1 * i : NAN});
    for (int i = 0; i < 5; ++i) s.suppressedCuts.push_back(12.9 + 33.3 * i);
    return s;
}

void reportShare(benchmark::State& state) {
    state.counters["budget_share"] = benchmark::Counter(double(state.iterations()) * kBudgetSeconds,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PlanRegions(benchmark::State& state) {
    const dravkit::TrackBeatResult song = threeMinuteSong();
    const cadrell::Regions regions = threeRegions();
    const cadrell::CutSettings settings = userCuts();
    std::vector<cadrell::Cut> cuts;
    for (auto _ : state) {
        cadrell::CutPlan plan = cadrell::planRegions(song, regions, settings, &cuts);
        benchmark::DoNotOptimize(plan);
    }
    reportShare(state);
}
BENCHMARK(BM_PlanRegions)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlanForClipCount(benchmark::State& state) {
    const dravkit::TrackBeatResult song = threeMinuteSong();
    for (auto _ : state) {
        // 65 clips: no candidate lies within a quarter of it, so all 13 plans are made.
        cadrell::CutPlan plan = cadrell::planForClipCount(song, 65, 25, cadrell::DurationRange{});
        benchmark::DoNotOptimize(plan);
    }
    reportShare(state);
}
BENCHMARK(BM_PlanForClipCount)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
