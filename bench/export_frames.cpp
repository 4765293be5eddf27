// A ten-second 1080p25 timeline of one clip with sound exported headless on
// llvmpipe, as H.264 (AAC sound) and as ProRes 422 HQ (24-bit PCM): by the
// export job (decode thread, GPU composite and read-back stepped as the
// window steps it, writer thread), and by the ffmpeg command line
// transcoding the same clip with the same encoders and settings. The job's
// peak resident memory is reported against its budget of frames in flight.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_folder.h"
#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "made_media.h"
#include "median_reporter.h"
#include "quor/audio/play_program.h"
#include "quor/export/exporter.h"
#include "tests/quor/audio/mix_fixture.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kRate = 25, kSeconds = 10;
constexpr std::int64_t kFrames = std::int64_t(kRate) * kSeconds;
constexpr double kStepBudgetMs = 30;  // what the window gives the export each frame

bench::ScratchCleanup cleanup("export-frames");

// The writer's codec numbers and what the command line uses in their place:
// the job's H.264 is libx264 "high" at its default mean rate (the pixels a
// second x 0.6, no VBV) with a key frame every 2 s from NV12, AAC at
// 192 kbit/s; its ProRes 422 HQ is 10-bit 4:2:2 with 24-bit PCM.
struct Target {
    int codec;
    int sound;
    const char* name;
    std::string ffmpegArguments;
};

const Target kTargets[] = {
    {4, 1, "h264.mp4",
     "-c:v libx264 -profile:v high -pix_fmt nv12 -b:v " + std::to_string(int(kWidth * kHeight * kRate * 0.6)) +
         " -g " + std::to_string(2 * kRate) + " -x264-params log=0 -c:a aac -b:a 192k -ar 48000 -ac 2"},
    {0, 2, "prores.mov", "-c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le -c:a pcm_s24le -ar 48000 -ac 2"},
};

// The clip: ffmpeg's test pattern with a moving picture and a tone, coded
// as a camera would (H.264 4:2:0, AAC).
const std::string& clipPath() {
    static const std::string path = madeMedia(
        "cq-bench-export-frames-1080p25.mp4",
        "-f lavfi -i testsrc2=size=1920x1080:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 10 "
        "-pix_fmt yuv420p -c:v libx264 -preset veryfast -g 50 -c:a aac -b:a 192k -ac 2");
    return path;
}

// The clip's sound decoded in memory, as the sound store holds it.
struct Sound {
    std::unique_ptr<quor::testing::MadeSource> made;
    std::shared_ptr<quor::Mixer::Program> program;
};

const Sound& sound() {
    static Sound s = [] {
        Sound m;
        const std::string raw = madeMedia("cq-bench-export-frames-sound.f32",
                                          "-i " + clipPath() + " -vn -ac 2 -ar 48000 -f f32le");
        if (clipPath().empty() || raw.empty()) return m;
        std::ifstream in(raw, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        const auto* samples = reinterpret_cast<const float*>(bytes.data());
        const std::int64_t frames = std::int64_t(bytes.size() / 8);
        m.made = std::make_unique<quor::testing::MadeSource>(
            48000, 2, frames, [&](int c, std::int64_t i) { return samples[2 * i + c]; });
        m.program = std::make_shared<quor::Mixer::Program>();
        m.program->buses.resize(1);
        m.program->clips.push_back(quor::testing::clipOf(*m.made, 0, kSeconds));
        m.program->length = kSeconds;
        m.program->indexTracks();
        return m;
    }();
    return s;
}

std::vector<std::vector<quor::Layer>> clipFrames() {
    std::vector<std::vector<quor::Layer>> frames;
    for (std::int64_t i = 0; i < kFrames; ++i) {
        quor::Layer l;
        l.label = "V1 clip";
        l.mediaName = "clip";
        l.mediaPath = clipPath();
        l.key = clipPath() + "#0";
        l.width = l.nominalWidth = kWidth;
        l.height = l.nominalHeight = kHeight;
        l.frameDuration = 1.0 / kRate;
        l.mediaDuration = kSeconds;
        l.mediaTime = double(i) / kRate;
        frames.push_back({l});
    }
    return frames;
}

NVGcontext* vgContext() {
    static NVGcontext* vg = cq::gpu::ensureRunning() ? cq::gpu::createVgContext() : nullptr;
    return vg;
}

// Over every run of the job of each target, above the RSS at its start.
double peakGrowthMb[2] = {0, 0};
int framesInFlight = 0;

void BM_ExportJob(benchmark::State& state) {
    const Target& target = kTargets[state.range(0)];
    if (clipPath().empty() || !sound().program) return state.SkipWithError("ffmpeg could not make the clip");
    NVGcontext* vg = vgContext();
    if (!vg) return state.SkipWithError(cq::gpu::lastError().c_str());
    quor::Exporter::Settings settings;
    settings.path = (bench::scratchFolder() / target.name).string();
    settings.codec = target.codec;
    settings.sound = target.sound;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.rateNum = kRate;
    settings.frameCount = kFrames;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::vector<quor::Layer>> frames = clipFrames();
        const double before = quor::Exporter::rssMb();
        state.ResumeTiming();
        quor::Exporter job(vg, settings, std::move(frames), sound().program);
        while (job.state() == 0) {
            job.step(kStepBudgetMs);
            double& peak = peakGrowthMb[state.range(0)];
            peak = std::max(peak, quor::Exporter::rssMb() - before);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (job.state() != 1) return state.SkipWithError(job.message().c_str());
        framesInFlight = job.framesInFlight();
    }
    state.counters["x_real_time"] =
        benchmark::Counter(double(kSeconds) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FfmpegTranscode(benchmark::State& state) {
    const Target& target = kTargets[state.range(0)];
    if (clipPath().empty()) return state.SkipWithError("ffmpeg could not make the clip");
    const std::string command = "ffmpeg -nostdin -v error -y -i " + clipPath() + " " + target.ffmpegArguments + " " +
                                (bench::scratchFolder() / (std::string("ffmpeg-") + target.name)).string();
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
    state.counters["x_real_time"] =
        benchmark::Counter(double(kSeconds) * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_ExportJob)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_FfmpegTranscode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
    MedianReporter reporter;
    runOnLlvmpipe(argc, argv, reporter);
    const char* names[] = {"H.264 + AAC", "ProRes 422 HQ + PCM"};
    for (int t = 0; t < 2; ++t) {
        const auto ours = reporter.medians.find("BM_ExportJob/" + std::to_string(t));
        const auto peer = reporter.medians.find("BM_FfmpegTranscode/" + std::to_string(t));
        if (ours == reporter.medians.end() || peer == reporter.medians.end() || ours->second <= 0) continue;
        std::printf("\n10 s of 1080p25 as %s: the export job %.2fx real time (goal 1.0x), ffmpeg %.2fx; the job "
                    "takes %.2fx ffmpeg's time (speed-up %.2fx)",
                    names[t], kSeconds * 1000 / ours->second, kSeconds * 1000 / peer->second,
                    ours->second / peer->second, peer->second / ours->second);
    }
    const double budgetMb = framesInFlight * double(kWidth) * kHeight * 4 / 1048576.0;
    for (int t = 0; t < 2; ++t)
        std::printf("\n%s: the job's resident memory grew by %.0f MB at most; its budget: %d frame(s) in flight, "
                    "%.0f MB of 8-bit RGBA frames (%.1fx the budget)",
                    names[t], peakGrowthMb[t], framesInFlight, budgetMb, budgetMb > 0 ? peakGrowthMb[t] / budgetMb : 0.0);
    std::printf("\n");
    return 0;
}
