// Beat tracking against aubio's tempo tracker ("default", 1024/512, fed hop
// by hop) on click tracks made by sox and on music-like signals with known
// beats (kick, snare on 2 and 4, hats, bass, a pad and noise; swing,
// syncopation, a slow tempo drift, half-time, a quiet intro), 30-240 s at
// 44.1 and 48 kHz. Each row reports "F" (F-measure at ±70 ms, each known
// beat matched once, both scored from 5 s on) and "xRealTime". Before the
// rows, aubiotrack is run on the same sounds as WAV files to check that the
// harness gives aubio's own beats.
#include <aubio/aubio.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dravkit/beats/beat_tracker.h"

namespace {

struct Song {
    std::string name;
    dravkit::AudioBuffer sound;
    std::vector<double> beats;  // known
};

struct Style {
    double bpm = 120, seconds = 60, rate = 44100;
    double swing = 0;       // hats late by this fraction of a beat
    bool syncopated = false;
    double drift = 0;       // tempo change over the song, fraction
    bool halfTime = false;
    double quietIntro = 0;  // seconds at -30 dB
};

Song music(const std::string& name, const Style& s) {
    Song song{name, dravkit::AudioBuffer(s.rate, 2, int64_t(s.rate * s.seconds)), {}};
    std::mt19937 random(uint32_t(s.bpm * 100 + s.seconds));
    std::uniform_real_distribution<float> noise(-1, 1);
    // Beat times with the tempo moving linearly by `drift` over the song.
    for (double t = 0; t < s.seconds;) {
        song.beats.push_back(t);
        t += 60 / (s.bpm * (1 + s.drift * t / s.seconds));
    }
    auto& left = song.sound.samples[0];
    auto& right = song.sound.samples[1];
    auto add = [&](double at, double length, auto voice) {
        const int64_t from = int64_t(at * s.rate), count = int64_t(length * s.rate);
        for (int64_t i = 0; i < count && from + i < int64_t(left.size()); ++i) {
            const double t = double(i) / s.rate;
            const double v = voice(t);
            left[std::size_t(from + i)] += float(v);
            right[std::size_t(from + i)] += float(v * 0.9);
        }
    };
    const double roots[] = {55.0, 43.65, 65.41, 49.0};
    for (std::size_t k = 0; k < song.beats.size(); ++k) {
        const double t = song.beats[k], beat = k + 1 < song.beats.size() ? song.beats[k + 1] - t : 60 / s.bpm;
        const int place = int(k % 4);
        const bool kick = s.halfTime ? place == 0 : (place == 0 || place == 2);
        const bool snare = s.halfTime ? place == 2 : (place == 1 || place == 3);
        if (kick)
            add(t, 0.25, [](double x) { return 0.7 * std::exp(-x * 18) * std::sin(2 * std::numbers::pi * (45 + 90 * std::exp(-x * 30)) * x); });
        if (s.syncopated && place == 3) add(t + beat * 0.5, 0.2, [](double x) { return 0.5 * std::exp(-x * 20) * std::sin(2 * std::numbers::pi * 55 * x); });
        if (snare)
            add(t, 0.2, [&](double x) { return std::exp(-x * 25) * (0.3 * noise(random) + 0.2 * std::sin(2 * std::numbers::pi * 190 * x)); });
        for (double h : {0.0, 0.5 + s.swing})
            add(t + beat * h, 0.05, [&](double x) { return 0.12 * std::exp(-x * 90) * noise(random); });
        const double root = roots[(k / 8) % 4];
        add(t, beat, [&](double x) { return 0.18 * std::exp(-x * 3) * std::sin(2 * std::numbers::pi * root * x); });
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        const double t = double(i) / s.rate;
        const double root = roots[int64_t(t / (8 * 60 / s.bpm)) % 4] * 4;
        const float pad = float(0.05 * (std::sin(2 * std::numbers::pi * root * t) + std::sin(2 * std::numbers::pi * root * 1.25 * t) +
                                        std::sin(2 * std::numbers::pi * root * 1.5 * t)));
        const float gain = t < s.quietIntro ? 0.0316f : 1.0f;
        left[i] = (left[i] + pad + 0.01f * noise(random)) * gain;
        right[i] = (right[i] + pad + 0.01f * noise(random)) * gain;
    }
    return song;
}

std::string scratchFolder() {
    static const std::string dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "beatbench-XXXXXX").string();
        return std::string(::mkdtemp(pattern.data()));
    }();
    return dir;
}

