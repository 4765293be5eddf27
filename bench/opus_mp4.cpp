// Ten minutes of stereo Opus in an MPEG-4 file decoded to planar floats by
// our reader, against the ffmpeg command line decoding it with libopus to
// raw floats.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "made_media.h"
#include "cq/media/mp4_opus.h"

namespace {

const std::string& movie() {
    static const std::string path =
        madeMedia("cq-bench-opus-10min.mp4", "-f lavfi -i \"sine=f=440:d=600,aformat=channel_layouts=stereo\" "
                                             "-c:a libopus -b:a 128k");
    return path;
}

void BM_OursDecode(benchmark::State& state) {
    if (movie().empty()) return state.SkipWithError("the test movie could not be made");
    cq::media::Mp4OpusTrack track;
    std::string error;
    if (!cq::media::readMp4OpusTrack(movie(), track, error)) return state.SkipWithError(error.c_str());
    std::vector<float> left(4096), right(4096);
    float* out[2] = {left.data(), right.data()};
    std::int64_t frames = 0;
    for (auto _ : state) {
        // Opening is part of the work, as it is for the command line.
        cq::media::Mp4OpusTrack copy;
        cq::media::readMp4OpusTrack(movie(), copy, error);
        cq::media::Mp4OpusReader reader(movie(), std::move(copy));
        while (const std::int64_t n = reader.read(out, 4096)) frames += n;
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["frames"] = double(frames) / double(state.iterations());
}

void BM_FfmpegDecode(benchmark::State& state) {
    if (movie().empty()) return state.SkipWithError("the test movie could not be made");
    const std::string command = "ffmpeg -nostdin -v error -c:a libopus -i " + movie() + " -f f32le -y /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
}

}  // namespace

BENCHMARK(BM_OursDecode)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_FfmpegDecode)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
