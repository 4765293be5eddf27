// A mid-GOP frame of a 1080p H.264 movie asked of the viewer's decode
// worker at 960 px, up to its GPU image on the headless GPU (the request,
// the decode on the worker, the wake and the collect), against the same
// decode and scale through FFmpeg's libraries in the same run: open, seek to
// the key frame before, decode up to the frame, sws_scale to 960x540 RGBA.
// Both open the movie for each frame. Also the per-frame cost of `collect`
// with a full cache and nothing new, and of one that takes in a picture.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "cq/app/viewer_decode_services.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "cq/media/media_open.h"
#include "made_media.h"
#include "median_reporter.h"

namespace {

constexpr int kRate = 25, kGop = 50, kWidth = 960, kHeight = 540;

const std::string& movie() {
    static const std::string path =
        madeMedia("cq-bench-viewer-20s-h264.mp4", "-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=20 -c:v libx264 "
                                                  "-preset veryfast -bf 3 -g 50 -pix_fmt yuv420p");
    return path;
}

// Frames in the middle of each group of pictures, in turn: never the one
// asked just before, so the cache never answers.
std::int64_t frameOf(int i) { return std::int64_t(i % 10) * kGop + kGop / 2; }

int threads() { return int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)); }

NVGcontext* vg() {
    static NVGcontext* context = cq::gpu::ensureRunning() ? cq::gpu::createVgContext() : nullptr;
    return context;
}

struct Woken {
    std::mutex m;
    std::condition_variable cv;
    int count = 0;
    void wake() {
        std::lock_guard<std::mutex> lock(m);
        ++count;
        cv.notify_all();
    }
    void waitFor(int n) {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return count >= n; });
    }
};

bool ffmpegFrame(const std::string& path, std::int64_t frameNumber, std::vector<std::uint8_t>& rgba) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return false;
    bool got = false;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const AVCodec* decoder = nullptr;
    const int index = avformat_find_stream_info(format, nullptr) >= 0
                          ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0)
                          : -1;
    if (index >= 0 && (codec = avcodec_alloc_context3(decoder)) &&
        avcodec_parameters_to_context(codec, format->streams[index]->codecpar) >= 0) {
        codec->thread_count = threads();
        if (avcodec_open2(codec, decoder, nullptr) >= 0) {
            const AVRational base = format->streams[index]->time_base;
            const double seconds = double(frameNumber) / kRate;
            const std::int64_t target = std::llround(seconds / av_q2d(base));
            const std::int64_t earliest = std::llround((seconds - 0.5 / kRate) / av_q2d(base));
            av_seek_frame(format, index, target, AVSEEK_FLAG_BACKWARD);
            bool ended = false;
            while (!got && !ended) {
                if (av_read_frame(format, packet) < 0) {
                    avcodec_send_packet(codec, nullptr);
                    ended = true;
                } else {
                    if (packet->stream_index == index) avcodec_send_packet(codec, packet);
                    av_packet_unref(packet);
                }
                while (!got && avcodec_receive_frame(codec, frame) == 0)
                    got = frame->best_effort_timestamp >= earliest;
            }
            if (got) {
                SwsContext* scale = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), kWidth,
                                                   kHeight, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
                std::uint8_t* planes[4] = {rgba.data()};
                const int strides[4] = {kWidth * 4};
                got = scale && sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides) > 0;
                sws_freeContext(scale);
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return got;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Ours and the peer take turns on the same frames, so that the machine's
// load weighs on both alike; the time reported is ours.
void BM_ViewerRequestAgainstFfmpeg(benchmark::State& state) {
    if (movie().empty()) return state.SkipWithError("the movie could not be made");
    if (!vg()) return state.SkipWithError("no GPU");
    Woken woken;
    quor::VideoWindowWorker worker(cq::app::viewerDecodeServices(vg()), [&] { woken.wake(); });
    std::vector<std::uint8_t> rgba(std::size_t(kWidth) * kHeight * 4);
    double ours = 0, peer = 0;
    int i = 0;
    for (auto _ : state) {
        cq::media::clearVideoDecoderCache();  // opening counts, as for the peer
        const std::int64_t frame = frameOf(i++);
        auto start = std::chrono::steady_clock::now();
        worker.request(movie(), frame, kRate, kWidth, false);
        woken.waitFor(i);
        worker.collect();
        const auto image = worker.request(movie(), frame, kRate, kWidth, false);
        const double one = secondsSince(start);
        if (!image || image->width != kWidth) return state.SkipWithError("no picture");
        start = std::chrono::steady_clock::now();
        if (!ffmpegFrame(movie(), frame, rgba)) return state.SkipWithError("FFmpeg failed");
        peer += secondsSince(start);
        ours += one;
        state.SetIterationTime(one);
    }
    cq::media::clearVideoDecoderCache();
    state.counters["ffmpeg_ms"] = peer * 1000 / i;
    state.counters["ratio"] = ours / peer;
}

// A frame's collect with eight pictures kept and no decode finished.
void BM_Collect(benchmark::State& state) {
    if (movie().empty()) return state.SkipWithError("the movie could not be made");
    if (!vg()) return state.SkipWithError("no GPU");
    Woken woken;
    quor::VideoWindowWorker worker(cq::app::viewerDecodeServices(vg()), [&] { woken.wake(); });
    for (int i = 0; i < 8; ++i) {
        worker.request(movie(), frameOf(i), kRate, 480, false);
        woken.waitFor(i + 1);
        worker.collect();
    }
    for (auto _ : state) benchmark::DoNotOptimize(worker.collect());
    state.counters["kept"] = double(worker.entryCount());
}

// A frame's collect that takes in one finished 960 px picture and makes its
// GPU image (timed alone; the decode before it is not).
void BM_CollectTakingAPicture(benchmark::State& state) {
    if (movie().empty()) return state.SkipWithError("the movie could not be made");
    if (!vg()) return state.SkipWithError("no GPU");
    Woken woken;
    quor::VideoWindowWorker worker(cq::app::viewerDecodeServices(vg()), [&] { woken.wake(); });
    int i = 0;
    for (auto _ : state) {
        worker.request(movie(), frameOf(i), kRate, kWidth, false);
        woken.waitFor(++i);
        const auto start = std::chrono::steady_clock::now();
        worker.collect();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// Keeps the ratio counter of each median too.
struct RatioReporter : MedianReporter {
    std::map<std::string, double> ratios;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" && r.counters.count("ratio"))
                ratios[r.run_name.function_name + "/" + r.run_name.args] = r.counters.at("ratio");
        MedianReporter::ReportRuns(runs);
    }
};

}  // namespace

BENCHMARK(BM_ViewerRequestAgainstFfmpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Collect)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_CollectTakingAPicture)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.medians["BM_ViewerRequestAgainstFfmpeg/"];
    const double ratio = reporter.ratios["BM_ViewerRequestAgainstFfmpeg/"];
    if (ours > 0 && ratio > 0)
        std::printf("mid-GOP 1080p H.264 frame at 960 px: ours %.2f ms, %.2fx FFmpeg's time (goal 1.10x)\n", ours,
                    ratio);
    const double collect = reporter.medians["BM_Collect/"];
    if (collect > 0) std::printf("collect, eight kept: %.2f us (goal under 100 us)\n", collect);
    const double taking = reporter.medians["BM_CollectTakingAPicture/"];
    if (taking > 0) std::printf("collect taking in a 960 px picture: %.0f us\n", taking);
    return 0;
}
