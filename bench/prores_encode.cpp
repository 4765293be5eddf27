// ProRes encoding of the same detailed 1080p and 2160p planes in 422 HQ and
// 4444 at 1 and 8 threads, against libavcodec's prores_ks (its bits_per_mb set
// so that its mean frame size is within 2 % of ours) and prores_aw. Every
// output is decoded by libavcodec and compared with the source (PSNR of Y',
// Cb, Cr). Apart: the packed BGRA conversion against libswscale, and its
// share of encodePacked.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "dravkit/prores/encoder.h"
#include "dravkit/prores/packed.h"
#include "median_reporter.h"

namespace {

using namespace dravkit::prores;

constexpr int kFrames = 2;

// Planes of 10-bit samples, kFrames frames.
struct Source {
    int width = 0, height = 0, chromaWidth = 0;
    std::vector<std::vector<uint16_t>> y, cb, cr;
};

const Source& source(bool uhd, bool chroma444) {
    static std::map<int, Source> sources;
    int key = int(uhd) * 2 + int(chroma444);
    auto it = sources.find(key);
    if (it != sources.end()) return it->second;
    Source& s = sources[key];
    s.width = uhd ? 3840 : 1920;
    s.height = uhd ? 2160 : 1080;
    s.chromaWidth = chroma444 ? s.width : s.width / 2;
    char dir[] = "/tmp/cqbench-XXXXXX";
    if (!mkdtemp(dir)) return s;
    std::string raw = std::string(dir) + "/planes.yuv";
    std::string command = "ffmpeg -nostdin -y -v error -f lavfi -i testsrc2=s=" + std::to_string(s.width) + "x" +
                          std::to_string(s.height) + ":d=" + std::to_string(kFrames * 0.04 + 0.001) +
                          ",noise=alls=12:allf=t -frames:v " + std::to_string(kFrames) + " -f rawvideo -pix_fmt " +
                          (chroma444 ? "yuv444p10le " : "yuv422p10le ") + raw;
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(raw, std::ios::binary);
        std::vector<char> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t luma = size_t(s.width) * size_t(s.height), chroma = size_t(s.chromaWidth) * size_t(s.height);
        size_t at = 0;
        auto take = [&](size_t n) {
            std::vector<uint16_t> v(n);
            std::memcpy(v.data(), all.data() + at, 2 * n);
            at += 2 * n;
            return v;
        };
        while (at + 2 * (luma + 2 * chroma) <= all.size()) {
            s.y.push_back(take(luma));
            s.cb.push_back(take(chroma));
            s.cr.push_back(take(chroma));
        }
    }
    std::remove(raw.c_str());
    std::remove(dir);
    return s;
}

// PSNR of Y', Cb and Cr of a decoded frame against the 10-bit source.
struct Quality {
    double psnr[3] = {0, 0, 0};
};

Quality compare(const AVFrame* f, const Source& s, size_t index) {
    Quality q;
    const bool twelve = f->format == AV_PIX_FMT_YUV444P12 || f->format == AV_PIX_FMT_YUVA444P12;
    const std::vector<uint16_t>* planes[3] = {&s.y[index], &s.cb[index], &s.cr[index]};
    for (int p = 0; p < 3; ++p) {
        int w = p == 0 ? s.width : s.chromaWidth;
        double sum = 0;
        for (int y = 0; y < s.height; ++y) {
            const uint16_t* line = reinterpret_cast<const uint16_t*>(f->data[p] + ptrdiff_t(y) * f->linesize[p]);
            for (int x = 0; x < w; ++x) {
                int v = twelve ? (line[x] + 2) >> 2 : line[x];
                double d = v - int((*planes[p])[size_t(y) * size_t(w) + size_t(x)]);
                sum += d * d;
            }
        }
        q.psnr[p] = sum == 0 ? 99 : 10 * std::log10(1023.0 * 1023.0 * double(w) * s.height / sum);
    }
    return q;
}

