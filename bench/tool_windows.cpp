// The per-frame cost of a document window's floating tool windows: the sync
// with their owners and the present of eight palettes, headless on the
// software rasterizer. The goal is a tenth of a 60 Hz frame (1.67 ms); the
// run prints the measured time as a ratio to it.
#include "cq/app/doc_window.h"
#include "cq/app/headless_shell.h"
#include "cq/app/palette_layout.h"
#include "cq/app/tool_windows.h"
#include "cq/gpu/gpu.h"
#include "quor/app/args.h"
#include "quor/app/tool_window_owners.h"

#include "bench/median_reporter.h"
#include "tests/cq/app/fake_app.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <vector>

namespace {

using namespace cq::app;

constexpr int kWindows = 8;

void SyncAndPresentEight(benchmark::State& st) {
    HeadlessShell shell;
    setShell(&shell);
    quor::ToolWindowOwners owners;
    testing::FakeLog log;
    testing::FakeBehaviour behaviour;
    behaviour.toolOwners = &owners;
    setAppFactory(testing::fakeFactory(log, behaviour));
    quor::QuorOptions options;
    options.windowWidth = 1920;
    options.windowHeight = 1080;
    setLaunchOptions(options);
    PaletteLayout fresh;
    fresh.loaded = true;
    paletteLayout() = fresh;
    DocWindow* doc = openWindow("", true);
    if (!doc) {
        setShell(nullptr);
        return st.SkipWithError("no headless window");
    }
    std::vector<std::uint8_t> pixels(400 * 380 * 4, 200);
    std::int32_t texture = cq::gpu::createTexture(400, 380, cq::gpu::RGBA8, pixels.data(), 0, false);
    std::vector<quor::EffectPalettes::Listed> listed;
    for (int i = 0; i < kWindows; ++i) listed.push_back({"p" + std::to_string(i), "Palette", "", "", "", ""});
    owners.effectPalettes.list = [&] { return listed; };
    owners.effectPalettes.picture = [&](const std::string&, quor::ToolPicture& p) {
        p = {texture, 400, 380};
        return true;
    };
    syncToolWindows(*doc);  // makes them
    for (auto _ : st) {
        syncToolWindows(*doc);
        presentToolWindows(*doc);
        cq::gpu::present();
        glFinish();
    }
    cq::gpu::releaseTexture(texture);
    shutdownWindows();
    setShell(nullptr);
    setAppFactory(nullptr);
}
BENCHMARK(SyncAndPresentEight)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [name, ms] : reporter.medians)
        std::printf("%s: %.3f ms, %.2f of the 1.67 ms goal\n", name.c_str(), ms, ms / (16.7 / 10));
    benchmark::Shutdown();
    return 0;
}
