// One frame of a panel that shows 1,000 tiles of a media pool holding 4,096
// thumbnails: each tile asks for its picture (requestFrame) and takes it
// (frameReady). "goal_share" is the frame's cost over the goal, a twentieth
// of a 60 Hz frame (0.83 ms); below 1 meets it.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cadrell/media_pool.h"

namespace {

constexpr int kSources = 64;
constexpr int kFrames = 64;  // per source: 4,096 entries
constexpr int kTiles = 1000;
constexpr double kGoalSeconds = 1.0 / 60 / 20;

cadrell::MediaPool::Services fakeServices() {
    cadrell::MediaPool::Services s;
    s.probeMovie = [](const std::string&, quor::sound::MediaInfo& f, std::string&) {
        f.durationSeconds = 60;
        return true;
    };
    auto paint = [](cadrell::DecodedPicture& p, int32_t size) {
        p.width = size;
        p.height = size / 2;
        p.pixels.assign(std::size_t(p.width) * std::size_t(p.height) * 4, 128);
    };
    s.decodeFrameAt = [paint](const std::string&, int64_t, int32_t, int32_t size, cadrell::DecodedPicture& picture,
                              cadrell::DecodedPicture* thumb, int32_t thumbSize, std::string&, bool) {
        paint(picture, size);
        if (thumb) paint(*thumb, thumbSize);
        return true;
    };
    auto next = std::make_shared<int32_t>(1);
    s.makeImage = [next](int32_t, int32_t, const uint8_t*, bool) { return (*next)++; };
    s.deleteImage = [](int32_t) {};
    return s;
}

void BM_PoolTilesFrame(benchmark::State& state) {
    cadrell::MediaPool::Config cfg;
    cfg.thumbSize = 16;
    cadrell::MediaPool pool(fakeServices(), cfg, nullptr);
    std::string error;
    for (int i = 0; i < kSources; ++i) pool.addFile("/media/day 2/A00" + std::to_string(i) + "_C001.mov", error);
    std::vector<cadrell::FrameKey> keys;
    for (int s = 0; s < kSources; ++s)
        for (int f = 0; f < kFrames; ++f) keys.push_back({s, f * 1001, 24000, false, 0});
    int64_t mark = 0;
    for (int round = 0; round < 2000 && pool.thumbCount < int32_t(keys.size()); ++round) {
        for (const cadrell::FrameKey& k : keys) pool.requestFrame(k, false, true, 1);
        pool.update(++mark, 4);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (pool.thumbCount != int32_t(keys.size())) {
        state.SkipWithError("the thumbnails were not all made");
        return;
    }
    // The visible tiles: a window of the keys, moving by a row a frame.
    std::size_t first = 0;
    for (auto _ : state) {
        for (int t = 0; t < kTiles; ++t) {
            const cadrell::FrameKey& k = keys[(first + std::size_t(t) * 4) % keys.size()];
            pool.requestFrame(k, false, true, 1);
            benchmark::DoNotOptimize(pool.frameReady(k));
        }
        first = (first + 8) % keys.size();
    }
    state.counters["goal_share"] =
        benchmark::Counter(double(state.iterations()) * kGoalSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PoolTilesFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