Quality decodeAndCompare(const std::vector<uint8_t>& frame, const Source& s, size_t index) {
    Quality q;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PRORES);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    if (avcodec_open2(ctx, codec, nullptr) == 0 && av_new_packet(pkt, int(frame.size())) == 0) {
        std::memcpy(pkt->data, frame.data(), frame.size());
        if (avcodec_send_packet(ctx, pkt) == 0 && avcodec_receive_frame(ctx, f) == 0) q = compare(f, s, index);
    }
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return q;
}

void report(benchmark::State& state, double bytes, const Quality& q) {
    state.counters["KB/frame"] = bytes / 1024;
    state.counters["PSNR_Y"] = q.psnr[0];
    state.counters["PSNR_Cb"] = q.psnr[1];
    state.counters["PSNR_Cr"] = q.psnr[2];
}

PlanarInput inputOf(const Source& s, size_t i) {
    PlanarInput in;
    in.y = s.y[i].data();
    in.cb = s.cb[i].data();
    in.cr = s.cr[i].data();
    in.yStride = s.width;
    in.cbStride = in.crStride = s.chromaWidth;
    in.depth = 10;
    return in;
}

ProResEncoder::Settings settingsOf(const Source& s, bool chroma444, int threads) {
    ProResEncoder::Settings st;
    st.profile = chroma444 ? Profile::P4444 : Profile::Hq;
    st.width = s.width;
    st.height = s.height;
    st.threads = threads;
    st.colorPrimaries = st.transferCharacteristic = st.matrixCoefficients = 1;
    return st;
}

// Our mean frame size over the source, for the peers' calibration.
double ourMeanBytes(bool uhd, bool chroma444) {
    static std::map<int, double> means;
    int key = int(uhd) * 2 + int(chroma444);
    if (means.count(key)) return means[key];
    const Source& s = source(uhd, chroma444);
    ProResEncoder encoder(settingsOf(s, chroma444, 8));
    double total = 0;
    std::vector<uint8_t> out;
    for (size_t i = 0; i < s.y.size(); ++i) {
        encoder.encodeFrame(inputOf(s, i), out);
        total += double(out.size());
    }
    return means[key] = s.y.empty() ? 0 : total / double(s.y.size());
}

void BM_Encode(benchmark::State& state) {
    const bool uhd = state.range(0), chroma444 = state.range(1);
    const Source& s = source(uhd, chroma444);
    if (s.y.empty()) return state.SkipWithError("no source");
    ProResEncoder encoder(settingsOf(s, chroma444, int(state.range(2))));
    std::vector<uint8_t> out;
    double bytes = 0;
    size_t i = 0, n = 0;
    for (auto _ : state) {
        if (!encoder.encodeFrame(inputOf(s, i % s.y.size()), out)) state.SkipWithError("encode failed");
        bytes += double(out.size());
        ++i, ++n;
    }
    encoder.encodeFrame(inputOf(s, 0), out);
    report(state, bytes / double(n), decodeAndCompare(out, s, 0));
}

// One of libavcodec's ProRes encoders over the source; bitsPerMb 0 leaves
// the encoder's own rate.
struct PeerEncoder {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::vector<uint8_t> last;
    size_t bytes = 0, packets = 0;

