// The source preview of a 60-second 1080p H.264 movie (GOP of 2 s, as a
// phone writes it) against one ffmpeg command line that writes the same
// twelve frames (each five-second slot's first) as 320x180 JPEGs, in one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "made_media.h"
#include "median_reporter.h"
#include "cq/app/preview_services.h"
#include "cq/media/media_open.h"

namespace {

const std::string& movie() {
    static const std::string path = madeMedia(
        "cq-bench-preview-60s-h264.mp4", "-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=60 -c:v libx264 "
                                         "-preset veryfast -g 50 -pix_fmt yuv420p");
    return path;
}

void BM_MakePreview(benchmark::State& state) {
    if (movie().empty()) return state.SkipWithError("the movie could not be made");
    const quor::preview::PreviewServices services = cq::app::previewServices();
    for (auto _ : state) {
        cq::media::clearVideoDecoderCache();  // opened afresh, as the command line does
        quor::preview::Index index;
        std::string error;
        if (!quor::preview::makePreview(services, movie(), quor::preview::fileIdOf(movie()), {}, index, error))
            return state.SkipWithError(error.c_str());
        if (index.frames.size() != 12) return state.SkipWithError("not twelve frames");
    }
}

void BM_CommandLinePreview(benchmark::State& state) {
    if (movie().empty()) return state.SkipWithError("the movie could not be made");
    const std::string folder = (std::filesystem::temp_directory_path() / "cq-bench-preview-cli").string();
    std::filesystem::create_directories(folder);
    const std::string command = "ffmpeg -nostdin -v error -y -i " + movie() +
                                " -vf \"select='lt(mod(t\\,5)\\,0.04)',scale=320:180\" -fps_mode passthrough "
                                "-frames:v 12 -q:v 5 " + folder + "/f%02d.jpg";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
    std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_MakePreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CommandLinePreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    // The previews go to a data folder of the run's own.
    std::string data = (std::filesystem::temp_directory_path() / "cq-bench-preview-XXXXXX").string();
    if (::mkdtemp(data.data())) ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.medians["BM_MakePreview/"], peer = reporter.medians["BM_CommandLinePreview/"];
    if (ours > 0 && peer > 0)
        std::printf("%-34s ours %.1f ms, peer %.1f ms: %.2fx its time (goal: at most 0.5x)\n",
                    "preview of 60 s of 1080p", ours, peer, ours / peer);
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
    return 0;
}
