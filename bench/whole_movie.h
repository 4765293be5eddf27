#pragma once
// The two halves of a decoder-against-the-command-line benchmark: a movie
// read whole through one of our picture decoders, and the ffmpeg command
// line decoding the same file to nothing (-f null).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "cq/media/video_decoder.h"

// Each iteration opens a decoder with `open(error)` (opening is part of the
// work, as it is for the command line) and reads every picture.
template <class Open>
void readWholeMovie(benchmark::State& state, Open open) {
    std::int64_t frames = 0;
    cq::media::VideoFrame frame;
    for (auto _ : state) {
        std::string error;
        std::unique_ptr<cq::media::VideoDecoder> decoder = open(error);
        if (!decoder) return state.SkipWithError(error.c_str());
        int r;
        while ((r = decoder->next(frame, error, cq::media::kSkipNothing)) == 1) ++frames;
        if (r < 0) return state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    state.counters["frames"] = double(frames) / double(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

// The command line's decoders with `threads` threads over a file of `frames`
// pictures.
inline void commandLineDecode(benchmark::State& state, const std::string& path, int threads, double frames) {
    const std::string command =
        "ffmpeg -nostdin -v error -threads " + std::to_string(threads) + " -i " + path + " -f null -";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
    state.counters["fps"] = benchmark::Counter(frames * double(state.iterations()), benchmark::Counter::kIsRate);
}
