// QuickTime files: the fast-start rewrite of a 1 GB movie against a plain
// copy of the same file (both synced to the disk, as the rewrite must be),
// and the sample index of a 90,000-frame movie against libavformat opening
// the same file.

#include "cq/media/mov_reader.h"
#include "cq/media/mov_writer.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace cq::media;

namespace {

namespace fs = std::filesystem;

const fs::path& folder() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("cq-bench-quicktime-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

struct Cleanup {
    ~Cleanup() { fs::remove_all(folder()); }
} cleanup;

constexpr int kBigFrames = 1024;
constexpr std::size_t kBigFrame = 1 << 20;  // 1 GiB of media data in all

// Writes the media data of the 1 GB movie; the writer is left unfinished.
bool startBigMovie(MovWriter& w, const std::string& path) {
    static const std::vector<char> frame(kBigFrame, 'p');
    MovVideoDescription d;
    d.width = 1920;
    d.height = 1080;
    MovSoundDescription sound;
    std::vector<char> pcm(2000 * 6, 0);
    std::string error;
    if (!w.open(path, d, &sound, error)) return false;
    for (int i = 0; i < kBigFrames; ++i) {
        if (!w.writeFrame(frame.data(), frame.size(), 1, error) || !w.writeSound(pcm.data(), 2000, error))
            return false;
    }
    return true;
}

void BM_FastStartRewrite(benchmark::State& state) {
    const std::string path = (folder() / "fast.mov").string();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(path);  // neither side replaces an earlier file
        MovWriter w;
        if (!startBigMovie(w, path)) {
            state.SkipWithError("media data not written");
            return;
        }
        ::sync();  // both sides start from media data already on the disk
        state.ResumeTiming();
        std::string error;
        if (!w.finish(true, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kBigFrames * kBigFrame);
}

void BM_PlainCopy(benchmark::State& state) {
    const std::string from = (folder() / "source.mov").string();
    const std::string to = (folder() / "copy.mov").string();
    {
        MovWriter w;
        std::string error;
        if (!startBigMovie(w, from) || !w.finish(false, error)) {
            state.SkipWithError("source movie not written");
            return;
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(to);
        ::sync();
        state.ResumeTiming();
        fs::copy_file(from, to);
        int fd = ::open(to.c_str(), O_RDONLY);
        ::fsync(fd);
        ::close(fd);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kBigFrames * kBigFrame);
}

constexpr int kIndexFrames = 90000;

const std::string& indexedMovie() {
    static const std::string path = [] {
        std::string p = (folder() / "index.mov").string();
        MovWriter w;
        MovVideoDescription d;
        d.width = 1920;
        d.height = 1080;
        d.timeScale = 24000;
        std::string error;
        std::vector<char> frame(700, 'f');
        w.open(p, d, nullptr, error);
        for (int i = 0; i < kIndexFrames; ++i) w.writeFrame(frame.data(), frame.size() + i % 7, 1001, error);
        w.finish(true, error);
        return p;
    }();
    return path;
}

void BM_ReadMovIndex(benchmark::State& state) {
    const std::string& path = indexedMovie();
    for (auto _ : state) {
        MovIndex index;
        std::string error;
        if (!readMovIndex(path, index, error) || index.sizes.size() != kIndexFrames) {
            state.SkipWithError("index not read");
            return;
        }
        benchmark::DoNotOptimize(index.offsets.data());
    }
}

void BM_LibavformatOpen(benchmark::State& state) {
    const std::string& path = indexedMovie();
    av_log_set_level(AV_LOG_QUIET);
    for (auto _ : state) {
        AVFormatContext* context = nullptr;
        if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) != 0 ||
            context->nb_streams < 1 || avformat_index_get_entries_count(context->streams[0]) != kIndexFrames) {
            state.SkipWithError("libavformat did not open the movie");
            avformat_close_input(&context);
            return;
        }
        avformat_close_input(&context);
    }
}

}  // namespace

BENCHMARK(BM_FastStartRewrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ReadMovIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibavformatOpen)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
