// ProRes decoding of 1080p frames (422 HQ, and 4444 with alpha) at 1 and 8
// threads, against libavcodec's ProRes decoder on the same frames and thread
// count. The frames are made with the ffmpeg command line when the run starts.
#include <benchmark/benchmark.h>

#include "median_reporter.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "dravkit/prores/decoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Clip {
    std::vector<Bytes> frames;
};

// Detailed moving pictures (the test pattern with grain), three frames.
Clip makeClip(const std::string& args) {
    Clip clip;
    char dir[] = "/tmp/cqbench-XXXXXX";
    if (!mkdtemp(dir)) return clip;
    std::string data = std::string(dir) + "/frames.bin";
    std::string source =
        "-filter_complex \"testsrc2=s=1920x1080:d=0.12,noise=alls=12:allf=t,format=yuv444p10le[c];"
        "testsrc=s=1920x1080:d=0.12,format=gray[a];[c][a]alphamerge\"";
    std::string command = "ffmpeg -nostdin -y -v error " + source + " " + args + " -f data " + data;
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(data, std::ios::binary);
        Bytes all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t at = 0;
        while (at + 8 <= all.size()) {
            size_t size = size_t(all[at]) << 24 | size_t(all[at + 1]) << 16 | size_t(all[at + 2]) << 8 | all[at + 3];
            if (size < 8 || at + size > all.size()) break;
            clip.frames.emplace_back(all.begin() + long(at), all.begin() + long(at + size));
            at += size;
        }
    }
    std::remove(data.c_str());
    std::remove(dir);
    return clip;
}

const Clip& hq() {
    static const Clip clip = makeClip("-c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le");
    return clip;
}
const Clip& alpha() {
    static const Clip clip = makeClip("-c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le");
    return clip;
}
const Clip& clipOf(int which) { return which == 0 ? hq() : alpha(); }

void setLabel(benchmark::State& state, const Clip& clip) {
    size_t bytes = 0;
    for (const Bytes& f : clip.frames) bytes += f.size();
    state.counters["KB/frame"] = clip.frames.empty() ? 0 : double(bytes) / double(clip.frames.size()) / 1024;
}

void BM_Decode(benchmark::State& state) {
    const Clip& clip = clipOf(int(state.range(0)));
    if (clip.frames.empty()) {
        state.SkipWithError("no frames");
        return;
    }
    dravkit::prores::ProResDecoder decoder({int(state.range(1)), 0, false, true});
    dravkit::prores::PlanarFrame out;
    size_t i = 0;
    for (auto _ : state) {
        const Bytes& f = clip.frames[i++ % clip.frames.size()];
        if (!decoder.decodeFrame(f.data(), f.size(), out)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.y.data());
    }
    setLabel(state, clip);
}

void BM_Libavcodec(benchmark::State& state) {
    const Clip& clip = clipOf(int(state.range(0)));
    if (clip.frames.empty()) {
        state.SkipWithError("no frames");
        return;
    }
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PRORES);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = int(state.range(1));
    ctx->thread_type = FF_THREAD_SLICE;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        state.SkipWithError("libavcodec refused");
        avcodec_free_context(&ctx);
        return;
    }
    std::vector<AVPacket*> packets;
    for (const Bytes& f : clip.frames) {
        AVPacket* p = av_packet_alloc();
        av_new_packet(p, int(f.size()));
        std::copy(f.begin(), f.end(), p->data);
        p->flags |= AV_PKT_FLAG_KEY;
        packets.push_back(p);
    }
    AVFrame* frame = av_frame_alloc();
    size_t i = 0;
    for (auto _ : state) {
        if (avcodec_send_packet(ctx, packets[i++ % packets.size()]) < 0 || avcodec_receive_frame(ctx, frame) < 0)
            state.SkipWithError("libavcodec decode failed");
        benchmark::DoNotOptimize(frame->data[0]);
        av_frame_unref(frame);
    }
    av_frame_free(&frame);
    for (AVPacket* p : packets) av_packet_free(&p);
    avcodec_free_context(&ctx);
    setLabel(state, clip);
}

void decodeArgs(benchmark::internal::Benchmark* b) {
    for (int which : {0, 1})
        for (int threads : {1, 8}) b->Args({which, threads});
    b->ArgNames({"alpha", "threads"})->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
    b->UseRealTime();
}

BENCHMARK(BM_Decode)->Apply(decodeArgs);
BENCHMARK(BM_Libavcodec)->Apply(decodeArgs);


}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int which : {0, 1}) {
        for (int threads : {1, 8}) {
            std::string args = "alpha:" + std::to_string(which) + "/threads:" + std::to_string(threads);
            double ours = reporter.medians["BM_Decode/" + args], peer = reporter.medians["BM_Libavcodec/" + args];
            if (ours > 0 && peer > 0)
                std::printf("decode %-13s %d threads: %.2f ms, libavcodec %.2f ms: %.2fx its speed\n",
                            which ? "4444 + alpha" : "422 HQ", threads, ours, peer, peer / ours);
        }
    }
    return 0;
}
