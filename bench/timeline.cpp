// The timeline panel's frame on the CPU: quor::Timeline::draw of a 20-track
// project in a 1920 x 1080 panel, up to the vector back end's flush into the
// GPU's command buffers (the GPU's own work runs outside the timed part).
// Views: the whole project fitted, and 60 seconds; projects of 10,000 and
// 100,000 items, so that the cost is seen to follow the visible items.
// Then scrolling a 20-track project of graded clips over two minutes with
// thumbnails from a media pool whose decoder answers at once: the slowest
// and the median frame (goal: the slowest within 16.7 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "dravkit/ui/ui.h"
#include "median_reporter.h"
#include "quor/document/document.h"
#include "quor/library/media_cache.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace {

namespace ds = dravkit::sequence;
constexpr int kW = 1920, kH = 1080, kTracks = 20;
constexpr int64_t kItemFrames = 50;

// Clips, sound clips and titles one after another on every track, some
// selected, grouped, flagged or marked.
ds::Sequence project(int items) {
    ds::Sequence s;
    const int perTrack = items / kTracks;
    for (int t = 0; t < kTracks; ++t) {
        ds::Track track;
        track.id = "t" + std::to_string(t + 1);
        for (int i = 0; i < perTrack; ++i) {
            ds::Item item;
            item.id = "i" + std::to_string(t * perTrack + i + 1);
            item.start = int64_t(i) * kItemFrames;
            item.duration = kItemFrames - (i % 3 == 0 ? 10 : 0);
            if (t % 4 == 3) {
                item.kind = ds::ItemKind::title;
                item.title.params = ds::Json::makeObject();
                item.title.params.set("text", ds::Json::makeString("Title " + std::to_string(i)));
            } else {
                item.clip.source.path = "/media/shot_" + std::to_string(i % 97) + (t % 4 == 2 ? ".wav" : ".mov");
                item.clip.picture = t % 4 != 2;
            }
            if (i % 7 == 0) item.flags = {"Red", "Blue"};
            if (i % 5 == 0) item.markers.resize(1);
            if (i % 11 == 0) item.group = "sg1";
            track.items.push_back(std::move(item));
        }
        s.tracks.push_back(std::move(track));
    }
    ds::SourceGroup group;
    group.id = "sg1";
    group.name = "Group 1";
    s.sourceGroups.push_back(group);
    return s;
}

struct Scene {
    NVGcontext* vg = nullptr;
    cq::gpu::Target* target = nullptr;
    bool start() {
        if (!cq::gpu::ensureRunning()) return false;
        vg = cq::gpu::createVgContext();
        target = vg ? cq::gpu::offscreenFrameBuffer(kW, kH) : nullptr;
        return target && nvgCreateFont(vg, "sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf") >= 0 &&
               nvgCreateFont(vg, "sans-bold", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf") >= 0;
    }
    ~Scene() {
        if (target) cq::gpu::releaseTarget(target);
        if (vg) cq::gpu::deleteVgContext(vg);
    }
};

Scene& scene() {
    static Scene s;
    static const bool ok = s.start();
    (void)ok;
    return s;
}

// args: items, seconds in view (0: the fitted project).
void BM_TimelineDraw(benchmark::State& state) {
    Scene& sc = scene();
    if (!sc.target) {
        state.SkipWithError(cq::gpu::lastError().c_str());
        return;
    }
    quor::Document document;
    document.live = project(int(state.range(0)));
    quor::Timeline timeline;
    timeline.setSelection({"i1", "i2", "i700"}, "i1");
    quor::ToolSettings tools;
    int64_t playhead = 120;
    double flushSeconds = 0;
    dravkit::ui::Ui ui;
    dravkit::ui::Input input;
    input.pointerX = 900, input.pointerY = 300;
    const auto frame = [&] {
        cq::gpu::useTarget(sc.target);
        cq::gpu::beginFrame(kW, kH, 0, 0, 0);
        nvgBeginFrame(sc.vg, float(kW), float(kH), 1);
        const auto begin = std::chrono::steady_clock::now();
        ui.beginPanel(sc.vg, &input, 0);
        quor::TimelineFrame f;
        f.ui = &ui;
        f.vg = sc.vg;
        f.document = &document;
        f.tools = &tools;
        f.playhead = &playhead;
        timeline.draw(f, {0, 0, float(kW), float(kH)});
        ui.endPanel();
        const auto drawn = std::chrono::steady_clock::now();
        nvgEndFrame(sc.vg);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        flushSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - drawn).count();
        cq::gpu::endFrame();
        cq::gpu::present();
        // One pixel read back: the rasterizer has finished before the next
        // timed frame, so it does not share the CPU with it.
        uint8_t pixel[4];
        cq::gpu::readTexturePixels(cq::gpu::targetTexture(sc.target), 0, 0, 1, 1, cq::gpu::ReadRGBA8, pixel, 4);
        return seconds;
    };
    frame();  // the fit
    if (state.range(1) > 0) {
        timeline.framesPerPoint = double(state.range(1)) * 25 / double(timeline.lanesWidth);
        timeline.viewStart = 1000;
    }
    frame();
    flushSeconds = 0;
    for (auto _ : state) state.SetIterationTime(frame());
    state.counters["items"] = double(state.range(0));
    // The part of the time the vector back end's flush takes.
    state.counters["flush_ms"] = benchmark::Counter(flushSeconds * 1e3 / double(state.iterations()));
}
BENCHMARK(BM_TimelineDraw)
    ->Args({10000, 0})
    ->Args({10000, 60})
    ->Args({100000, 60})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

constexpr int kClipsPerTrack = 60;
constexpr int64_t kClipFrames = 100;
constexpr double kFps = 25;

