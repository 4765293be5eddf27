// The sequence viewer playing 60 s of a 1080p 25 fps timeline of three
// H.264 layers (the upper two at 50 % opacity) in real time on llvmpipe
// (8 threads), started once its first frames are decoded as the window's
// play is: per 60 Hz tick the frame engine's set-up, the frame's layers
// and the viewer's picture, with the play statistics counting the frames
// dropped (goal: none) and the composite's time per frame (goal: within a
// frame's 40 ms). The peer is libavfilter's overlay of the same three
// sources through the ffmpeg command line, timed per frame in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "made_media.h"
#include "median_reporter.h"
#include "playing_timeline.h"
#include "quor/audio/play_control.h"
#include "quor/viewer/play_stats.h"

namespace {

constexpr double kSeconds = 60, kFps = 25;
constexpr int kViewerWidth = 960, kViewerHeight = 540, kLayers = 3;

const std::vector<std::string>& movies() {
    static const std::vector<std::string> paths = [] {
        static const char* const kSources[kLayers] = {"testsrc2", "smptehdbars", "mandelbrot"};
        std::vector<std::string> out;
        for (int k = 0; k < kLayers; ++k) {
            const std::string made = madeMedia(
                std::string("cq-bench-seqviewer-60s-") + kSources[k] + ".mp4",
                std::string("-f lavfi -i ") + kSources[k] +
                    "=size=1920x1080:rate=25 -t 60 -c:v libx264 -preset veryfast -g 25 -bf 3 -b:v 10M -pix_fmt yuv420p");
            if (made.empty()) return std::vector<std::string>{};
            out.push_back(made);
        }
        return out;
    }();
    return paths;
}

// Left by the playing run for the ratio printed at the end.
double compositeMsPerFrame = 0, droppedPerMinute = 0;

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void BM_SequenceViewerPlays(benchmark::State& state) {
    if (movies().empty()) return state.SkipWithError("the test files could not be made");
    if (!benchVg()) return state.SkipWithError(cq::gpu::lastError().c_str());
    double compositeMs = 0, worstMs = 0, frames = 0, dropped = 0, shown = 0;
    double waitedMs = 0;
    for (auto _ : state) {
        PlayingTimeline p(movies(), kSeconds, 0.5);
        // As the window does, the play starts once its first frames are
        // there (or the pending play's wait runs out), not before.
        waitedMs = p.waitForFirstFrames(kViewerWidth, kViewerHeight, quor::PlayControl::kPendingSeconds) * 1000;
        quor::PlayStats stats;
        const auto began = std::chrono::steady_clock::now();
        for (int tick = 0;; ++tick) {
            const double playhead = secondsSince(began);
            if (playhead >= kSeconds - 0.1) break;
            const auto t0 = std::chrono::steady_clock::now();
            const bool made = p.tick(playhead, kViewerWidth, kViewerHeight);
            const double ms = secondsSince(t0) * 1000;
            compositeMs += ms;
            worstMs = std::max(worstMs, ms);
            ++frames;
            stats.update(true, std::int64_t(std::floor(playhead * kFps)), made, 1, kFps, secondsSince(began));
            std::this_thread::sleep_until(began + std::chrono::microseconds(std::int64_t((tick + 1) * 1e6 / 60)));
        }
        shown = stats.shownCount();
        dropped = stats.droppedCount();
        stats.update(false, 0, false, 1, kFps, secondsSince(began));
        p.stop(kSeconds, kViewerWidth);
    }
    state.counters["first_frames_ms"] = waitedMs;
    compositeMsPerFrame = frames > 0 ? compositeMs / frames : 0;
    droppedPerMinute = dropped * 60 / kSeconds;
    state.counters["composite_ms_per_frame"] = compositeMsPerFrame;
    state.counters["worst_composite_ms"] = worstMs;
    state.counters["dropped_per_minute"] = droppedPerMinute;
    state.counters["shown"] = shown;
}

// libavfilter's overlay of the same sources, the upper two at 50 %, scaled
// to the viewer's size: every frame of the minute as fast as it goes.
void BM_AvfilterOverlay(benchmark::State& state) {
    if (movies().empty()) return state.SkipWithError("the test files could not be made");
    const std::vector<std::string>& m = movies();
    const std::string command =
        "ffmpeg -nostdin -v error -i " + m[0] + " -i " + m[1] + " -i " + m[2] +
        " -filter_complex \"[1]format=yuva420p,colorchannelmixer=aa=0.5[b];[2]format=yuva420p,"
        "colorchannelmixer=aa=0.5[c];[0][b]overlay[x];[x][c]overlay,scale=" +
        std::to_string(kViewerWidth) + ":" + std::to_string(kViewerHeight) + "\" -pix_fmt rgba -f null -";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
}

}  // namespace

BENCHMARK(BM_SequenceViewerPlays)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_AvfilterOverlay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    MedianReporter reporter;
    runOnLlvmpipe(argc, argv, reporter);
    const double peer = reporter.medians["BM_AvfilterOverlay/"] / (kSeconds * kFps);
    std::printf("\n60 s of three 1080p layers, the viewer's composite : libavfilter overlay: %.2f ms : %.2f ms a frame, "
                "ratio %.2f (goal: within 40 ms); PlayStats drops %.1f a minute (goal: 0)\n",
                compositeMsPerFrame, peer, peer > 0 ? compositeMsPerFrame / peer : 0.0, droppedPerMinute);
    benchmark::Shutdown();
    return 0;
}
