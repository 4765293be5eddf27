// A document window's frame on the GPU while it exports (dimmed, its input
// set aside, the sheet with its progress and preview drawn last) against the
// same window's frame when free, in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "cq/text/interface_fonts.h"
#include "dravkit/ui/interface_fonts.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"
#include "quor/export/exporter.h"

namespace {

constexpr int kWidth = 1440, kHeight = 900;

// A movie export that runs until the window goes: its writer waits for
// frames the window never composites.
std::unique_ptr<quor::Exporter> runningExport() {
    quor::Exporter::Settings s;
    s.path = (std::filesystem::temp_directory_path() / ("cq-bench-sheet-" + std::to_string(getpid()) + ".mp4")).string();
    s.width = 1920;
    s.height = 1080;
    s.frameCount = 250;
    auto job = std::make_unique<quor::Exporter>(nullptr, s, std::vector<std::vector<quor::Layer>>{}, nullptr);
    job->setPreview(true, 480, 270);
    return job;
}

void drawFrames(benchmark::State& state, bool held) {
    if (!cq::gpu::ensureRunning()) {
        state.SkipWithError("no GPU device");
        return;
    }
    NVGcontext* vg = cq::gpu::createVgContext();
    cq::text::installInterfaceFontFiles();
    dravkit::ui::InterfaceFonts fonts;
    dravkit::ui::loadInterfaceFonts(vg, fonts);
    cq::gpu::Target* target = cq::gpu::offscreenFrameBuffer(kWidth, kHeight);
    {
        quor::QuorApp app(vg, quor::QuorOptions{}, false);
        dravkit::ui::Ui ui;
        dravkit::ui::Input input;
        input.pointerX = 700;
        input.pointerY = 600;
        if (held) app.exporter = runningExport();
        double t = 0;
        for (auto _ : state) {
            cq::gpu::useTarget(target);
            cq::gpu::beginFrame(kWidth, kHeight, 0, 0, 0);
            nvgBeginFrame(vg, kWidth, kHeight, 1);
            ui.beginPanel(vg, &input, t);
            app.ui = &ui;
            app.drawWindow(kWidth, kHeight, 1, t);
            ui.endPanel();
            nvgEndFrame(vg);
            cq::gpu::endFrame();
            cq::gpu::present();
            app.runAfterFrame();
            input.beginFrame();
            t += 1.0 / 60;
        }
        if (held && !app.exportRunning())
            state.SkipWithError("the window was not held");
        app.ui = nullptr;
    }
    cq::gpu::releaseTarget(target);
    cq::gpu::deleteVgContext(vg);
}

void BM_FreeWindowFrame(benchmark::State& state) { drawFrames(state, false); }
void BM_HeldWindowFrameWithSheet(benchmark::State& state) { drawFrames(state, true); }

}  // namespace

BENCHMARK(BM_FreeWindowFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_HeldWindowFrameWithSheet)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
