// Ten minutes of eight tracks exported as a 24-bit WAV: by the export job
// (its writer thread mixing the play program in blocks), and by the ffmpeg
// command line mixing the same eight sounds with amix into the same WAV.
// Each track loops one minute of its own tone; the job reads them decoded
// in memory, ffmpeg reads them as raw floats.
#include <benchmark/benchmark.h>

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
#include "made_media.h"
#include "median_reporter.h"
#include "quor/audio/play_program.h"
#include "quor/export/exporter.h"
#include "tests/quor/audio/mix_fixture.h"

namespace {

constexpr int kTracks = 8;
constexpr int kLoopSeconds = 60, kLoops = 10;
constexpr double kSeconds = kLoopSeconds * kLoops;

bench::ScratchCleanup cleanup("export-sound");

struct Sources {
    std::vector<std::string> paths;
    std::vector<std::unique_ptr<quor::testing::MadeSource>> made;
    std::shared_ptr<quor::Mixer::Program> program;
};

const Sources& sources() {
    static Sources s = [] {
        Sources m;
        m.program = std::make_shared<quor::Mixer::Program>();
        m.program->buses.resize(kTracks);
        for (int t = 0; t < kTracks; ++t) {
            const std::string path = madeMedia("cq-bench-export-track" + std::to_string(t) + ".f32",
                                               "-f lavfi -i sine=frequency=" + std::to_string(220 + 55 * t) +
                                                   ":sample_rate=48000:duration=" + std::to_string(kLoopSeconds) +
                                                   " -ac 2 -f f32le");
            if (path.empty()) return Sources{};
            std::ifstream in(path, std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
            const auto* samples = reinterpret_cast<const float*>(bytes.data());
            const std::int64_t frames = std::int64_t(bytes.size() / 8);
            m.made.push_back(std::make_unique<quor::testing::MadeSource>(
                48000, 2, frames, [&](int c, std::int64_t i) { return samples[2 * i + c] / kTracks; }));
            for (int k = 0; k < kLoops; ++k)
                m.program->clips.push_back(quor::testing::clipOf(*m.made.back(), k * kLoopSeconds, kLoopSeconds, t));
            m.paths.push_back(path);
        }
        m.program->length = kSeconds;
        m.program->indexTracks();
        return m;
    }();
    return s;
}

void BM_ExportJob(benchmark::State& state) {
    const Sources& s = sources();
    if (s.paths.empty()) return state.SkipWithError("no sources");
    quor::Exporter::Settings settings;
    settings.path = (bench::scratchFolder() / "job.wav").string();
    settings.soundOnly = 1;
    settings.rateNum = 25;
    settings.frameCount = std::int64_t(kSeconds * 25);
    for (auto _ : state) {
        quor::Exporter job(nullptr, settings, {}, s.program);
        while (job.state() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (job.state() != 1) return state.SkipWithError(job.message().c_str());
    }
    state.counters["x_real_time"] =
        benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FfmpegAmix(benchmark::State& state) {
    const Sources& s = sources();
    if (s.paths.empty()) return state.SkipWithError("no sources");
    std::string command = "ffmpeg -nostdin -v error -y";
    for (const std::string& p : s.paths)
        command += " -f f32le -ar 48000 -ac 2 -stream_loop " + std::to_string(kLoops - 1) + " -i " + p;
    command += " -filter_complex amix=inputs=" + std::to_string(kTracks) + " -c:a pcm_s24le " +
               (bench::scratchFolder() / "ffmpeg.wav").string();
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
    state.counters["x_real_time"] =
        benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_ExportJob)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_FfmpegAmix)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.medians.find("BM_ExportJob/");
    const auto peer = reporter.medians.find("BM_FfmpegAmix/");
    if (ours != reporter.medians.end() && peer != reporter.medians.end() && ours->second > 0)
        std::printf("\n10 min of 8 tracks as 24-bit WAV: the export job %.0fx real time, ffmpeg amix %.0fx; the job "
                    "takes %.2fx ffmpeg's time (speed-up %.2fx)\n",
                    kSeconds * 1000 / ours->second, kSeconds * 1000 / peer->second, ours->second / peer->second,
                    peer->second / ours->second);
    return 0;
}