ds::Sequence gradedProject() {
    ds::Sequence s;
    ds::Json grade;
    std::string error;
    ds::Json::parse(R"({"exposureEv":0.5,"saturation":1.2})", grade, error);
    for (int t = 0; t < kTracks; ++t) {
        ds::Track track;
        track.id = "t" + std::to_string(t + 1);
        for (int i = 0; i < kClipsPerTrack; ++i) {
            ds::Item item;
            item.id = "c" + std::to_string(t * kClipsPerTrack + i + 1);
            item.start = int64_t(i) * kClipFrames;
            item.duration = kClipFrames;
            item.clip.source.path = "/media/shot_" + std::to_string((t * 7 + i) % 40) + ".mov";
            item.clip.in = (i % 5) * 50;
            if (i % 3 != 0) item.clip.color = grade;  // two of three clips graded
            track.items.push_back(std::move(item));
        }
        s.tracks.push_back(std::move(track));
    }
    return s;
}

quor::MediaCache::Services instantPool(NVGcontext* vg) {
    quor::MediaCache::Services s;
    s.pool.probeMovie = [](const std::string&, quor::sound::MediaInfo& f, std::string&) {
        f.durationSeconds = 600;
        f.width = 1920;
        f.height = 1080;
        return true;
    };
    auto paint = [](cadrell::DecodedPicture& p, int32_t size) {
        p.width = size;
        p.height = size * 9 / 16;
        p.pixels.assign(std::size_t(p.width) * std::size_t(p.height) * 4, 150);
    };
    s.pool.decodeFrameAt = [paint](const std::string&, int64_t, int32_t, int32_t size, cadrell::DecodedPicture& picture,
                                   cadrell::DecodedPicture* thumb, int32_t thumbSize, std::string&, bool) {
        paint(picture, std::min(size, 256));
        if (thumb) paint(*thumb, thumbSize);
        return true;
    };
    s.pool.makeImage = [vg](int32_t w, int32_t h, const uint8_t* pixels, bool) {
        return nvgCreateImageRGBA(vg, w, h, 0, pixels);
    };
    s.pool.deleteImage = [vg](int32_t image) { nvgDeleteImage(vg, image); };
    return s;
}

void BM_ScrollGradedClips(benchmark::State& state) {
    Scene& sc = scene();
    if (!sc.target) {
        state.SkipWithError(cq::gpu::lastError().c_str());
        return;
    }
    quor::Document document;
    document.live = gradedProject();
    quor::MediaCache media(instantPool(sc.vg));
    quor::Timeline timeline;
    quor::ToolSettings tools;
    int64_t playhead = 0;
    dravkit::ui::Ui ui;
    dravkit::ui::Input input;
    int64_t mark = 0;
    std::vector<double> withGpu;  // the same frames up to the rasterizer's end
    const auto frame = [&] {
        cq::gpu::useTarget(sc.target);
        cq::gpu::beginFrame(kW, kH, 0, 0, 0);
        nvgBeginFrame(sc.vg, float(kW), float(kH), 1);
        const auto begin = std::chrono::steady_clock::now();
        timeline.thumbnailCache.beginFrame();
        ui.beginPanel(sc.vg, &input, 0);
        quor::TimelineFrame f;
        f.ui = &ui;
        f.vg = sc.vg;
        f.document = &document;
        f.tools = &tools;
        f.playhead = &playhead;
        f.mediaCache = &media;
        timeline.draw(f, {0, 0, float(kW), float(kH)});
        ui.endPanel();
        nvgEndFrame(sc.vg);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        cq::gpu::endFrame();
        cq::gpu::present();
        uint8_t pixel[4];
        cq::gpu::readTexturePixels(cq::gpu::targetTexture(sc.target), 0, 0, 1, 1, cq::gpu::ReadRGBA8, pixel, 4);
        withGpu.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        // The pool answers at once: what was asked is decoded and placed
        // before the next frame.
        for (int i = 0; i < 200 && media.pool().pendingCount() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        media.step(++mark);
        return seconds;
    };
    frame();
    withGpu.clear();
    // Two minutes in view, scrolled by 2 seconds a frame.
    timeline.framesPerPoint = 120 * kFps / double(timeline.lanesWidth);
    std::vector<double> times;
    for (auto _ : state) {
        timeline.viewStart = double((times.size() * 50) % std::size_t(kClipsPerTrack * kClipFrames - 3000));
        const double seconds = frame();
        times.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    std::sort(withGpu.begin(), withGpu.end());
    state.counters["slowest_ms"] = times.back() * 1e3;
    state.counters["median_ms"] = times[times.size() / 2] * 1e3;
    state.counters["slowest_gpu_ms"] = withGpu.back() * 1e3;
    state.counters["median_gpu_ms"] = withGpu[withGpu.size() / 2] * 1e3;
    state.counters["graded_made"] = double(timeline.thumbnailCache.madeCount);
}
BENCHMARK(BM_ScrollGradedClips)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto get = [&](const char* args) {
        const auto it = reporter.medians.find(std::string("BM_TimelineDraw/") + args);
        return it == reporter.medians.end() ? 0.0 : it->second;
    };
    const double fitted = get("10000/0"), view = get("10000/60"), big = get("100000/60");
    if (fitted > 0 && view > 0 && big > 0)
        std::printf("10,000 items fitted %.3f ms (%.2f of the 4 ms goal); 60 s view %.3f ms (%.2f of 1.5 ms); "
                    "100,000 items at 60 s %.3f ms = %.2fx the 10,000 (goal 1.2x)\n",
                    fitted, fitted / 4, view, view / 1.5, big, big / view);
    benchmark::Shutdown();
    return 0;
}
