// The sound store's first decode of ten minutes of 48 kHz stereo FLAC and
// AAC (decoding, hashes and peak tables; no block wanted, so none is
// copied or kept), against the same FFmpeg decode alone through the same
// reader, each pair in turn. Goal: at most 10 % over the bare decode. For
// comparison, the same with every block wanted: 220 MB copied and kept.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "cq/media/movie_sound.h"
#include "made_media.h"
#include "median_reporter.h"
#include "quor/audio/sound_store.h"

namespace {

const char* const kNames[] = {"cq-bench-store-10min.flac", "cq-bench-store-10min.m4a"};
const char* const kCodings[] = {"-c:a flac", "-c:a aac -b:a 192k"};

const std::string& file(int kind) {
    static std::string paths[2];
    if (paths[kind].empty())
        paths[kind] = madeMedia(kNames[kind], std::string("-f lavfi -i \"anoisesrc=d=600:c=pink:r=48000:a=0.2,"
                                                          "aformat=channel_layouts=stereo\" ") +
                                                  kCodings[kind]);
    return paths[kind];
}

void bareDecode(const std::string& path) {
    std::vector<float> left(quor::sound::kReadFrames), right(left.size());
    float* channels[] = {left.data(), right.data()};
    cq::media::SoundFileReader reader(path);
    while (reader.read(channels, quor::sound::kReadFrames) > 0) benchmark::DoNotOptimize(left.data());
}

// The store's first decode of a file, with every block wanted (copied and
// kept) when `keepAll`; the error when it failed.
std::string storeDecode(const std::string& path, bool keepAll) {
    // Woken by the store's change note, as the editor is: polling would cost
    // this process wake-ups the bare decode does not have.
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t changes = 0, seen = 0;
    quor::SoundStore store([&] {
        std::lock_guard<std::mutex> lock(mutex);
        ++changes;
        changed.notify_one();
    });
    const int key = 0;
    if (keepAll) store.takeBlocks(&key, {{path, 0, 600, false}});
    while (!store.findReady(path, true)) {
        if (!store.errorOf(path).empty()) return store.errorOf(path);
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(1), [&] { return changes != seen; });
        seen = changes;
    }
    return {};
}

double secondsOf(const std::function<void()>& work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// Seconds of the bare decodes and of the store's, by kind.
std::vector<double> gBare[2], gStore[2];

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The bare decode and the store's first decode, one after the other in each
// iteration: the machine's drift over the run touches both alike. The
// bare decode's own time swings by a quarter between runs here, so the
// ratio is that of the two medians. The time reported is the store's.
void BM_StoreFirstDecode(benchmark::State& state) {
    const int kind = int(state.range(0));
    const std::string& path = file(kind);
    if (path.empty()) return state.SkipWithError("the test file could not be made");
    for (auto _ : state) {
        const double bare = secondsOf([&] { bareDecode(path); });
        std::string error;
        const double store = secondsOf([&] { error = storeDecode(path, false); });
        if (!error.empty()) return state.SkipWithError(error.c_str());
        gBare[kind].push_back(bare);
        gStore[kind].push_back(store);
        state.SetIterationTime(store);
        state.counters["bare_ms"] = bare * 1e3;
    }
}

void BM_StoreFirstDecodeKeepingAll(benchmark::State& state) {
    const std::string& path = file(int(state.range(0)));
    if (path.empty()) return state.SkipWithError("the test file could not be made");
    for (auto _ : state) {
        const std::string error = storeDecode(path, true);
        if (!error.empty()) return state.SkipWithError(error.c_str());
    }
}

void kinds(benchmark::internal::Benchmark* b) {
    b->ArgName("flac_aac")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
    b->ReportAggregatesOnly(true);
}

}  // namespace

BENCHMARK(BM_StoreFirstDecode)->Apply(kinds)->UseManualTime();
BENCHMARK(BM_StoreFirstDecodeKeepingAll)->Apply(kinds);

int main(int argc, char** argv) {
    cq::media::installSoundServices();
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int kind = 0; kind < 2; ++kind) {
        if (gBare[kind].empty()) continue;
        const double bare = median(gBare[kind]), store = median(gStore[kind]);
        const std::string arg = std::string("/flac_aac:") + char('0' + kind);
        const double keepingAll = reporter.medians["BM_StoreFirstDecodeKeepingAll" + arg] / 1e3;
        std::printf("%s: the store's first decode takes %.3f of the bare decode (medians of %zu pairs, %.0f and %.0f "
                    "ms; goal: at most 1.10); with every block wanted and kept %.3f\n",
                    kind == 0 ? "FLAC" : "AAC", store / bare, gBare[kind].size(), store * 1e3, bare * 1e3,
                    keepingAll / bare);
    }
    benchmark::Shutdown();
}
