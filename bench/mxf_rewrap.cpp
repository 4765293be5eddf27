// MXF rewrap: a 10-second 1080p ProRes MXF with two mono 24-bit sound
// streams rewrapped into a QuickTime movie, against `ffmpeg -i … -map 0
// -c copy` into a .mov, alternated in each iteration so that both meet the
// same page cache; the counters give both and their ratio. The full read of
// the same frames at a far smaller picture shows that its time follows the
// packets, not the essence.

#include "cq/media/mxf_rewrap.h"
#include "dravkit/ui/mxf.h"

#include <benchmark/benchmark.h>

#include "bench/bench_folder.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const fs::path& folder() { return bench::scratchFolder(); }
const bench::ScratchCleanup cleanup("mxf");

// 250 frames at 25/1, with sound, made once.
std::string source(const std::string& size) {
    const std::string path = (folder() / ("src-" + size + ".mxf")).string();
    if (!fs::exists(path)) {
        const std::string command =
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=" + size +
            ":rate=25:duration=10 -f lavfi -i sine=sample_rate=48000:duration=10 -f lavfi -i "
            "sine=frequency=600:sample_rate=48000:duration=10 -map 0 -map 1 -map 2 -c:v prores_aw -profile:v 3 "
            "-c:a pcm_s24le '" + path + "'";
        if (std::system(command.c_str()) != 0) return {};
    }
    return path;
}

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void BM_RewrapAgainstFfmpegCopy(benchmark::State& state) {
    const std::string src = source("1920x1080");
    if (src.empty()) return state.SkipWithError("ffmpeg made no source");
    double ours = 0, peer = 0;
    int run = 0;
    for (auto _ : state) {
        const fs::path dir = folder() / ("out" + std::to_string(run++));
        fs::create_directories(dir);
        cq::media::setMxfRewrapFolder(dir.string());
        auto t = std::chrono::steady_clock::now();
        std::string error;
        const std::string movie = cq::media::playableVideoPath(src, &error);
        const double a = secondsSince(t);
        if (movie.empty()) return state.SkipWithError(error.c_str());
        t = std::chrono::steady_clock::now();
        const std::string copy = "ffmpeg -hide_banner -loglevel error -y -i '" + src + "' -map 0 -c copy '" +
                                 (dir / "ffmpeg.mov").string() + "'";
        if (std::system(copy.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
        const double b = secondsSince(t);
        ours += a;
        peer += b;
        state.SetIterationTime(a);
        fs::remove_all(dir);
    }
    state.counters["rewrap_ms"] = ours * 1000 / double(state.iterations());
    state.counters["ffmpeg_ms"] = peer * 1000 / double(state.iterations());
    state.counters["ratio"] = ours / peer;
}

// The full read of the same 250 frames, 1080p and 160x90.
void BM_FullRead(benchmark::State& state) {
    const std::string src = source(state.range(0) ? "1920x1080" : "160x90");
    if (src.empty()) return state.SkipWithError("ffmpeg made no source");
    for (auto _ : state) {
        dravkit::ui::MxfRecord record;
        benchmark::DoNotOptimize(dravkit::ui::readMxf(src, record, dravkit::ui::MxfFullRead));
    }
    state.counters["bytes"] = double(fs::file_size(src));
}

}  // namespace

BENCHMARK(BM_RewrapAgainstFfmpegCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);
BENCHMARK(BM_FullRead)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
