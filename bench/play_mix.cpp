// The program mix of a busy sequence (32 tracks, 600 clips with short fades,
// panned buses) rendered on one core in the output's 4096-frame blocks, dry
// and with 16 track chains, against libavfilter's amix summing the same
// sources laid out per track, in the same run.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include "quor/anim/audio_fx_plan.h"
#include "quor/audio/fx_runtime.h"
#include "quor/audio/play_mix.h"
#include "quor/audio/sound_file.h"

namespace {

constexpr int kTracks = 32;
constexpr int kClips = 600;
constexpr int kSources = 8;
constexpr int kBlock = 4096;
constexpr double kRate = 48000;
constexpr double kClipSeconds = 1.6;
constexpr std::int64_t kSourceFrames = 480000;  // 10 s each

struct Source {
    std::vector<float> block;  // one block: left, guard, right, guard
    std::shared_ptr<quor::SoundFile> file;
};

std::vector<Source>& sources() {
    static std::vector<Source> list = [] {
        std::vector<Source> out(kSources);
        std::uint32_t seed = 7;
        for (int s = 0; s < kSources; ++s) {
            Source& src = out[std::size_t(s)];
            src.file = std::make_shared<quor::SoundFile>(std::uint64_t(s + 1), "source", kRate, 2, kSourceFrames);
            src.block.assign(std::size_t(2 * quor::sound::kBlockStride), 0.0f);
            for (std::int64_t i = 0; i <= kSourceFrames; ++i)
                for (int c = 0; c < 2; ++c) {
                    seed = seed * 1664525u + 1013904223u;
                    src.block[std::size_t(c * quor::sound::kBlockStride + i)] = float(int(seed >> 9) - (1 << 22)) / float(1 << 25);
                }
            src.file->blocks[0].store(src.block.data());
        }
        return out;
    }();
    return list;
}

// Clip k of track t: back to back with 10 ms fades, staggered per track.
quor::Mixer::Program program(bool chains) {
    quor::Mixer::Program p;
    p.buses.resize(kTracks);
    for (int t = 0; t < kTracks; ++t) {
        std::tie(p.buses[std::size_t(t)].leftGain, p.buses[std::size_t(t)].rightGain) =
            quor::Mixer::balance(-6, (t % 5 - 2) * 0.3);
    }
    for (int n = 0; n < kClips; ++n) {
        const int t = n % kTracks, k = n / kTracks;
        quor::Mixer::Clip c;
        c.samples = sources()[std::size_t(n % kSources)].file;
        c.track = t;
        c.start = k * kClipSeconds + 0.05 * t;
        c.length = kClipSeconds;
        c.sourceIn = double((n * 4801) % 200000) / kRate;  // whole frames
        c.fadeIn = c.fadeOut = 0.01;
        p.clips.push_back(std::move(c));
    }
    std::stable_sort(p.clips.begin(), p.clips.end(),
                     [](const quor::Mixer::Clip& a, const quor::Mixer::Clip& b) { return a.track < b.track; });
    for (const auto& c : p.clips) p.length = std::max(p.length, c.start + c.length);
    p.indexTracks();
    if (chains) {
        for (int t = 0; t < 16; ++t) {
            quor::AudioFxPlan::Effect gain;
            gain.key = "track " + std::to_string(t) + ":g";
            gain.kind = dravkit::audiofx::gain;
            gain.slots.resize(4);
            gain.slots[0].fixed = -3;
            gain.slots[2].fixed = -1;
            p.chains.push_back({"track " + std::to_string(t), {gain}, 0});
            p.buses[std::size_t(t)].chain = t;
        }
    }
    return p;
}

double programSeconds() { return std::floor(program(false).length * kRate / kBlock) * kBlock / kRate; }

void runOurs(benchmark::State& state, bool chains) {
    const quor::Mixer::Program p = program(chains);
    auto runtime = chains ? quor::FxRuntime::instantiate(p, kRate, nullptr, true) : nullptr;
    const std::int64_t frames = std::int64_t(programSeconds() * kRate);
    std::vector<double> times(kBlock);
    std::vector<float> l(kBlock), r(kBlock), sl(kBlock), sr(kBlock);
    for (auto _ : state) {
        double sum = 0;
        for (std::int64_t o = 0; o < frames; o += kBlock) {
            for (int k = 0; k < kBlock; ++k) times[std::size_t(k)] = double(o + k) / kRate;
            std::fill(l.begin(), l.end(), 0.0f);
            std::fill(r.begin(), r.end(), 0.0f);
            quor::Mixer::renderProgram(p, times.data(), kBlock, l.data(), r.data(), sl.data(), sr.data(),
                                       runtime.get(), nullptr);
            sum += l[100];
        }
        benchmark::DoNotOptimize(sum);
    }
}

// The same clips laid out per track, as amix's inputs.
void fillTrack(const quor::Mixer::Program& p, int track, std::int64_t first, float* left, float* right) {
    std::fill(left, left + kBlock, 0.0f);
    std::fill(right, right + kBlock, 0.0f);
    const quor::Mixer::Bus& bus = p.buses[std::size_t(track)];
    for (std::uint64_t i = bus.firstClip; i < bus.endClip; ++i) {
        const quor::Mixer::Clip& c = p.clips[i];
        const std::int64_t a = std::max<std::int64_t>(first, std::llround(c.start * kRate));
        const std::int64_t b = std::min<std::int64_t>(first + kBlock, std::llround((c.start + c.length) * kRate));
        if (a >= b) continue;
        const std::int64_t at = std::llround(c.sourceIn * kRate) + (a - std::llround(c.start * kRate));
        const float* block = c.samples->block(0);
        std::memcpy(left + (a - first), block + at, std::size_t(b - a) * sizeof(float));
        std::memcpy(right + (a - first), block + quor::sound::kBlockStride + at, std::size_t(b - a) * sizeof(float));
    }
}

void runAmix(benchmark::State& state) {
    const quor::Mixer::Program p = program(false);
    const std::int64_t frames = std::int64_t(programSeconds() * kRate);
    for (auto _ : state) {
        AVFilterGraph* graph = avfilter_graph_alloc();
        AVFilterContext* inputs[kTracks];
        AVFilterContext *mix = nullptr, *sink = nullptr;
        for (int t = 0; t < kTracks; ++t) {
            const std::string name = "in" + std::to_string(t);
            avfilter_graph_create_filter(&inputs[t], avfilter_get_by_name("abuffer"), name.c_str(),
                                         "sample_rate=48000:sample_fmt=fltp:channel_layout=stereo:time_base=1/48000",
                                         nullptr, graph);
        }
        const std::string args = "inputs=" + std::to_string(kTracks) + ":normalize=0";
        if (avfilter_graph_create_filter(&mix, avfilter_get_by_name("amix"), "mix", args.c_str(), nullptr, graph) < 0 ||
            avfilter_graph_create_filter(&sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, graph) < 0) {
            state.SkipWithError("amix could not be made");
            avfilter_graph_free(&graph);
            return;
        }
        for (int t = 0; t < kTracks; ++t) avfilter_link(inputs[t], 0, mix, unsigned(t));
        avfilter_link(mix, 0, sink, 0);
        if (avfilter_graph_config(graph, nullptr) < 0) {
            state.SkipWithError("amix graph did not configure");
            avfilter_graph_free(&graph);
            return;
        }
        AVFrame* out = av_frame_alloc();
        double sum = 0;
        auto drain = [&] {
            while (av_buffersink_get_frame(sink, out) >= 0) {
                sum += reinterpret_cast<const float*>(out->extended_data[0])[0];
                av_frame_unref(out);
            }
        };
        for (std::int64_t o = 0; o < frames; o += kBlock) {
            for (int t = 0; t < kTracks; ++t) {
                AVFrame* f = av_frame_alloc();
                f->format = AV_SAMPLE_FMT_FLTP;
                av_channel_layout_default(&f->ch_layout, 2);
                f->sample_rate = int(kRate);
                f->nb_samples = kBlock;
                f->pts = o;
                av_frame_get_buffer(f, 0);
                fillTrack(p, t, o, reinterpret_cast<float*>(f->extended_data[0]),
                          reinterpret_cast<float*>(f->extended_data[1]));
                av_buffersrc_add_frame(inputs[t], f);
                av_frame_free(&f);
            }
            drain();
        }
        for (int t = 0; t < kTracks; ++t) av_buffersrc_add_frame(inputs[t], nullptr);
        drain();
        av_frame_free(&out);
        avfilter_graph_free(&graph);
        benchmark::DoNotOptimize(sum);
    }
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred && r.iterations > 0)
                seconds[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    sources();
    benchmark::RegisterBenchmark("renderProgram/dry", runOurs, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("renderProgram/16 chains", runOurs, true)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("amix", runAmix)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double seconds = programSeconds();
    auto amix = reporter.seconds.find("amix");
    std::printf("\n%d tracks, %d clips, %.1f s of program on one core\n", kTracks, kClips, seconds);
    std::printf("%-24s %10s %14s\n", "", "x real time", "speed vs amix");
    for (const char* name : {"renderProgram/dry", "renderProgram/16 chains", "amix"}) {
        auto it = reporter.seconds.find(name);
        if (it == reporter.seconds.end()) continue;
        std::printf("%-24s %10.0f %13.2fx\n", name, seconds / it->second,
                    amix == reporter.seconds.end() ? 0.0 : amix->second / it->second);
    }
    return 0;
}
