// The beat grid's share of one timeline frame on the GPU (llvmpipe on CI): a
// 2-hour timeline of 20 grid clips cut from a 2-hour 128 BPM song, its spans
// found, its grid drawn over 1600-point lanes and the ticks drawn over every
// clip in view, at three zooms (the whole timeline, 10 minutes, 1 minute).
// Each frame is measured against the same frame without the grid, in the
// same run; the difference is reported as a share of a 16.7 ms frame.
// Each frame ends with a one-pixel read-back, so the GPU work is done in it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "bench/median_reporter.h"
#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/nvg_backend.h"
#include "cq/gpu/vg_context.h"
#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/beats/beat_grid.h"
#include "quor/beats/beat_grid_draw.h"

namespace {

namespace ds = dravkit::sequence;
using dravkit::ui::Rect;

constexpr int kW = 1920, kH = 1080;
constexpr int64_t kFrames = 2 * 3600 * 25;
constexpr int kClips = 20;
constexpr float kLanesX = 320, kLanesWidth = 1600;
const double kFramesPerPoint[] = {double(kFrames) / kLanesWidth, 10 * 60 * 25 / kLanesWidth, 60 * 25 / kLanesWidth};

ds::Sequence twoHourTimeline() {
    ds::Sequence s;
    s.tracks.emplace_back();
    s.tracks[0].id = "t1";
    std::vector<double> beats;
    for (double t = 0.05; t < 7200; t += 60.0 / 128) beats.push_back(t);
    for (int i = 0; i < kClips; ++i) {
        ds::Item clip;
        clip.id = "i" + std::to_string(i + 1);
        clip.start = kFrames / kClips * i;
        clip.duration = kFrames / kClips;
        clip.clip.in = clip.start;
        clip.clip.picture = false;
        clip.clip.source.path = "/music/song.wav";
        clip.clip.beats.bpm = 128;
        clip.clip.beats.times = beats;
        clip.clip.beatSource = true;
        s.tracks[0].items.push_back(std::move(clip));
    }
    return s;
}

struct Frame {
    NVGcontext* vg = nullptr;
    cq::gpu::Target* target = nullptr;

    bool start() {
        if (!cq::gpu::ensureRunning()) return false;
        vg = cq::gpu::createVgContext();
        target = vg ? cq::gpu::offscreenFrameBuffer(kW, kH) : nullptr;
        return target && nvgCreateFont(vg, "sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf") >= 0;
    }
    ~Frame() {
        if (target) cq::gpu::releaseTarget(target);
        if (vg) cq::gpu::deleteVgContext(vg);
    }

    // The lanes' background, then `draw`, then the frame finished.
    template <typename Draw>
    void run(Draw&& draw) {
        cq::gpu::useTarget(target);
        cq::gpu::beginFrame(kW, kH, 0, 0, 0);
        nvgBeginFrame(vg, float(kW), float(kH), 1);
        nvgBeginPath(vg);
        nvgRect(vg, kLanesX, 40, kLanesWidth, kH - 40);
        nvgFillColor(vg, dravkit::ui::theme()[0]);
        nvgFill(vg);
        draw();
        nvgEndFrame(vg);
        cq::gpu::endFrame();
        cq::gpu::present();
        uint8_t pixel[4];
        cq::gpu::readTexturePixels(cq::gpu::targetTexture(target), kW / 2, kH / 2, 1, 1, cq::gpu::ReadRGBA8, pixel,
                                   4);
        benchmark::DoNotOptimize(pixel);
    }
};

// The one GPU target of the run; null when there is no device.
Frame* frame() {
    static Frame f;
    static const bool ok = [] {
        dravkit::setLogListener([](const char*, const std::string&, bool) {});  // the descriptions stay quiet
        return f.start();
    }();
    return ok ? &f : nullptr;
}

void BM_FrameWithoutGrid(benchmark::State& state) {
    Frame* f = frame();
    if (!f) return state.SkipWithError("no GPU device");
    for (auto _ : state) f->run([] {});
}

// The grid and the ticks of every clip in view at a zoom, as the timeline
// draws them.
struct GridDrawing {
    explicit GridDrawing(int zoom)
        : framesPerPoint(kFramesPerPoint[zoom]),
          viewStart(std::max(0.0, kFrames / 2.0 - kLanesWidth * framesPerPoint / 2)) {}

