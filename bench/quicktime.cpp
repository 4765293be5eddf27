// QuickTime files: the fast-start rewrite of a 1 GB movie against a plain
// copy of the file it made (both synced to the disk, as the rewrite must be),
// and the sample index of a 90,000-frame movie against libavformat opening
// the same file.

#include "cq/media/mov_reader.h"
#include "cq/media/mov_writer.h"

#include <benchmark/benchmark.h>

#include "bench/bench_folder.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace cq::media;

namespace {

namespace fs = std::filesystem;

const fs::path& folder() { return bench::scratchFolder(); }
const bench::ScratchCleanup cleanup("quicktime");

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

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Waits until the file system's free space holds still: the rewrite frees
// the old media file's blocks on a thread of its own, which must not slow
// the copy timed after it.
void settle() {
    unsigned long long last = 0;
    for (int quiet = 0, i = 0; quiet < 3 && i < 100; ++i) {
        struct statvfs v;
        ::statvfs(folder().c_str(), &v);
        quiet = v.f_bfree == last ? quiet + 1 : 0;
        last = v.f_bfree;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::sync();
}

// Each iteration times the fast-start rewrite of a fresh movie and then a
// plain copy of the movie it made, synced like the rewrite, so that both
// meet the same disk at about the same time. The iteration's time is the
// rewrite's; the counters give both and their ratio.
void BM_FastStartRewriteAgainstCopy(benchmark::State& state) {
    const std::string path = (folder() / "fast.mov").string();
    const std::string copy = (folder() / "copy.mov").string();
    double rewrite = 0, plain = 0;
    for (auto _ : state) {
        fs::remove(path);
        fs::remove(copy);
        MovWriter w;
        if (!startBigMovie(w, path)) {
            state.SkipWithError("media data not written");
            return;
        }
        ::sync();  // both start from data already on the disk
        auto t = std::chrono::steady_clock::now();
        std::string error;
        if (!w.finish(true, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        double r = secondsSince(t);
        settle();
        t = std::chrono::steady_clock::now();
        fs::copy_file(path, copy);
        int fd = ::open(copy.c_str(), O_RDONLY);
        ::fsync(fd);
        ::close(fd);
        double c = secondsSince(t);
        state.SetIterationTime(r);
        rewrite += r;
        plain += c;
    }
    state.counters["rewrite_ms"] = rewrite * 1000 / double(state.iterations());
    state.counters["copy_ms"] = plain * 1000 / double(state.iterations());
    state.counters["ratio"] = rewrite / plain;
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

BENCHMARK(BM_FastStartRewriteAgainstCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
BENCHMARK(BM_ReadMovIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibavformatOpen)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
