// Ten seconds of 1080p H.264 and of ProRes 422 HQ read by a frame reader
// into full-size BGRA pictures (decode, conversion on the reading thread,
// the consumer taking every picture), against the ffmpeg command line
// converting the same files to BGRA for nothing (-pix_fmt bgra -f null)
// with the same number of decoder threads. Wall clock for both.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "made_media.h"
#include "cq/media/frame_reader.h"
#include "cq/media/media_open.h"
#include "dravkit/ui/decoded_frame.h"

namespace {

constexpr double kFrames = 250;  // 10 s at 25 frames a second

const std::string& file(int kind) {
    static std::string paths[2];
    static const char* names[2] = {"cq-bench-reader-10s-h264.mp4", "cq-bench-reader-10s-prores.mov"};
    static const char* codings[2] = {"-c:v libx264 -preset veryfast -bf 3 -b:v 12M -pix_fmt yuv420p",
                                     "-c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le"};
    if (paths[kind].empty())
        paths[kind] = madeMedia(names[kind], std::string("-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=10 ") +
                                                 codings[kind]);
    return paths[kind];
}

// The reader's decoders share the cores with the frame engine's three.
int threads() { return cq::media::decoderThreadsFor(4); }

void BM_FrameReader(benchmark::State& state) {
    const std::string& path = file(int(state.range(0)));
    if (path.empty()) return state.SkipWithError("the test file could not be made");
    double frames = 0;
    for (auto _ : state) {
        cq::media::clearVideoDecoderCache();  // opening counts, as for the command line
        cq::media::FrameReader reader;
        std::string error;
        if (!reader.start(path, 0, 1000, 0, error)) return state.SkipWithError(error.c_str());
        dravkit::ui::DecodedFrame frame;
        while (reader.next(frame)) ++frames;
        if (!reader.error().empty()) return state.SkipWithError(reader.error().c_str());
        reader.stop();
    }
    cq::media::clearVideoDecoderCache();
    state.counters["threads"] = threads();
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}

void BM_FfmpegCommandLineBgra(benchmark::State& state) {
    const std::string& path = file(int(state.range(0)));
    if (path.empty()) return state.SkipWithError("the test file could not be made");
    const std::string command =
        "ffmpeg -nostdin -v error -threads " + std::to_string(threads()) + " -i " + path + " -pix_fmt bgra -f null -";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
    state.counters["threads"] = threads();
    state.counters["fps"] = benchmark::Counter(kFrames * double(state.iterations()), benchmark::Counter::kIsRate);
}

void kinds(benchmark::internal::Benchmark* b) {
    b->ArgName("h264_prores");
    for (int k : {0, 1}) b->Arg(k);
}

}  // namespace

BENCHMARK(BM_FrameReader)->Apply(kinds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_FfmpegCommandLineBgra)->Apply(kinds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
