// The eight built-in audio effects on 60 s of stereo 48 kHz noise, each as the
// play program runs it (4096-frame blocks, every parameter rendered per sample
// from its compiled slot, metered before and after), against its libsox
// counterpart in the same run; then all eight chained. libsox is a peer for
// this benchmark only: the program never links it.
#include <benchmark/benchmark.h>
#include <sox.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dravkit/audiofx/audiofx.h"
#include "quor/anim/audio_fx.h"
#include "quor/anim/audio_fx_plan.h"

namespace {

namespace fx = dravkit::audiofx;

constexpr double kRate = 48000;
constexpr int kSeconds = 60;
constexpr int64_t kFrames = int64_t(kRate) * kSeconds;
constexpr int kBlock = 4096;

struct Noise {
    std::vector<float> left, right;
    std::vector<sox_sample_t> interleaved;  // libsox's own sample type, made once
};

const Noise& noise() {
    static const Noise n = [] {
        Noise s;
        s.left.resize(size_t(kFrames));
        s.right.resize(size_t(kFrames));
        s.interleaved.resize(size_t(kFrames) * 2);
        uint32_t seed = 12345;
        auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return float(int32_t(seed)) / 2147483648.f * 0.5f;
        };
        for (int64_t i = 0; i < kFrames; ++i) {
            s.left[size_t(i)] = next();
            s.right[size_t(i)] = next();
            s.interleaved[size_t(i) * 2] = sox_sample_t(double(s.left[size_t(i)]) * 2147483647.0);
            s.interleaved[size_t(i) * 2 + 1] = sox_sample_t(double(s.right[size_t(i)]) * 2147483647.0);
        }
        return s;
    }();
    return n;
}

// What each effect runs with, and its libsox counterpart's effects.
struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> ours;  // effect id, preset
    std::vector<std::vector<std::string>> sox;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> list = [] {
        std::vector<Case> c = {
            {"eq", {{"eq", "voice"}},
             {{"highpass", "90"}, {"equalizer", "300", "1q", "-2.5"}, {"equalizer", "3200", "0.9q", "3"},
              {"treble", "2", "10000", "0.71q"}}},
            {"compressor", {{"compressor", "vocal"}}, {{"compand", "0.005,0.12", "6:-20,-20,0,-15", "4"}}},
            {"limiter", {{"limiter", "master"}}, {{"compand", "0,0.08", "-1.1,-1.1,0,-1", "0", "0", "0.005"}}},
            {"gate", {{"gate", "noise"}}, {{"compand", "0.001,0.15", "-90,-130,-50.1,-90,-50,-50", "0", "-90"}}},
            {"gain", {{"gain", "up6"}}, {{"vol", "6dB"}}},
            {"deesser", {{"deesser", "gentle"}}, {{"compand", "0.0005,0.06", "-30,-30,0,-22.5"}}},
            {"reverb", {{"reverb", "hall"}}, {{"reverb", "50", "40", "80", "100", "20"}}},
            {"delay", {{"delay", "pingpong"}}, {{"echos", "0.7", "0.7", "375", "0.45"}}},
        };
        Case all{"all eight", {}, {}};
        for (const Case& one : c) {
            all.ours.insert(all.ours.end(), one.ours.begin(), one.ours.end());
            all.sox.insert(all.sox.end(), one.sox.begin(), one.sox.end());
        }
        c.push_back(all);
        return c;
    }();
    return list;
}

// --- ours -------------------------------------------------------------------

