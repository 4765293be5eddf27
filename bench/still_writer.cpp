// A 3840x2160 16-bit still through the still writer, as a PNG of 16 bits
// and a HEIF of 10, against the ffmpeg command line writing the same raw
// picture as a 16-bit PNG.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "bench/median_reporter.h"
#include "cq/image/still_writer.h"

namespace {

constexpr int kWidth = 3840, kHeight = 2160;
const bench::ScratchCleanup cleanup("stills");

std::string inFolder(const std::string& name) { return (bench::scratchFolder() / name).string(); }

// A graded frame: smooth gradients with a little grain, opaque.
const std::vector<std::uint16_t>& picture() {
    static const std::vector<std::uint16_t> pixels = [] {
        std::vector<std::uint16_t> p(std::size_t(kWidth) * kHeight * 4);
        std::mt19937 grain(11);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int n = int(grain() % 257) - 128;
                std::uint16_t* px = &p[(std::size_t(y) * kWidth + std::size_t(x)) * 4];
                px[0] = std::uint16_t(std::clamp(x * 65535 / kWidth + n, 0, 65535));
                px[1] = std::uint16_t(std::clamp(y * 65535 / kHeight + n, 0, 65535));
                px[2] = std::uint16_t(std::clamp(20000 + ((x / 64 + y / 64) % 2) * 20000 + n, 0, 65535));
                px[3] = 65535;
            }
        return p;
    }();
    return pixels;
}

void writeWith(benchmark::State& state, int kind, const char* name) {
    const auto& pixels = picture();
    for (auto _ : state) {
        std::string error;
        if (!cq::image::writeStill16(inFolder(name), kind, kWidth, kHeight, pixels, 6, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
}

void BM_StillPng16(benchmark::State& state) { writeWith(state, 1, "ours.png"); }
void BM_StillHeif10(benchmark::State& state) { writeWith(state, 3, "ours.heic"); }

void BM_FfmpegPng16(benchmark::State& state) {
    const std::string raw = inFolder("picture.rgba64le");
    {
        const auto& pixels = picture();
        std::ofstream(raw, std::ios::binary)
            .write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size() * 2));
    }
    const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt rgba64le -s " + std::to_string(kWidth) + "x" +
                                std::to_string(kHeight) + " -i " + raw + " -frames:v 1 " + inFolder("peer.png");
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
}

BENCHMARK(BM_StillPng16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_StillHeif10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_FfmpegPng16)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* what, const std::string& ours, const std::string& peer) {
        const double a = reporter.medians[ours], b = reporter.medians[peer];
        if (a > 0 && b > 0) std::printf("%-34s ours %.1f ms, ffmpeg %.1f ms: %.2fx its time\n", what, a, b, a / b);
    };
    ratio("PNG 16 bits, 3840x2160", "BM_StillPng16/", "BM_FfmpegPng16/");
    ratio("HEIF 10 bits, 3840x2160", "BM_StillHeif10/", "BM_FfmpegPng16/");
    return 0;
}
