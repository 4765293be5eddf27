// The timeline's render map over a 10,000-item timeline with 1,000 renders
// (clip effects renders, transition renders with owners and track composite
// spans): a refresh that rebuilds, as after an edit, with its strip and
// clips texts (goal under 1 ms on one core), one that finds nothing to do,
// as most frames, and the strip drawn into the vector context of a
// 1920-point band with its bar text kept (goal under 0.2 ms).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "big_document.h"
#include "median_reporter.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/timeline/render_map.h"
#include "quor/timeline/timeline_frame.h"

namespace {

constexpr int kItems = 10000, kRenders = 1000;

struct Setup {
    quor::Document document;
    quor::CadrellItems cadrell;
    std::vector<quor::RenderSpan> spans;
    quor::RenderMap map;

    Setup() : document(benchdoc::documentWithItems(kItems)) {
        // A third of the renders are clip effects renders, a third transition
        // renders owned by clips, a third track composite spans.
        map.sources.effectsRenderOf = [](const std::string& id, quor::ClipRender& out) {
            const long n = std::stol(id.substr(1));
            if (n % 30 != 0) return false;
            out = {};
            out.job = int(n);
            out.progress = n % 60 == 0 ? 0.4 : -1;
            return true;
        };
        map.sources.stabilizedInputOf = [](const std::string&, double, double) { return quor::StabilizedInput{}; };
        for (int r = 0; r < 2 * kRenders / 3; ++r) {
            quor::RenderSpan span;
            const bool transition = r % 2 == 0;
            const int n = 1 + r * 15;
            span.start = std::int64_t(r) * 60;
            span.end = span.start + 40;
            span.state = r % 9 == 0 ? quor::RenderSpan::kFailed : quor::RenderSpan::kPending;
            span.label = (transition ? "the transition i" : "Blur on T's composite ") + std::to_string(n);
            if (transition) {
                span.itemId = span.owner = "i" + std::to_string(n);
            } else {
                span.ownerId = "t" + std::to_string(r % benchdoc::kTracks + 1);
                span.kind = "track composite";
            }
            spans.push_back(std::move(span));
        }
    }
    quor::TimelineFrame frame() {
        quor::TimelineFrame f;
        f.document = &document;
        f.cadrellItems = &cadrell;
        f.renderSpans = spans;
        f.clock = [] { return 1000.0; };
        return f;
    }
    void rebuild() {
        ++document.revision;
        quor::TimelineFrame f = frame();
        map.refresh(f);
    }
};

void BM_RenderMapRefresh(benchmark::State& state) {
    Setup setup;
    setup.rebuild();
    for (auto _ : state) setup.rebuild();
    state.counters["entries"] = double(setup.map.entries.size());
}
BENCHMARK(BM_RenderMapRefresh)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The panel's every frame while nothing changed: the refresh finds no rebuild due.
void BM_RenderMapRefreshUnchanged(benchmark::State& state) {
    Setup setup;
    setup.rebuild();
    quor::TimelineFrame f = setup.frame();
    for (auto _ : state) setup.map.refresh(f);
}
BENCHMARK(BM_RenderMapRefreshUnchanged)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_RenderStripDraw(benchmark::State& state) {
    constexpr int kW = 1920, kH = 64;
    if (!cq::gpu::ensureRunning()) {
        state.SkipWithError(cq::gpu::lastError().c_str());
        return;
    }
    NVGcontext* vg = cq::gpu::createVgContext();
    cq::gpu::Target* target = vg ? cq::gpu::offscreenFrameBuffer(kW, kH) : nullptr;
    if (!target) {
        state.SkipWithError("no offscreen target");
        return;
    }
    Setup setup;
    setup.rebuild();
    const double framesPerPoint = double(setup.document.live.endFrame()) / kW;
    cq::gpu::useTarget(target);
    for (auto _ : state) {
        state.PauseTiming();
        cq::gpu::beginFrame(kW, kH, 0, 0, 0);
        nvgBeginFrame(vg, float(kW), float(kH), 1);
        state.ResumeTiming();
        setup.map.drawStrip(vg, setup.document.live, 0, 26, float(kW), 3, 0, framesPerPoint, true);
        state.PauseTiming();
        nvgEndFrame(vg);
        cq::gpu::endFrame();
        state.ResumeTiming();
    }
    cq::gpu::releaseTarget(target);
    cq::gpu::deleteVgContext(vg);
}
BENCHMARK(BM_RenderStripDraw)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    MedianReporter reporter;
    runOnLlvmpipe(argc, argv, reporter);
    const auto get = [&](const char* name) {
        const auto it = reporter.medians.find(std::string(name) + "/");
        return it == reporter.medians.end() ? 0.0 : it->second;
    };
    const double rebuild = get("BM_RenderMapRefresh"), unchanged = get("BM_RenderMapRefreshUnchanged"),
                 strip = get("BM_RenderStripDraw");
    if (rebuild > 0 && strip > 0)
        std::printf("render map refresh with a rebuild %.3f ms (%.2f of the 1 ms goal), without %.6f ms; strip %.3f ms "
                    "(%.2f of the 0.2 ms goal)\n",
                    rebuild, rebuild / 1.0, unchanged, strip, strip / 0.2);
    benchmark::Shutdown();
    return 0;
}
