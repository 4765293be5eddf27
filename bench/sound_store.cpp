// The sound store's first decode of ten minutes of 48 kHz stereo FLAC and
// AAC (decoding, block pages, hashes and peak tables, nothing kept), against
// the same FFmpeg decode alone through the same reader in the same run.
// Goal: at most 10 % over the bare decode.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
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

void BM_BareDecode(benchmark::State& state) {
    const std::string& path = file(int(state.range(0)));
    if (path.empty()) return state.SkipWithError("the test file could not be made");
    std::vector<float> left(quor::sound::kReadFrames), right(left.size());
    float* channels[] = {left.data(), right.data()};
    for (auto _ : state) {
        cq::media::SoundFileReader reader(path);
        while (reader.read(channels, quor::sound::kReadFrames) > 0) benchmark::DoNotOptimize(left.data());
    }
}

void BM_StoreFirstDecode(benchmark::State& state) {
    const std::string& path = file(int(state.range(0)));
    if (path.empty()) return state.SkipWithError("the test file could not be made");
    for (auto _ : state) {
        quor::SoundStore store(nullptr);
        while (!store.findReady(path, true)) {
            if (!store.errorOf(path).empty()) return state.SkipWithError(store.errorOf(path).c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

void kinds(benchmark::internal::Benchmark* b) {
    b->ArgName("flac_aac")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);
    b->ReportAggregatesOnly(true);
}

}  // namespace

BENCHMARK(BM_BareDecode)->Apply(kinds);
BENCHMARK(BM_StoreFirstDecode)->Apply(kinds);

int main(int argc, char** argv) {
    cq::media::installSoundServices();
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* arg : {"flac_aac:0", "flac_aac:1"}) {
        const double bare = reporter.medians[std::string("BM_BareDecode/") + arg];
        const double store = reporter.medians[std::string("BM_StoreFirstDecode/") + arg];
        if (bare > 0)
            std::printf("%s: the store's first decode takes %.3f of the bare decode (goal: at most 1.10)\n",
                        arg[9] == '0' ? "FLAC" : "AAC", store / bare);
    }
    benchmark::Shutdown();
}
