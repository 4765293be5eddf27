// Ten minutes of 48 kHz stereo decoded to interleaved floats by our sound
// decoders (24-bit WAV, in24 QuickTime, Ogg Opus, AAC through FFmpeg's
// libraries), against the ffmpeg command line decoding the same files to
// f32le on one thread.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "made_media.h"
#include "cq/media/audio_decoder.h"

namespace {

enum Kind { kWav, kMov, kOpus, kAac };

struct Made {
    const char* name;
    const char* codec;
};
const Made kMade[] = {
    {"cq-bench-sound-10min.wav", "-c:a pcm_s24le"},
    {"cq-bench-sound-10min.mov", "-c:a pcm_s24be"},
    {"cq-bench-sound-10min.opus", "-c:a libopus -b:a 128k"},
    {"cq-bench-sound-10min.m4a", "-c:a aac -b:a 192k"},
};

const std::string& file(Kind kind) {
    static std::string paths[4];
    std::string& path = paths[kind];
    if (path.empty())
        path = madeMedia(kMade[kind].name, std::string("-f lavfi -i \"anoisesrc=d=600:c=pink:r=48000:a=0.2,"
                                                       "aformat=channel_layouts=stereo\" ") +
                                               kMade[kind].codec);
    return path;
}

std::unique_ptr<cq::media::AudioDecoder> open(Kind kind, std::string& error) {
    switch (kind) {
    case kWav: return cq::media::openPcmDecoder(file(kind), error);
    case kMov: return cq::media::openMovPcmDecoder(file(kind), error, 0);
    case kOpus: {
        bool taken = false;
        return cq::media::openOpusDecoder(file(kind), error, taken);
    }
    case kAac: return cq::media::openMfAudioDecoder(file(kind), error, 0);
    }
    return nullptr;
}

void BM_Ours(benchmark::State& state) {
    const Kind kind = Kind(state.range(0));
    if (file(kind).empty()) return state.SkipWithError("the test file could not be made");
    constexpr std::int64_t kPiece = 16384;
    std::vector<float> buffer(kPiece * 2);
    std::int64_t frames = 0;
    for (auto _ : state) {
        // Opening is part of the work, as it is for the command line.
        std::string error;
        auto decoder = open(kind, error);
        if (!decoder) return state.SkipWithError(error.c_str());
        while (true) {
            const std::int64_t n = decoder->read(buffer.data(), kPiece, error);
            if (n <= 0) break;
            frames += n;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(frames * 2 * std::int64_t(sizeof(float)));
    state.counters["frames"] = double(frames) / double(state.iterations());
}

void runCommandLine(benchmark::State& state, Kind kind, const std::string& decoder) {
    if (file(kind).empty()) return state.SkipWithError("the test file could not be made");
    const std::string command =
        "ffmpeg -nostdin -v error -threads 1 " + decoder + " -i " + file(kind) + " -threads 1 -f f32le -y /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
}

// With FFmpeg's own decoder for each coding (its native Opus decoder).
void BM_FfmpegCommandLine(benchmark::State& state) { runCommandLine(state, Kind(state.range(0)), ""); }
// The Opus file decoded by the same libopus ours uses.
void BM_FfmpegCommandLineLibopus(benchmark::State& state) { runCommandLine(state, kOpus, "-c:a libopus"); }

void kinds(benchmark::internal::Benchmark* b) {
    b->ArgName("wav_mov_opus_aac");
    for (int k : {kWav, kMov, kOpus, kAac}) b->Arg(k);
}

}  // namespace

BENCHMARK(BM_Ours)->Apply(kinds)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_FfmpegCommandLine)
    ->Apply(kinds)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FfmpegCommandLineLibopus)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
