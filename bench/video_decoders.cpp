// Twenty seconds of 1080p H.264 (8-bit, B-frames) and HEVC Main 10 decoded
// by our FFmpeg picture decoder into NV12 and P010 frames, the copy out of
// FFmpeg's planes included, against the ffmpeg command line decoding the
// same files to nothing (-f null) with the same number of decoder threads.
// Both are timed on the wall clock: the decoding runs on FFmpeg's threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

#include "made_media.h"
#include "cq/media/mf_video_decoder.h"

namespace {

enum Kind { kH264, kHevc10 };

struct Made {
    const char* name;
    const char* coding;
};
const Made kMade[] = {
    {"cq-bench-video-20s-h264.mp4", "-c:v libx264 -preset veryfast -bf 3 -b:v 12M -pix_fmt yuv420p"},
    {"cq-bench-video-20s-hevc10.mp4",
     "-c:v libx265 -preset ultrafast -b:v 8M -pix_fmt yuv420p10le -tag:v hvc1 -x265-params log-level=error"},
};

const std::string& file(Kind kind) {
    static std::string paths[2];
    std::string& path = paths[kind];
    if (path.empty())
        path = madeMedia(kMade[kind].name,
                         std::string("-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=20 ") + kMade[kind].coding);
    return path;
}

// The decoder's own choice: the machine's threads, at most 4.
int threads() { return int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)); }

void BM_Ours(benchmark::State& state) {
    const Kind kind = Kind(state.range(0));
    if (file(kind).empty()) return state.SkipWithError("the test file could not be made");
    std::int64_t frames = 0;
    cq::media::VideoFrame frame;
    for (auto _ : state) {
        // Opening is part of the work, as it is for the command line.
        std::string error;
        auto decoder = cq::media::MfVideoDecoder::create(file(kind), error, false);
        if (!decoder) return state.SkipWithError(error.c_str());
        int r;
        while ((r = decoder->next(frame, error, cq::media::kSkipNothing)) == 1) ++frames;
        if (r < 0) return state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    state.counters["frames"] = double(frames) / double(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

void BM_FfmpegCommandLine(benchmark::State& state) {
    const Kind kind = Kind(state.range(0));
    if (file(kind).empty()) return state.SkipWithError("the test file could not be made");
    const std::string command = "ffmpeg -nostdin -v error -threads " + std::to_string(threads()) + " -i " + file(kind) +
                                " -f null -";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
    state.counters["fps"] = benchmark::Counter(500.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void kinds(benchmark::internal::Benchmark* b) {
    b->ArgName("h264_hevc10");
    for (int k : {kH264, kHevc10}) b->Arg(k);
}

}  // namespace

BENCHMARK(BM_Ours)->Apply(kinds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_FfmpegCommandLine)
    ->Apply(kinds)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