// A sox click track: a 10 ms 1 kHz blip padded to one beat, a low thump on
// each bar's first click.
Song clickTrack(double bpm, double seconds, int rate) {
    const std::string d = scratchFolder(), r = std::to_string(rate);
    const double beat = 60 / bpm;
    const int bars = int(seconds / (4 * beat));
    char pad[64], thumpPad[64];
    std::snprintf(pad, sizeof pad, "%.6f", beat - 0.01);
    std::snprintf(thumpPad, sizeof thumpPad, "%.6f", beat - 0.08);
    const std::string cmd = "cd '" + d + "' && sox -n -r " + r + " -c 1 -b 16 blip.wav synth 0.01 sine 1000 pad 0 " + pad +
                            " && sox -n -r " + r + " -c 1 -b 16 thump.wav synth 0.08 sine 55 fade 0 0.08 0.07 pad 0 " + thumpPad +
                            " && sox -m blip.wav thump.wav down.wav && sox down.wav blip.wav blip.wav blip.wav bar.wav"
                            " && sox bar.wav -t raw -e floating-point -b 32 clicks.f32 repeat " + std::to_string(bars - 1);
    if (std::system(cmd.c_str()) != 0) std::abort();
    std::ifstream in(d + "/clicks.f32", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Song song{"clicks " + std::to_string(int(bpm)) + " BPM " + std::to_string(int(seconds)) + " s " + r + " Hz",
              dravkit::AudioBuffer(rate, 1, int64_t(raw.size() / 4)), {}};
    std::memcpy(song.sound.samples[0].data(), raw.data(), raw.size());
    for (int k = 0; k < bars * 4; ++k) song.beats.push_back(k * beat);
    return song;
}

const std::vector<Song>& songs() {
    static const std::vector<Song> list = [] {
        std::vector<Song> l;
        l.push_back(clickTrack(120, 30, 44100));
        l.push_back(clickTrack(90, 120, 48000));
        l.push_back(music("music 70 BPM swing 60 s 44100 Hz", {.bpm = 70, .seconds = 60, .rate = 44100, .swing = 0.16}));
        l.push_back(music("music 128 BPM syncopated 120 s 48000 Hz", {.bpm = 128, .seconds = 120, .rate = 48000, .syncopated = true}));
        l.push_back(music("music 100 BPM drifting 4 % 90 s 44100 Hz", {.bpm = 100, .seconds = 90, .rate = 44100, .drift = 0.04}));
        l.push_back(music("music 174 BPM half-time 60 s 48000 Hz", {.bpm = 174, .seconds = 60, .rate = 48000, .halfTime = true}));
        l.push_back(music("music 115 BPM quiet intro 240 s 44100 Hz", {.bpm = 115, .seconds = 240, .rate = 44100, .quietIntro = 8}));
        l.push_back(music("music 150 BPM 30 s 48000 Hz", {.bpm = 150, .seconds = 30, .rate = 48000}));
        l.push_back(music("music 180 BPM 45 s 44100 Hz", {.bpm = 180, .seconds = 45, .rate = 44100, .swing = 0.08}));
        return l;
    }();
    return list;
}

double fMeasure(const std::vector<double>& found, const std::vector<double>& known) {
    // Known beats from 5 s on; a beat found a hair before 5 s may still
    // answer one, but unmatched found beats count only from 5 s on.
    std::vector<double> f, k;
    for (double t : found) if (t >= 5 - 0.07) f.push_back(t);
    for (double t : known) if (t >= 5) k.push_back(t);
    std::vector<bool> used(f.size(), false);
    int hits = 0;
    for (double t : k)
        for (std::size_t i = 0; i < f.size(); ++i)
            if (!used[i] && std::fabs(f[i] - t) <= 0.07) {
                used[i] = true;
                ++hits;
                break;
            }
    std::size_t counted = 0;
    for (std::size_t i = 0; i < f.size(); ++i) counted += used[i] || f[i] >= 5;
    if (!hits) return 0;
    const double p = double(hits) / double(counted), r = double(hits) / double(k.size());
    return 2 * p * r / (p + r);
}

std::vector<double> aubioBeats(const dravkit::AudioBuffer& sound) {
    const std::vector<float> mono = sound.mono();
    aubio_tempo_t* tempo = new_aubio_tempo("default", 1024, 512, uint_t(sound.sampleRate));
    fvec_t* in = new_fvec(512);
    fvec_t* out = new_fvec(2);
    std::vector<double> beats;
    for (std::size_t at = 0; at < mono.size(); at += 512) {
        for (std::size_t i = 0; i < 512; ++i) in->data[i] = at + i < mono.size() ? mono[at + i] : 0.0f;
        aubio_tempo_do(tempo, in, out);
        if (out->data[0] != 0) beats.push_back(aubio_tempo_get_last_s(tempo));
    }
    del_fvec(out);
    del_fvec(in);
    del_aubio_tempo(tempo);
    return beats;
}

void BM_TrackBeatsFull(benchmark::State& state) {
    const Song& song = songs()[std::size_t(state.range(0))];
    state.SetLabel(song.name);
    dravkit::TrackBeatResult r;
    for (auto _ : state) r = dravkit::trackBeatsFull(song.sound, {});
    state.counters["F"] = fMeasure(r.beats, song.beats);
    state.counters["xRealTime"] = benchmark::Counter(song.sound.seconds() * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Aubio(benchmark::State& state) {
    const Song& song = songs()[std::size_t(state.range(0))];
    state.SetLabel(song.name);
    std::vector<double> beats;
    for (auto _ : state) beats = aubioBeats(song.sound);
    state.counters["F"] = fMeasure(beats, song.beats);
    state.counters["xRealTime"] = benchmark::Counter(song.sound.seconds() * double(state.iterations()), benchmark::Counter::kIsRate);
}

// aubiotrack on each sound as a WAV file, against the harness's aubio beats.
void checkHarness() {
    for (std::size_t i = 0; i < songs().size(); ++i) {
        const Song& song = songs()[i];
        const std::string raw = scratchFolder() + "/song.f32", wav = scratchFolder() + "/song" + std::to_string(i) + ".wav";
        const std::vector<float> mono = song.sound.mono();
        std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(mono.data()), std::streamsize(mono.size() * 4));
        const std::string convert = "sox -t raw -r " + std::to_string(int(song.sound.sampleRate)) +
                                    " -c 1 -e floating-point -b 32 '" + raw + "' -e floating-point -b 32 '" + wav + "'";
        const std::string track = "aubiotrack -i '" + wav + "' -B 1024 -H 512 2>/dev/null";
        if (std::system(convert.c_str()) != 0) continue;
        std::vector<double> cli;
        if (FILE* p = ::popen(track.c_str(), "r")) {
            double t;
            while (std::fscanf(p, "%lf", &t) == 1) cli.push_back(t);
            ::pclose(p);
        }
        const std::vector<double> harness = aubioBeats(song.sound);
        std::size_t same = 0;
        for (std::size_t j = 0; j < std::min(cli.size(), harness.size()); ++j) same += std::fabs(cli[j] - harness[j]) < 0.002;
        std::printf("aubiotrack check, %s: %zu beats from aubiotrack, %zu from the harness, %zu the same\n",
                    song.name.c_str(), cli.size(), harness.size(), same);
    }
}

void allSongs(benchmark::internal::Benchmark* b) {
    b->DenseRange(0, 8)->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_TrackBeatsFull)->Apply(allSongs);
BENCHMARK(BM_Aubio)->Apply(allSongs);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    checkHarness();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(scratchFolder());
    return 0;
}
