// A 10-second 1080p span of a track with plug-ins written to ProRes 422 HQ
// through the composite driver on llvmpipe, stepped as window frames 16.7 ms
// apart (the user resting: an 8 ms budget). Reports the UI thread's time per
// window frame and the composite's frames per second; the peer is the
// 16.7 ms window frame budget (goal: the median frame's ratio at most 1).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cadrell/render_spec.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "dravkit/sequence/records.h"
#include "bench/median_reporter.h"
#include "quor/app/quor_app.h"
#include "quor/compositor/composite_driver.h"
#include "tests/quor/compositor/layers_fixture.h"
#include "tests/quor/compositor/render_jobs_fake.h"

namespace {

namespace ds = dravkit::sequence;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kFrameBudgetMs = 1000.0 / 60.0;

// Takes every effects render and runs none: the span stops once written.
class IdleQueue final : public quor::test::FakeRenderJobs {
public:
    explicit IdleQueue(std::string root) { rootFolder = std::move(root); }
    int submit(const cadrell::RenderSpec&) override { return 1; }
    bool statusOf(int, quor::RenderJobStatus& out) const override {
        out = quor::RenderJobStatus{};
        return true;
    }
};

struct Scratch {
    fs::path path;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "cq-bench-composite-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

NVGcontext* vg() {
    static NVGcontext* context = cq::gpu::ensureRunning() ? cq::gpu::createVgContext() : nullptr;
    return context;
}

const std::string& clipPath(const Scratch& folder) {
    static const std::string path = [&] {
        const std::string p = (folder.path / "clip.mp4").string();
        const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 10 "
                                    "-pix_fmt yuv420p -c:v libx264 -preset veryfast '" + p + "'";
        return std::system(command.c_str()) == 0 ? p : std::string();
    }();
    return path;
}

void BM_CompositeSpan1080p(benchmark::State& state) {
    static Scratch media;
    if (!vg() || clipPath(media).empty()) {
        state.SkipWithError("no GPU or no clip");
        return;
    }
    std::vector<double> frameMs;
    double fps = 0;
    for (auto _ : state) {
        Scratch cache;
        IdleQueue queue(cache.path.string());
        quor::test::KnownMedia known;
        known.video(clipPath(media), 1, 25, 10, 1920, 1080);
        double t = 1000;
        auto app = std::make_unique<quor::QuorApp>(vg(), quor::QuorOptions{}, false);
        app->clock = [&t] { return t; };
        app->documentOpened = true;
        app->compositeDriver.queue = &queue;
        app->compositePluginText = [](const cadrell::EffectStack&) { return std::string(); };
        const quor::CompositorServices services = known.services();
        app->compositor->services.pool = services.pool;
        app->compositor->services.probe = services.probe;
        app->compositor->services.indexOf = services.indexOf;
        ds::Sequence s;
        s.width = 1920;
        s.height = 1080;
        s.rate = {25, 1};
        ds::Track track = quor::test::trackOf("t1", {quor::test::clipItem("c1", 0, 250, clipPath(media))});
        std::string error;
        ds::Json::parse(R"([{"plugin": "com.example.glow", "params": {"amount": 0.5}}])", track.effects, error);
        s.tracks = {track};
        app->document.live = std::move(s);
        ++app->document.revision;
        app->playhead = 100000;  // no viewer's frame

        Clock::time_point writingFrom{};
        for (int frame = 0; frame < 100000; ++frame) {
            t += kFrameBudgetMs / 1000;
            const auto a = Clock::now();
            app->updateComposites();
            const auto b = Clock::now();
            const bool writing = !app->renderingCompositeKey.empty();
            if (writing && writingFrom == Clock::time_point{}) writingFrom = a;
            if (writing || writingFrom != Clock::time_point{})
                frameMs.push_back(std::chrono::duration<double, std::milli>(b - a).count());
            auto job = app->compositeJobs.find("t1#0");
            if (job != app->compositeJobs.end() && job->second.state >= 3) break;
            // The rest of the window's frame.
            const auto next = a + std::chrono::microseconds(std::int64_t(kFrameBudgetMs * 1000));
            std::this_thread::sleep_until(next);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - writingFrom).count();
        auto job = app->compositeJobs.find("t1#0");
        if (job == app->compositeJobs.end() || job->second.state != 3) {
            state.SkipWithError("the span was not written");
            return;
        }
        fps = seconds > 0 ? 250 / seconds : 0;
    }
    std::vector<double> sorted = frameMs;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    const double p95 = sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, sorted.size() * 95 / 100)];
    state.counters["frame_ms_median"] = median;
    state.counters["frame_ms_p95"] = p95;
    state.counters["frame_ms_max"] = sorted.empty() ? 0 : sorted.back();
    state.counters["composite_fps"] = fps;
    state.counters["ratio_to_16.7ms"] = median / kFrameBudgetMs;
}
BENCHMARK(BM_CompositeSpan1080p)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    MedianReporter reporter;
    runOnLlvmpipe(argc, argv, reporter);
    benchmark::Shutdown();
    return 0;
}
