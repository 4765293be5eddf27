// Opening media, each against its peer in the same run:
// - frame conversion of a 1080p NV12 frame to 640x360 and 1920x1080 BGRA
//   against sws_scale (bilinear, one thread);
// - a still at 20 random times of a 20 s 1080p H.264 movie against the
//   ffmpeg command line's `-ss T -frames:v 1`, less its own start-up;
// - the whole sound of 10 minutes of AAC against `ffmpeg -vn -f f32le`.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "made_media.h"
#include "median_reporter.h"
#include "cq/media/frame_convert.h"
#include "cq/media/media_open.h"
#include "cq/media/movie_sound.h"
#include "cq/media/movie_still.h"

namespace {

constexpr int kW = 1920, kH = 1080;
const int kSizes[2][2] = {{640, 360}, {1920, 1080}};

const cq::media::VideoFrame& nv12Frame() {
    static const cq::media::VideoFrame frame = [] {
        cq::media::VideoFrame f;
        f.width = kW, f.height = kH, f.rowBytes = kW, f.chromaOffset = std::int64_t(kW) * kH;
        f.pixels.resize(std::size_t(kW) * kH * 3 / 2);
        std::mt19937 random(3);
        for (std::size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = std::uint8_t(16 + (i % 200) + random() % 8);
        return f;
    }();
    return frame;
}

void BM_ConvertFrame(benchmark::State& state) {
    const int tw = kSizes[state.range(0)][0], th = kSizes[state.range(0)][1];
    std::vector<std::uint8_t> out(std::size_t(tw) * std::size_t(th) * 4);
    const cq::media::FrameColour colour{1, 1, 1, false};
    for (auto _ : state)
        if (!cq::media::convertFrame(nv12Frame(), colour, {tw, th, 0, cq::media::kBgra, false}, out.data(), tw * 4))
            return state.SkipWithError("refused");
}

void BM_SwsScale(benchmark::State& state) {
    const int tw = kSizes[state.range(0)][0], th = kSizes[state.range(0)][1];
    std::vector<std::uint8_t> out(std::size_t(tw) * std::size_t(th) * 4);
    SwsContext* c = sws_getContext(kW, kH, AV_PIX_FMT_NV12, tw, th, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    const cq::media::VideoFrame& f = nv12Frame();
    const std::uint8_t* src[4] = {f.pixels.data(), f.pixels.data() + f.chromaOffset};
    const int srcStride[4] = {kW, kW};
    std::uint8_t* dst[4] = {out.data()};
    const int dstStride[4] = {tw * 4};
    for (auto _ : state) sws_scale(c, src, srcStride, 0, kH, dst, dstStride);
    sws_freeContext(c);
}

const std::string& movie() {
    static const std::string path = madeMedia(
        "cq-bench-still-20s-h264.mp4", "-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=20 -c:v libx264 "
                                       "-preset veryfast -bf 3 -pix_fmt yuv420p");
    return path;
}

std::vector<double> stillTimes() {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> at(0, 19.9);
    std::vector<double> times;
    for (int i = 0; i < 20; ++i) times.push_back(at(random));
    return times;
}

void BM_MovieStill(benchmark::State& state) {
    if (movie().empty()) return state.SkipWithError("the movie could not be made");
    cq::media::clearVideoDecoderCache();
    for (auto _ : state) {
        for (double t : stillTimes()) {
            dravkit::ui::Picture picture;
            std::string error;
            if (!dravkit::ui::movieStill(movie(), std::int64_t(t * 1000), 1000, 640, picture, nullptr, 0, nullptr, error))
                return state.SkipWithError(error.c_str());
        }
    }
}

double secondsOf(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each still is one command line; its start-up (opening the movie and
// decoding nothing) is measured in the same iteration and taken away.
void BM_CommandLineStill(benchmark::State& state) {
    if (movie().empty()) return state.SkipWithError("the movie could not be made");
    const std::string startUp = "ffmpeg -nostdin -v error -threads 4 -i " + movie() + " -frames:v 0 -f null - ";
    for (auto _ : state) {
        double seconds = 0;
        for (double t : stillTimes()) {
            char command[512];
            std::snprintf(command, sizeof command,
                          "ffmpeg -nostdin -v error -threads 4 -ss %.3f -i %s -frames:v 1 -s 640x360 -pix_fmt rgba "
                          "-f rawvideo -y /dev/null",
                          t, movie().c_str());
            const double one = secondsOf(command), idle = secondsOf(startUp);
            if (one < 0 || idle < 0) return state.SkipWithError("ffmpeg failed");
            seconds += std::max(one - idle, 0.0);
        }
        state.SetIterationTime(seconds);
    }
}

const std::string& aac() {
    static const std::string path = madeMedia("cq-bench-sound-10min-aac.m4a",
                                              "-f lavfi -i sine=frequency=440:duration=600 -ac 2 -c:a aac -b:a 192k");
    return path;
}

void BM_DecodeMovieSound(benchmark::State& state) {
    if (aac().empty()) return state.SkipWithError("the sound could not be made");
    for (auto _ : state) {
        dravkit::AudioBuffer audio;
        cq::media::AudioInfo info;
        std::string error;
        if (!cq::media::decodeMovieSound(aac(), audio, info, error)) return state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(audio.samples.data());
    }
}

void BM_CommandLineSound(benchmark::State& state) {
    if (aac().empty()) return state.SkipWithError("the sound could not be made");
    const std::string command = "ffmpeg -nostdin -v error -i " + aac() + " -vn -f f32le - > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
}

std::int64_t residentKiB() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long long kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmRSS: %lld kB", &kib) == 1) break;
    std::fclose(f);
    return kib;
}

// What the cache's 16 idle decoders of a 4K movie hold, each having decoded
// a frame before it was given back.
void BM_IdleDecoders4K(benchmark::State& state) {
    const std::string path = madeMedia("cq-bench-4k-2s-h264.mp4", "-f lavfi -i testsrc2=size=3840x2160:rate=25:duration=2 "
                                                                  "-c:v libx264 -preset ultrafast -pix_fmt yuv420p");
    if (path.empty()) return state.SkipWithError("the movie could not be made");
    for (auto _ : state) {
        cq::media::clearVideoDecoderCache();
        malloc_trim(0);
        const std::int64_t before = residentKiB();
        std::vector<std::unique_ptr<cq::media::VideoDecoder>> open;
        for (int i = 0; i < cq::media::kIdleVideoDecoders; ++i) {
            std::string error;
            open.push_back(cq::media::makeVideoDecoder(path, error));
            cq::media::VideoFrame frame;
            if (!open.back() || cq::media::decodeFrameAt(*open.back(), 1.0, frame, error) != 1)
                return state.SkipWithError(error.c_str());
        }
        for (auto& d : open) cq::media::releaseVideoDecoder(path, std::move(d));
        malloc_trim(0);
        state.counters["idle_MiB"] = double(residentKiB() - before) / 1024.0;
        state.counters["per_decoder_MiB"] = double(residentKiB() - before) / 1024.0 / cq::media::kIdleVideoDecoders;
        cq::media::clearVideoDecoderCache();
    }
}

}  // namespace

BENCHMARK(BM_IdleDecoders4K)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ConvertFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SwsScale)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MovieStill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_CommandLineStill)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_DecodeMovieSound)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_CommandLineSound)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* what, const std::string& ours, const std::string& peer) {
        const double a = reporter.medians[ours], b = reporter.medians[peer];
        if (a > 0 && b > 0) std::printf("%-34s ours %.2f ms, peer %.2f ms: %.2fx its time\n", what, a, b, a / b);
    };
    ratio("convertFrame 1080p NV12 to 640x360", "BM_ConvertFrame/0", "BM_SwsScale/0");
    ratio("convertFrame 1080p NV12 to 1080p", "BM_ConvertFrame/1", "BM_SwsScale/1");
    ratio("movieStill, 20 random times", "BM_MovieStill/", "BM_CommandLineStill/");
    ratio("decodeMovieSound, 10 min AAC", "BM_DecodeMovieSound/", "BM_CommandLineSound/");
    return 0;
}
