// Time-stretch of 60 s of generated stereo 48 kHz music at ratios 0.5, 0.8,
// 1.25 and 2, and a clip's pitch-kept copy at 150 % and 50 %: the Complex method against Rubber Band's offline stretcher
// (its finer R3 and faster R2 engines, one thread each like ours) and
// libsox's "tempo" effect; and the FFT wrapper against raw kiss_fftr.
// Each benchmark reports "xRealTime" (seconds of sound per second of work);
// ratios are read between rows of one run.
#include <benchmark/benchmark.h>
#include <kiss_fftr.h>
#include <rubberband/RubberBandStretcher.h>
#include <sox.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "dravkit/dsp/spectral.h"
#include "dravkit/dsp/stretch.h"
#include "quor/audio/stretcher.h"

namespace {

constexpr double kRate = 48000;
constexpr double kSeconds = 60;
const double kRatios[] = {0.5, 0.8, 1.25, 2.0};

// Chords, a bass line, a kick on every beat, hats between and some noise,
// at 120 BPM.
const dravkit::AudioBuffer& music() {
    static const dravkit::AudioBuffer buffer = [] {
        const int64_t frames = int64_t(kRate * kSeconds);
        dravkit::AudioBuffer b(kRate, 2, frames);
        std::mt19937 random(11);
        std::uniform_real_distribution<float> noise(-1, 1);
        const double beat = 0.5;
        const double roots[] = {220.0, 174.61, 261.63, 196.0};
        for (int64_t i = 0; i < frames; ++i) {
            const double t = double(i) / kRate;
            const double inBeat = std::fmod(t, beat), inHalf = std::fmod(t + beat / 2, beat);
            const double root = roots[int64_t(t / 2) % 4];
            const double chord = std::sin(2 * std::numbers::pi * root * t) + 0.7 * std::sin(2 * std::numbers::pi * root * 1.26 * t) +
                                 0.6 * std::sin(2 * std::numbers::pi * root * 1.5 * t);
            const double bass = std::sin(2 * std::numbers::pi * root / 4 * t);
            const double kick = std::exp(-inBeat * 30) * std::sin(2 * std::numbers::pi * (50 + 100 * std::exp(-inBeat * 40)) * inBeat);
            const double hat = std::exp(-inHalf * 80) * noise(random);
            const double n = 0.01 * noise(random);
            b.samples[0][std::size_t(i)] = float(0.12 * chord + 0.2 * bass + 0.5 * kick + 0.15 * hat + n);
            b.samples[1][std::size_t(i)] = float(0.10 * chord + 0.2 * bass + 0.5 * kick + 0.12 * hat - n);
        }
        return b;
    }();
    return buffer;
}

void reportRealTime(benchmark::State& state) {
    state.counters["xRealTime"] = benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Complex(benchmark::State& state) {
    dravkit::StretchParams p;
    p.ratio = kRatios[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(dravkit::stretchAudio(music(), p));
    reportRealTime(state);
}

void rubberBandAt(benchmark::State& state, RubberBand::RubberBandStretcher::Options engine, double ratio) {
    using RB = RubberBand::RubberBandStretcher;
    const dravkit::AudioBuffer& in = music();
    const std::size_t frames = std::size_t(in.frames());
    const float* channels[2] = {in.samples[0].data(), in.samples[1].data()};
    std::vector<float> out0(std::size_t(double(frames) * ratio) + 65536), out1(out0.size());
    for (auto _ : state) {
        RB stretcher(static_cast<std::size_t>(kRate), 2, RB::OptionProcessOffline | RB::OptionThreadingNever | engine, ratio, 1.0);
        stretcher.setExpectedInputDuration(frames);
        stretcher.study(channels, frames, true);
        const std::size_t block = 8192;
        std::size_t made = 0;
        for (std::size_t at = 0; at < frames; at += block) {
            const std::size_t n = std::min(block, frames - at);
            const float* part[2] = {channels[0] + at, channels[1] + at};
            stretcher.process(part, n, at + n == frames);
            for (int avail; (avail = stretcher.available()) > 0;) {
                const std::size_t take = std::min<std::size_t>(std::size_t(avail), out0.size() - made);
                float* dest[2] = {out0.data() + made, out1.data() + made};
                made += stretcher.retrieve(dest, take);
                if (take == 0) break;
            }
        }
        benchmark::DoNotOptimize(made);
    }
    reportRealTime(state);
}

void rubberBand(benchmark::State& state, RubberBand::RubberBandStretcher::Options engine) {
    rubberBandAt(state, engine, kRatios[state.range(0)]);
}

void BM_RubberBandFiner(benchmark::State& state) { rubberBand(state, RubberBand::RubberBandStretcher::OptionEngineFiner); }
void BM_RubberBandFaster(benchmark::State& state) { rubberBand(state, RubberBand::RubberBandStretcher::OptionEngineFaster); }

// A clip's pitch-kept copy at 150 % and 50 % (range(0) is the speed in
// percent) against Rubber Band's default options at the same ratio.
void BM_PitchKeptCopy(benchmark::State& state) {
    const double speed = double(state.range(0)) / 100;
    const quor::Stretcher::Key key{"music.wav", 0, music().frames(), speed, false};
    for (auto _ : state) benchmark::DoNotOptimize(quor::Stretcher::stretch(key, music()));
    reportRealTime(state);
}
void BM_RubberBandDefault(benchmark::State& state) {
    rubberBandAt(state, RubberBand::RubberBandStretcher::DefaultOptions, 100.0 / double(state.range(0)));
}

// libsox's chain: our samples in, "tempo" (speed = 1 / ratio), samples out.
struct SoxFeed {
    const dravkit::AudioBuffer* in = nullptr;
    std::size_t at = 0;  // frames handed over
};
SoxFeed soxFeed;
std::size_t soxMade = 0;

int soxDrain(sox_effect_t*, sox_sample_t* out, size_t* count) {
    const dravkit::AudioBuffer& in = *soxFeed.in;
    const std::size_t frames = std::min(*count / 2, std::size_t(in.frames()) - soxFeed.at);
    for (std::size_t j = 0; j < frames; ++j)
        for (int c = 0; c < 2; ++c) {
            const double v = std::clamp(double(in.samples[std::size_t(c)][soxFeed.at + j]), -1.0, 0.9999999);
            out[j * 2 + std::size_t(c)] = sox_sample_t(v * 2147483648.0);
        }
    soxFeed.at += frames;
    *count = frames * 2;
    return frames ? SOX_SUCCESS : SOX_EOF;
}

int soxFlow(sox_effect_t*, const sox_sample_t*, sox_sample_t*, size_t* in, size_t* out) {
    soxMade += *in;
    *out = 0;
    return SOX_SUCCESS;
}

const sox_effect_handler_t* soxInputHandler() {
    static sox_effect_handler_t h = {"feed", nullptr, SOX_EFF_MCHAN, nullptr, nullptr, nullptr, soxDrain, nullptr, nullptr, 0};
    return &h;
}
const sox_effect_handler_t* soxOutputHandler() {
    static sox_effect_handler_t h = {"take", nullptr, SOX_EFF_MCHAN, nullptr, nullptr, soxFlow, nullptr, nullptr, nullptr, 0};
    return &h;
}

void BM_SoxTempo(benchmark::State& state) {
    static const bool started = sox_init() == SOX_SUCCESS;
    if (!started) {
        state.SkipWithError("sox_init failed");
        return;
    }
    const double ratio = kRatios[state.range(0)];
    const std::string speed = std::to_string(1.0 / ratio);
    for (auto _ : state) {
        soxFeed = {&music(), 0};
        soxMade = 0;
        sox_signalinfo_t signal = {kRate, 2, 32, sox_uint64_t(music().frames() * 2), nullptr};
        sox_encodinginfo_t encoding = {SOX_ENCODING_SIGN2, 32, 0, sox_option_default, sox_option_default,
                                       sox_option_default, sox_false};
        sox_effects_chain_t* chain = sox_create_effects_chain(&encoding, &encoding);
        sox_signalinfo_t at = signal;
        sox_effect_t* e = sox_create_effect(soxInputHandler());
        sox_add_effect(chain, e, &at, &signal);
        free(e);
        e = sox_create_effect(sox_find_effect("tempo"));
        char* args[] = {const_cast<char*>(speed.c_str())};
        sox_effect_options(e, 1, args);
        sox_add_effect(chain, e, &at, &signal);
        free(e);
        e = sox_create_effect(soxOutputHandler());
        sox_add_effect(chain, e, &at, &signal);
        free(e);
        sox_flow_effects(chain, nullptr, nullptr);
        sox_delete_effects_chain(chain);
        benchmark::DoNotOptimize(soxMade);
    }
    reportRealTime(state);
}

// One forward and one inverse transform of a frame.
void BM_FftWrapper(benchmark::State& state) {
    const int n = int(state.range(0));
    dravkit::Fft fft(n);
    std::vector<float> x(static_cast<std::size_t>(n)), re(static_cast<std::size_t>(n / 2 + 1)), im(re.size()), back(x.size());
    for (int i = 0; i < n; ++i) x[std::size_t(i)] = float(std::sin(0.01 * i));
    for (auto _ : state) {
        fft.forward(x.data(), re.data(), im.data());
        fft.inverse(re.data(), im.data(), back.data());
        benchmark::DoNotOptimize(back.data());
    }
}

void BM_KissRaw(benchmark::State& state) {
    const int n = int(state.range(0));
    kiss_fftr_cfg forward = kiss_fftr_alloc(n, 0, nullptr, nullptr), inverse = kiss_fftr_alloc(n, 1, nullptr, nullptr);
    std::vector<float> x(static_cast<std::size_t>(n)), back(x.size());
    std::vector<kiss_fft_cpx> bins(static_cast<std::size_t>(n / 2 + 1));
    for (int i = 0; i < n; ++i) x[std::size_t(i)] = float(std::sin(0.01 * i));
    for (auto _ : state) {
        kiss_fftr(forward, x.data(), bins.data());
        kiss_fftri(inverse, bins.data(), back.data());
        benchmark::DoNotOptimize(back.data());
    }
    kiss_fftr_free(forward);
    kiss_fftr_free(inverse);
}

void ratios(benchmark::internal::Benchmark* b) {
    b->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);
}

}  // namespace

BENCHMARK(BM_Complex)->Apply(ratios);
BENCHMARK(BM_RubberBandFiner)->Apply(ratios);
BENCHMARK(BM_RubberBandFaster)->Apply(ratios);
BENCHMARK(BM_SoxTempo)->Apply(ratios);
BENCHMARK(BM_PitchKeptCopy)->Arg(150)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RubberBandDefault)->Arg(150)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FftWrapper)->Arg(1024)->Arg(2048)->Arg(4096);
BENCHMARK(BM_KissRaw)->Arg(1024)->Arg(2048)->Arg(4096);

BENCHMARK_MAIN();
