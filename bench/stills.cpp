// A 320-pixel preview of a 24-megapixel JPEG through the still reader,
// against a whole decode with libjpeg-turbo; time and peak memory.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "cq/image/still_reader.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// A photo-like picture: soft gradients with fine grain, quality 90.
const std::string& photoPath() {
    static const std::string path = [] {
        std::string p = "/tmp/cq-bench-still-" + std::to_string(::getpid()) + ".jpg";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        jpeg_compress_struct info;
        jpeg_error_mgr err;
        info.err = jpeg_std_error(&err);
        jpeg_create_compress(&info);
        jpeg_stdio_dest(&info, f);
        info.image_width = kWidth;
        info.image_height = kHeight;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 90, TRUE);
        jpeg_start_compress(&info, TRUE);
        std::mt19937 grain(7);
        std::vector<uint8_t> row(std::size_t(kWidth) * 3);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const int n = int(grain() % 17) - 8;
                row[std::size_t(x) * 3] = uint8_t(std::clamp(x * 255 / kWidth + n, 0, 255));
                row[std::size_t(x) * 3 + 1] = uint8_t(std::clamp(y * 255 / kHeight + n, 0, 255));
                row[std::size_t(x) * 3 + 2] = uint8_t(std::clamp(128 + ((x / 40 + y / 40) % 2) * 60 + n, 0, 255));
            }
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&info, &r, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        std::fclose(f);
        return p;
    }();
    return path;
}

bool preview() {
    dravkit::ui::Picture picture;
    std::string error;
    const bool ok = dravkit::ui::readStill(photoPath(), 320, picture, nullptr, 0, nullptr, error);
    benchmark::DoNotOptimize(picture.pixels.data());
    return ok && picture.width == 320;
}

// The peer: the whole picture decoded, as any reader without DCT scaling must.
bool wholeDecode() {
    std::FILE* f = std::fopen(photoPath().c_str(), "rb");
    if (!f) return false;
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    std::vector<uint8_t> pixels(std::size_t(info.output_width) * info.output_height * info.output_components);
    const std::size_t stride = std::size_t(info.output_width) * info.output_components;
    while (info.output_scanline < info.output_height) {
        JSAMPROW r = pixels.data() + info.output_scanline * stride;
        jpeg_read_scanlines(&info, &r, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    benchmark::DoNotOptimize(pixels.data());
    return true;
}

void BM_StillPreview320(benchmark::State& state) {
    for (auto _ : state)
        if (!preview()) state.SkipWithError("the preview failed");
}

void BM_LibjpegWholeDecode(benchmark::State& state) {
    for (auto _ : state)
        if (!wholeDecode()) state.SkipWithError("the decode failed");
}

void configure(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_StillPreview320)->Apply(configure);
BENCHMARK(BM_LibjpegWholeDecode)->Apply(configure);

// Peak resident memory of a child that does `work` once, above that of a
// child that does nothing (both start from this process's pages), in KiB.
long peakKib(bool (*work)()) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(work && !work() ? 1 : 0);
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    photoPath();
    // Measured before the benchmarks start any threads.
    const long idle = peakKib(nullptr), ours = peakKib(preview), peer = peakKib(wholeDecode);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double t = reporter.medians["BM_StillPreview320/"], p = reporter.medians["BM_LibjpegWholeDecode/"];
    if (t > 0 && p > 0)
        std::printf("24 MP JPEG at 320 px: %.2f ms = %.3fx a whole libjpeg-turbo decode (%.2f ms)\n", t, t / p, p);
    if (idle >= 0 && ours >= 0 && peer >= 0)
        std::printf("peak memory above idle: %ld KiB = %.3fx the whole decode's %ld KiB\n", ours - idle,
                    peer > idle ? double(ours - idle) / double(peer - idle) : 0.0, peer - idle);
    std::remove(photoPath().c_str());
    benchmark::Shutdown();
    return 0;
}
