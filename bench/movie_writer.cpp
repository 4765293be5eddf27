// Ten seconds of 1080p25 with stereo sound written as ProRes 422 HQ: through
// the movie writer handle (frames copied into lent buffers, sound in blocks
// of a tenth of a second, as the pacing asks), and by the ffmpeg command
// line with prores_ks and 24-bit PCM on the same raw frames and sound. The
// handle's own share (lending, pacing, sound) is counted apart, as a part
// of the frame time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "cq/media/movie_writer.h"
#include "made_media.h"
#include "median_reporter.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kRate = 25, kSeconds = 10;
constexpr int kFrames = kRate * kSeconds;
constexpr int kSourceFrames = 25;  // cycled: 207 MB of frames instead of 2 GB
constexpr std::int64_t kSoundBlock = 4800;

struct Source {
    std::string framesPath, soundPath;
    std::vector<char> frames;  // kSourceFrames BGRA pictures
    std::vector<float> sound;  // stereo, kSeconds long
};

const Source& source() {
    static Source s = [] {
        Source m;
        m.framesPath = madeMedia("cq-bench-mwriter-1080p.bgra",
                                 "-f lavfi -i testsrc2=size=1920x1080:rate=25,noise=alls=12:allf=t -frames:v " +
                                     std::to_string(kSourceFrames) + " -f rawvideo -pix_fmt bgra");
        m.soundPath = madeMedia("cq-bench-mwriter-10s.f32",
                                "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=10 -ac 2 -f f32le");
        if (m.framesPath.empty() || m.soundPath.empty()) return m;
        std::ifstream frames(m.framesPath, std::ios::binary);
        m.frames.assign(std::istreambuf_iterator<char>(frames), {});
        std::ifstream sound(m.soundPath, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(sound)), {});
        m.sound.resize(bytes.size() / sizeof(float));
        std::memcpy(m.sound.data(), bytes.data(), m.sound.size() * sizeof(float));
        return m;
    }();
    return s;
}

std::string outputPath(const char* who) {
    return "/tmp/cq-bench-mwriter-" + std::to_string(::getpid()) + "-" + who + ".mov";
}

void BM_Handle(benchmark::State& state) {
    const Source& s = source();
    const std::size_t frameBytes = std::size_t(kWidth) * kHeight * 4;
    if (s.frames.size() < frameBytes * kSourceFrames || s.sound.empty()) return state.SkipWithError("no source");
    const std::string path = outputPath("handle");
    const std::int64_t soundFrames = std::int64_t(s.sound.size() / 2);
    using Clock = std::chrono::steady_clock;
    double handleSeconds = 0, totalSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        char error[512] = "";
        cq::media::MovieWriter* w = cq::media::openMovieWriter(path.c_str(), kWidth, kHeight, kRate, 1,
                                                               cq::media::kProRes422Hq, 2, 48000, 2, 0, error,
                                                               sizeof error);
        if (!w) return state.SkipWithError(error);
        std::int64_t frame = 0, sound = 0;
        bool ended = false;
        for (;;) {
            auto t = Clock::now();
            if (!ended && sound >= soundFrames) cq::media::endSound(w), ended = true;
            bool wantsFrame = false, wantsSound = false;
            const int status = cq::media::writerStatus(w, &wantsFrame, &wantsSound, error, sizeof error);
            handleSeconds += std::chrono::duration<double>(Clock::now() - t).count();
            if (status != 0) break;
            if (wantsFrame && frame < kFrames) {
                t = Clock::now();
                void* pixels = nullptr;
                std::int64_t rowBytes = 0;
                const std::uint32_t id = cq::media::lendFrame(w, &pixels, &rowBytes);
                handleSeconds += std::chrono::duration<double>(Clock::now() - t).count();
                // The export's read-back, here a copy of the raw frame.
                std::memcpy(pixels, s.frames.data() + frameBytes * std::size_t(frame % kSourceFrames), frameBytes);
                if (cq::media::writeLentFrame(w, id, frame++, error, sizeof error) != 0) break;
            } else if (wantsSound && sound < soundFrames) {
                t = Clock::now();
                const std::int64_t n = std::min(kSoundBlock, soundFrames - sound);
                const int r = cq::media::writeMovieSound(w, s.sound.data() + sound * 2, n, sound, error, sizeof error);
                handleSeconds += std::chrono::duration<double>(Clock::now() - t).count();
                if (r != 0) break;
                sound += n;
            } else {
                break;
            }
        }
        if (cq::media::finishMovieWriter(w, false, error, sizeof error) != 0 || frame < kFrames)
            return state.SkipWithError(error);
        totalSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    std::remove(path.c_str());
    // The handle's own cost as a share of the frame time.
    state.counters["handle_%"] = totalSeconds > 0 ? 100 * handleSeconds / totalSeconds : 0;
    state.counters["fps"] = benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FfmpegProresKs(benchmark::State& state) {
    const Source& s = source();
    if (s.framesPath.empty() || s.soundPath.empty()) return state.SkipWithError("no source");
    const std::string path = outputPath("ffmpeg");
    const std::string command =
        "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt bgra -s 1920x1080 -r 25 -stream_loop " +
        std::to_string(kFrames / kSourceFrames - 1) + " -i " + s.framesPath + " -f f32le -ar 48000 -ac 2 -i " +
        s.soundPath + " -map 0:v -map 1:a -frames:v " + std::to_string(kFrames) +
        " -c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le -c:a pcm_s24le " + path;
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
    std::remove(path.c_str());
    state.counters["fps"] = benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_Handle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);
BENCHMARK(BM_FfmpegProresKs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.medians.find("BM_Handle/");
    const auto peer = reporter.medians.find("BM_FfmpegProresKs/");
    if (ours != reporter.medians.end() && peer != reporter.medians.end() && ours->second > 0)
        std::printf("\nProRes 422 HQ, 10 s of 1080p25 with sound: the handle takes %.2fx the time of ffmpeg "
                    "(prores_ks); speed-up %.2fx\n",
                    ours->second / peer->second, peer->second / ours->second);
    return 0;
}
