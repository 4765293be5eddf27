// Twenty seconds of 1080p H.264 (8-bit, B-frames) and HEVC Main 10 decoded
// by our FFmpeg picture decoder into NV12 and P010 frames, the copy out of
// FFmpeg's planes included, against the ffmpeg command line decoding the
// same files to nothing (-f null) with the same number of decoder threads.
// Both are timed on the wall clock: the decoding runs on FFmpeg's threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <thread>

#include "made_media.h"
#include "whole_movie.h"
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
    readWholeMovie(state,
                   [&](std::string& error) { return cq::media::MfVideoDecoder::create(file(kind), error, false); });
}

void BM_FfmpegCommandLine(benchmark::State& state) {
    const Kind kind = Kind(state.range(0));
    if (file(kind).empty()) return state.SkipWithError("the test file could not be made");
    commandLineDecode(state, file(kind), threads(), 500);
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