    void operator()(NVGcontext* vg) {
        const Rect ruler{kLanesX, 0, kLanesWidth, 40};
        const Rect lanes{kLanesX, 40, kLanesWidth, kH - 40};
        ui.beginPanel(vg, &input, 0);
        quor::drawBeatGrid(vg, ui, sequence, nullptr, ruler, lanes, viewStart, framesPerPoint, 1, true);
        for (const ds::Item& clip : sequence.tracks[0].items) {
            const float x = float(kLanesX + (double(clip.start) - viewStart) / framesPerPoint);
            const float w = float(double(clip.duration) / framesPerPoint);
            const float left = std::max(x, kLanesX), right = std::min(x + w, kLanesX + kLanesWidth);
            if (right <= left) continue;
            quor::drawClipBeatTicks(vg, sequence, clip, nullptr, Rect{left, 60, right - left, 60}, x, framesPerPoint,
                                    1, true);
        }
        ui.endPanel();
    }

    const ds::Sequence sequence = twoHourTimeline();
    const double framesPerPoint;
    const double viewStart;
    dravkit::ui::Ui ui;
    dravkit::ui::Input input;
};

void BM_FrameWithGrid(benchmark::State& state) {
    Frame* f = frame();
    if (!f) return state.SkipWithError("no GPU device");
    GridDrawing drawing(int(state.range(0)));
    const bool gpu = state.range(1) != 0;
    for (auto _ : state) {
        if (gpu) {
            f->run([&] { drawing(f->vg); });
        } else {
            nvgBeginFrame(f->vg, float(kW), float(kH), 1);
            drawing(f->vg);
            nvgCancelFrame(f->vg);
        }
    }
}

BENCHMARK(BM_FrameWithoutGrid)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
// Zoom 0 to 2; the second argument 1 for the whole frame on the GPU, 0 for
// the UI thread's calls alone (the frame cancelled before the GPU sees it).
BENCHMARK(BM_FrameWithGrid)
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto base = reporter.medians.find("BM_FrameWithoutGrid/");
    const char* zooms[] = {"the whole 2 hours", "10 minutes", "1 minute"};
    for (int z = 0; z < 3 && base != reporter.medians.end(); ++z) {
        const auto grid = reporter.medians.find("BM_FrameWithGrid/" + std::to_string(z) + "/1");
        const auto calls = reporter.medians.find("BM_FrameWithGrid/" + std::to_string(z) + "/0");
        if (grid == reporter.medians.end() || calls == reporter.medians.end()) continue;
        const double cost = grid->second - base->second;
        std::printf("%s in view (%.2f frames a point): the grid %.3f ms = %.1f %% of a 16.7 ms frame (goal 3 %%), "
                    "its calls on the UI thread %.3f ms = %.1f %%; frame %.3f ms, without the grid %.3f ms\n",
                    zooms[z], kFramesPerPoint[z], cost, cost / 16.7 * 100, calls->second, calls->second / 16.7 * 100,
                    grid->second, base->second);
    }
    // What one frame hands the GPU at each zoom, beyond the frame without the grid.
    if (Frame* f = frame()) {
        auto counted = [&](auto&& draw) {
            const cq::vg::Stats before = cq::vg::stats(f->vg);
            f->run(draw);
            const cq::vg::Stats after = cq::vg::stats(f->vg);
            return std::make_pair(after.draws - before.draws, after.vertices - before.vertices);
        };
        const auto base = counted([] {});
        for (int z = 0; z < 3; ++z) {
            GridDrawing drawing(z);
            const auto grid = counted([&] { drawing(f->vg); });
            std::printf("%s in view: the grid adds %llu draws and %llu vertices a frame\n", zooms[z],
                        (unsigned long long)(grid.first - base.first),
                        (unsigned long long)(grid.second - base.second));
        }
    }
    benchmark::Shutdown();
    return 0;
}
