// A ripple trim and a move on long timelines: both must stay linear in the
// number of items, since a drag runs them on every pointer move.

#include "quor/edit/primitives.h"

#include "dravkit/sequence/records.h"

#include <benchmark/benchmark.h>

namespace {

namespace ds = dravkit::sequence;
using namespace quor::edit;

constexpr int kTracks = 20;

// Items of 10 frames with 5-frame gaps, spread evenly over the tracks.
ds::Sequence longTimeline(int items) {
    ds::Sequence s;
    s.tracks.resize(kTracks);
    for (int t = 0; t < kTracks; ++t) s.tracks[t].id = std::to_string(t + 1).insert(0, 1, 't');
    const int perTrack = items / kTracks;
    int n = 0;
    for (int t = 0; t < kTracks; ++t)
        for (int k = 0; k < perTrack; ++k) {
            ds::Item item;
            item.id = std::to_string(++n).insert(0, 1, 'i');
            item.start = 15LL * k;
            item.duration = 10;
            item.clip.in = 100;
            s.tracks[t].items.push_back(std::move(item));
        }
    return s;
}

const MediaRoomFn kFree = [](const ds::Item&) { return MediaRoom{}; };

// Trims the end of the first item of the top track: everything after it on
// all twenty Follow tracks moves.
void BM_RippleTrim(benchmark::State& state) {
    ds::Sequence s = longTimeline(static_cast<int>(state.range(0)));
    const std::string id = s.tracks[0].items[0].id;
    std::int64_t d = 3;
    for (auto _ : state) {
        std::string r = resizeItem(s, id, true, d, kFree);
        benchmark::DoNotOptimize(r);
        d = -d;
    }
    state.SetComplexityN(state.range(0));
}

// Moves an item from the middle of a track to the track below and back.
void BM_Move(benchmark::State& state) {
    ds::Sequence s = longTimeline(static_cast<int>(state.range(0)));
    const auto& track = s.tracks[5].items;
    const IdSet ids{track[track.size() / 2].id};
    std::int64_t t = 1;
    for (auto _ : state) {
        std::string r = moveItems(s, ids, 2 * t, t);
        benchmark::DoNotOptimize(r);
        t = -t;
    }
    state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_RippleTrim)->Arg(1000)->Arg(10000)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Move)->Arg(1000)->Arg(10000)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
