// Ten seconds of 1080p ProRes movies (422 HQ, and 4444 with alpha) decoded
// through our ProRes movie decoder into 16-bit planar frames, opening and
// the copy into the frame included, against the ffmpeg command line decoding
// the same files to nothing (-f null) with as many threads as ours uses.
// Both are timed on the wall clock: the slices run on worker threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "made_media.h"
#include "median_reporter.h"
#include "whole_movie.h"
#include "cq/media/media_open.h"

namespace {

enum Kind { kHq, k4444 };

struct Made {
    const char* name;
    const char* label;
    const char* arguments;
};
// Grain over the test pattern keeps the slices as busy as camera pictures.
const Made kMade[] = {
    {"cq-bench-prores-10s-hq.mov", "422 HQ",
     "-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=10 -vf noise=alls=12:allf=t "
     "-c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le"},
    {"cq-bench-prores-10s-4444.mov", "4444 + alpha",
     "-filter_complex \"testsrc2=s=1920x1080:r=25:d=10,noise=alls=12:allf=t,format=yuv444p10le[c];"
     "testsrc=s=1920x1080:r=25:d=10,format=gray[a];[c][a]alphamerge,format=yuva444p10le\" "
     "-c:v prores_ks -profile:v 4"},
};

const std::string& file(Kind kind) {
    static std::string paths[2];
    std::string& path = paths[kind];
    if (path.empty()) path = madeMedia(kMade[kind].name, kMade[kind].arguments);
    return path;
}

// The decoder's own choice: half the machine's threads, 1 to 4.
int threads() { return std::clamp(int(std::thread::hardware_concurrency()) / 2, 1, 4); }

void BM_Ours(benchmark::State& state) {
    const Kind kind = Kind(state.range(0));
    if (file(kind).empty()) return state.SkipWithError("the test file could not be made");
    readWholeMovie(state, [&](std::string& error) { return cq::media::openProResMovieDecoder(file(kind), error); });
}

void BM_FfmpegCommandLine(benchmark::State& state) {
    const Kind kind = Kind(state.range(0));
    if (file(kind).empty()) return state.SkipWithError("the test file could not be made");
    commandLineDecode(state, file(kind), threads(), 250);
}

void kinds(benchmark::internal::Benchmark* b) {
    b->ArgName("hq_4444");
    for (int k : {kHq, k4444}) b->Arg(k);
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_Ours)->Apply(kinds);
BENCHMARK(BM_FfmpegCommandLine)->Apply(kinds);

}  // namespace

int main(int argc, char** argv) {
    // Ours and the peer's repetitions take turns, so that a change in the
    // machine's load falls on both alike.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int k : {kHq, k4444}) {
        const std::string args = "hq_4444:" + std::to_string(k);
        const double ours = reporter.medians["BM_Ours/" + args];
        const double peer = reporter.medians["BM_FfmpegCommandLine/" + args];
        if (ours > 0 && peer > 0)
            std::printf("10 s of 1080p %s, %d threads: ours %.0f ms, ffmpeg %.0f ms: %.2fx its speed\n",
                        kMade[k].label, threads(), ours, peer, peer / ours);
    }
    return 0;
}