    PeerEncoder(const char* name, const Source& s, bool chroma444, int threads, int bitsPerMb) {
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        ctx = avcodec_alloc_context3(codec);
        ctx->width = s.width;
        ctx->height = s.height;
        ctx->pix_fmt = chroma444 ? AV_PIX_FMT_YUV444P10 : AV_PIX_FMT_YUV422P10;
        ctx->time_base = {1, 25};
        ctx->thread_count = threads;
        ctx->profile = chroma444 ? 4 : 3;
        av_opt_set_int(ctx->priv_data, "profile", chroma444 ? 4 : 3, 0);
        if (bitsPerMb) av_opt_set_int(ctx->priv_data, "bits_per_mb", bitsPerMb, 0);
        if (avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
        frame = av_frame_alloc();
        frame->format = ctx ? ctx->pix_fmt : 0;
        frame->width = s.width;
        frame->height = s.height;
        packet = av_packet_alloc();
    }
    ~PeerEncoder() {
        if (ctx) {
            avcodec_send_frame(ctx, nullptr);
            drain();
        }
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
    }
    bool ok() const { return ctx != nullptr; }

    void send(const Source& s, size_t i, int64_t pts) {
        frame->data[0] = reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(s.y[i].data()));
        frame->data[1] = reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(s.cb[i].data()));
        frame->data[2] = reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(s.cr[i].data()));
        frame->linesize[0] = 2 * s.width;
        frame->linesize[1] = frame->linesize[2] = 2 * s.chromaWidth;
        frame->pts = pts;
        avcodec_send_frame(ctx, frame);
        drain();
    }
    void drain() {
        while (avcodec_receive_packet(ctx, packet) == 0) {
            bytes += size_t(packet->size);
            ++packets;
            last.assign(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    }
};

// prores_ks's bits_per_mb giving a mean frame size within 2 % of ours.
int calibratedBitsPerMb(bool uhd, bool chroma444) {
    static std::map<int, int> found;
    int key = int(uhd) * 2 + int(chroma444);
    if (found.count(key)) return found[key];
    const Source& s = source(uhd, chroma444);
    const double target = ourMeanBytes(uhd, chroma444);
    const double mbs = double((s.width + 15) / 16) * double((s.height + 15) / 16);
    int bits = int(target * 8 / mbs);
    for (int attempt = 0; attempt < 8; ++attempt) {
        PeerEncoder peer("prores_ks", s, chroma444, 8, bits);
        if (!peer.ok()) break;
        for (size_t i = 0; i < s.y.size(); ++i) peer.send(s, i, int64_t(i));
        avcodec_send_frame(peer.ctx, nullptr);
        peer.drain();
        double mean = peer.packets ? double(peer.bytes) / double(peer.packets) : 0;
        if (mean > 0 && std::fabs(mean / target - 1) <= 0.02) break;
        if (mean <= 0) break;
        bits = std::clamp(int(bits * target / mean), 1, 8192);
    }
    return found[key] = bits;
}

void peerBenchmark(benchmark::State& state, const char* name, int bitsPerMb) {
    const bool uhd = state.range(0), chroma444 = state.range(1);
    const Source& s = source(uhd, chroma444);
    if (s.y.empty()) return state.SkipWithError("no source");
    PeerEncoder peer(name, s, chroma444, int(state.range(2)), bitsPerMb);
    if (!peer.ok()) return state.SkipWithError("libavcodec refused");
    int64_t pts = 0;
    for (auto _ : state) {
        peer.send(s, size_t(pts) % s.y.size(), pts);
        ++pts;
    }
    avcodec_send_frame(peer.ctx, nullptr);
    peer.drain();
    state.counters["bits_per_mb"] = bitsPerMb;
    report(state, peer.packets ? double(peer.bytes) / double(peer.packets) : 0,
           decodeAndCompare(peer.last, s, size_t(pts - 1) % s.y.size()));
}

void BM_ProresKs(benchmark::State& state) {
    peerBenchmark(state, "prores_ks", calibratedBitsPerMb(state.range(0), state.range(1)));
}
void BM_ProresAw(benchmark::State& state) { peerBenchmark(state, "prores_aw", 0); }

void encodeArgs(benchmark::internal::Benchmark* b) {
    for (int uhd : {0, 1})
        for (int chroma444 : {0, 1})
            for (int threads : {1, 8}) b->Args({uhd, chroma444, threads});
    b->ArgNames({"uhd", "4444", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
    b->Repetitions(3)->ReportAggregatesOnly(true)->MinTime(0.5);
}

BENCHMARK(BM_Encode)->Apply(encodeArgs);
BENCHMARK(BM_ProresKs)->Apply(encodeArgs);
BENCHMARK(BM_ProresAw)->Apply(encodeArgs);

// BGRA pixels of the 1080p 422 source's picture, made once.
const std::vector<uint8_t>& bgra() {
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> p(size_t(1920) * 1080 * 4);
        uint32_t seed = 7;
        for (size_t i = 0; i < p.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            p[i] = uint8_t((i / 4 % 1920) / 8 + (seed >> 28));
        }
        return p;
    }();
    return pixels;
}

void BM_PackedConvert(benchmark::State& state) {
    PlanarFrame planes;
    planes.width = 1920;
    planes.height = 1080;
    planes.bitDepth = 10;
    planes.y.resize(1920 * 1080);
    planes.cb.resize(960 * 1080);
    planes.cr.resize(960 * 1080);
    for (auto _ : state) {
        convertPacked(bgra().data(), 1920 * 4, 0, 1, planes);
        benchmark::DoNotOptimize(planes.y.data());
    }
}

void BM_Swscale(benchmark::State& state) {
    SwsContext* sws = sws_getContext(1920, 1080, AV_PIX_FMT_BGRA, 1920, 1080, AV_PIX_FMT_YUV422P10LE, SWS_BILINEAR,
                                     nullptr, nullptr, nullptr);
    std::vector<uint16_t> y(1920 * 1080), cb(960 * 1080), cr(960 * 1080);
    const uint8_t* src[1] = {bgra().data()};
    const int srcStride[1] = {1920 * 4};
    uint8_t* dst[3] = {reinterpret_cast<uint8_t*>(y.data()), reinterpret_cast<uint8_t*>(cb.data()),
                       reinterpret_cast<uint8_t*>(cr.data())};
    const int dstStride[3] = {1920 * 2, 960 * 2, 960 * 2};
    for (auto _ : state) {
        sws_scale(sws, src, srcStride, 0, 1080, dst, dstStride);
        benchmark::DoNotOptimize(y.data());
    }
    sws_freeContext(sws);
}

void BM_EncodePacked(benchmark::State& state) {
    ProResEncoder::Settings s;
    s.profile = Profile::Hq;
    s.width = 1920;
    s.height = 1080;
    s.threads = int(state.range(0));
    ProResEncoder encoder(s);
    std::vector<uint8_t> out;
    for (auto _ : state) encoder.encodePacked(bgra().data(), 1920 * 4, 0, out);
}

BENCHMARK(BM_PackedConvert)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(BM_Swscale)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(BM_EncodePacked)->Arg(1)->Arg(8)->ArgName("threads")->Unit(benchmark::kMillisecond)->Repetitions(3)
    ->ReportAggregatesOnly(true)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int uhd : {0, 1})
        for (int chroma444 : {0, 1})
            for (int threads : {1, 8}) {
                std::string args = "uhd:" + std::to_string(uhd) + "/4444:" + std::to_string(chroma444) +
                                   "/threads:" + std::to_string(threads);
                double ours = reporter.medians["BM_Encode/" + args], ks = reporter.medians["BM_ProresKs/" + args],
                       aw = reporter.medians["BM_ProresAw/" + args];
                if (ours > 0 && ks > 0)
                    std::printf("encode %s %-6s %d threads: %.1f ms; prores_ks %.1f ms (%.2fx), prores_aw %.1f ms (%.2fx)\n",
                                uhd ? "2160p" : "1080p", chroma444 ? "4444" : "422 HQ", threads, ours, ks, ks / ours,
                                aw, aw > 0 ? aw / ours : 0.0);
            }
    double convert = reporter.medians["BM_PackedConvert/"], sws = reporter.medians["BM_Swscale/"];
    for (int threads : {1, 8}) {
        double packed = reporter.medians["BM_EncodePacked/threads:" + std::to_string(threads)];
        if (convert > 0 && sws > 0 && packed > 0)
            std::printf("packed BGRA to 422 10-bit: %.2f ms, libswscale %.2f ms (%.2fx); %.0f %% of encodePacked at %d "
                        "threads (%.1f ms)\n",
                        convert, sws, sws / convert, 100 * convert / packed, threads, packed);
    }
    return 0;
}