void runOurs(benchmark::State& state, const Case& c) {
    const Noise& in = noise();
    dravkit::sequence::Json chain;
    for (auto& [id, preset] : c.ours) quor::addAudioFx(chain, id, preset);
    quor::AudioFxPlan plan;
    quor::compileAudioFx(chain, "bench", [](double f) { return f / kRate; }, plan);
    std::vector<float> left(kBlock), right(kBlock);
    std::vector<double> times(kBlock);
    std::vector<std::vector<std::vector<float>>> lanes;
    std::vector<std::vector<const float*>> pointers;
    for (const quor::AudioFxPlan::Effect& e : plan.effects) {
        lanes.emplace_back(e.slots.size(), std::vector<float>(kBlock));
        pointers.emplace_back();
        for (auto& lane : lanes.back()) pointers.back().push_back(lane.data());
    }
    bool keyed = false;
    for (const quor::AudioFxPlan::Effect& e : plan.effects)
        for (const quor::AudioFxPlan::Slot& s : e.slots) keyed |= !s.keys.empty();
    for (auto _ : state) {
        std::vector<std::unique_ptr<fx::Processor>> processors;
        for (const quor::AudioFxPlan::Effect& e : plan.effects)
            processors.push_back(fx::makeProcessor(e.kind, kRate, e.initial));
        double check = 0;
        for (int64_t at = 0; at < kFrames; at += kBlock) {
            int n = int(std::min<int64_t>(kBlock, kFrames - at));
            std::copy_n(in.left.begin() + at, n, left.begin());
            std::copy_n(in.right.begin() + at, n, right.begin());
            if (keyed)  // only keyed slots read the sample times
                for (int i = 0; i < n; ++i) times[size_t(i)] = double(at + i) * (1 / kRate);
            for (size_t k = 0; k < processors.size(); ++k) {
                const quor::AudioFxPlan::Effect& e = plan.effects[k];
                for (size_t s = 0; s < e.slots.size(); ++s) e.slots[s].render(times.data(), n, lanes[k][s].data());
                processors[k]->meterInput(left.data(), right.data(), n);
                processors[k]->process(left.data(), right.data(), n, pointers[k].data());
                processors[k]->meterOutput(left.data(), right.data(), n);
            }
            check += left[0];
        }
        benchmark::DoNotOptimize(check);
    }
    state.counters["xRealTime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

// --- libsox -----------------------------------------------------------------

struct SoxSource {
    const sox_sample_t* samples = nullptr;
    size_t total = 0, at = 0;
    double check = 0;
};
SoxSource source;

int sourceDrain(sox_effect_t*, sox_sample_t* out, size_t* count) {
    size_t n = std::min(*count & ~size_t(1), source.total - source.at);
    std::copy_n(source.samples + source.at, n, out);
    source.at += n;
    *count = n;
    return n ? SOX_SUCCESS : SOX_EOF;
}

int sinkFlow(sox_effect_t*, const sox_sample_t* in, sox_sample_t*, size_t* inCount, size_t* outCount) {
    if (*inCount) source.check += double(in[0]);
    *outCount = 0;
    return SOX_SUCCESS;
}

const sox_effect_handler_t sourceHandler = {"bench-source", nullptr, SOX_EFF_MCHAN, nullptr, nullptr,
                                            nullptr, sourceDrain, nullptr, nullptr, 0};
const sox_effect_handler_t sinkHandler = {"bench-sink", nullptr, SOX_EFF_MCHAN, nullptr, nullptr,
                                          sinkFlow, nullptr, nullptr, nullptr, 0};

bool addEffect(sox_effects_chain_t* chain, const sox_effect_handler_t* handler, const std::vector<std::string>& args,
               sox_signalinfo_t& signal) {
    sox_effect_t* e = sox_create_effect(handler);
    if (!e) return false;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    bool ok = sox_effect_options(e, int(argv.size()), argv.data()) == SOX_SUCCESS;
    sox_signalinfo_t out = signal;
    ok = ok && sox_add_effect(chain, e, &signal, &out) == SOX_SUCCESS;
    std::free(e);
    return ok;
}

void runSox(benchmark::State& state, const Case& c) {
    const Noise& in = noise();
    sox_encodinginfo_t encoding{};
    encoding.encoding = SOX_ENCODING_SIGN2;
    encoding.bits_per_sample = 32;
    for (auto _ : state) {
        sox_effects_chain_t* chain = sox_create_effects_chain(&encoding, &encoding);
        sox_signalinfo_t signal{kRate, 2, 32, 0, nullptr};
        bool ok = addEffect(chain, &sourceHandler, {}, signal);
        for (const auto& args : c.sox)
            ok = ok && addEffect(chain, sox_find_effect(args[0].c_str()), {args.begin() + 1, args.end()}, signal);
        ok = ok && addEffect(chain, &sinkHandler, {}, signal);
        if (!ok) {
            sox_delete_effects_chain(chain);
            state.SkipWithError("libsox refused the chain");
            return;
        }
        source = {in.interleaved.data(), in.interleaved.size(), 0, 0};
        sox_flow_effects(chain, nullptr, nullptr);
        sox_delete_effects_chain(chain);
        benchmark::DoNotOptimize(source.check);
    }
    state.counters["xRealTime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

// Keeps each run's CPU seconds per iteration for the table of ratios: one
// thread's work, steadier than wall time on a busy machine.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred && r.iterations > 0) seconds[r.benchmark_name()] = r.cpu_accumulated_time / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    if (sox_init() != SOX_SUCCESS) return 1;
    sox_get_globals()->bufsiz = kBlock * 2;  // the same block as the play program's
    sox_get_globals()->verbosity = 0;
    noise();
    for (const Case& c : cases()) {
        benchmark::RegisterBenchmark((std::string("ours/") + c.name).c_str(), runOurs, c)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("libsox/") + c.name).c_str(), runSox, c)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-12s %12s %12s %10s\n", "effect", "ours xRT", "libsox xRT", "speed-up");
    for (const Case& c : cases()) {
        auto ours = reporter.seconds.find(std::string("ours/") + c.name);
        auto sox = reporter.seconds.find(std::string("libsox/") + c.name);
        if (ours == reporter.seconds.end() || sox == reporter.seconds.end()) continue;
        std::printf("%-12s %12.0f %12.0f %9.2fx\n", c.name, kSeconds / ours->second, kSeconds / sox->second,
                    sox->second / ours->second);
    }
    sox_quit();
    return 0;
}
