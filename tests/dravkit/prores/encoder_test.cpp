#include "dravkit/prores/encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "dravkit/prores/decoder.h"
#include "dravkit/prores/rate_control.h"
#include "dravkit/prores/slice_pool.h"
#include "media.h"

using namespace dravkit::prores;
using namespace prores_test;

namespace {

// Planar pictures of 16-bit samples, several frames back to back.
struct Planes {
    int width = 0, height = 0, chromaWidth = 0;
    bool alpha = false;
    std::vector<std::vector<uint16_t>> y, cb, cr, a;

    PlanarInput input(size_t i, int depth = 10) const {
        PlanarInput in;
        in.y = y[i].data();
        in.cb = cb[i].data();
        in.cr = cr[i].data();
        in.alpha = alpha ? a[i].data() : nullptr;
        in.yStride = in.alphaStride = width;
        in.cbStride = in.crStride = chromaWidth;
        in.depth = depth;
        return in;
    }
};

// Frames of `source` as yuv422p10le, yuv444p10le or yuva444p10le.
Planes makePlanes(const ScratchDir& dir, const std::string& source, int width, int height, const std::string& pixFmt) {
    Planes p;
    p.width = width;
    p.height = height;
    p.chromaWidth = pixFmt.find("422") != std::string::npos ? (width + 1) / 2 : width;
    p.alpha = pixFmt.find("yuva") != std::string::npos;
    std::string raw = dir.file("planes.yuv");
    if (!run("ffmpeg -nostdin -y -v error " + source + " -f rawvideo -pix_fmt " + pixFmt + " " + raw)) return p;
    Bytes all = readFile(raw);
    size_t luma = size_t(width) * size_t(height), chroma = size_t(p.chromaWidth) * size_t(height);
    size_t frame = 2 * (luma * (p.alpha ? 2 : 1) + 2 * chroma);
    auto take = [&](size_t& at, size_t n) {
        std::vector<uint16_t> v(n);
        std::memcpy(v.data(), all.data() + at, 2 * n);
        at += 2 * n;
        return v;
    };
    for (size_t at = 0; at + frame <= all.size();) {
        p.y.push_back(take(at, luma));
        p.cb.push_back(take(at, chroma));
        p.cr.push_back(take(at, chroma));
        if (p.alpha) p.a.push_back(take(at, luma));
    }
    return p;
}

double psnr(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b, double peak) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return sum == 0 ? 99 : 10 * std::log10(peak * peak * double(a.size()) / sum);
}

std::vector<uint16_t> toTen(const std::vector<uint16_t>& twelve) {
    std::vector<uint16_t> v(twelve.size());
    for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t((twelve[i] + 2) >> 2);
    return v;
}

ProResEncoder::Settings settingsFor(Profile profile, int width, int height, int alphaBits = 0) {
    ProResEncoder::Settings s;
    s.profile = profile;
    s.width = width;
    s.height = height;
    s.alphaBits = alphaBits;
    s.colorPrimaries = s.transferCharacteristic = s.matrixCoefficients = 1;
    s.threads = 4;
    return s;
}

const std::string kDetailed = "-f lavfi -i testsrc2=s=328x186:d=0.12,noise=alls=10:allf=t";

}  // namespace

// Every profile: FFmpeg reads our frames with -xerror, names the profile,
// pixel format and colours, and decodes the same planes as our decoder.
TEST(ProResEncoder, FFmpegDecodesEveryProfile) {
    struct Case {
        Profile profile;
        int alphaBits;
        const char* ffProfile;
        const char* ffPixFmt;
        double minPsnr;
    };
    const Case cases[] = {
        {Profile::Proxy, 0, "Proxy", "yuv422p10le", 28},   {Profile::Lt, 0, "LT", "yuv422p10le", 33},
        {Profile::Standard, 0, "Standard", "yuv422p10le", 36}, {Profile::Hq, 0, "HQ", "yuv422p10le", 40},
        {Profile::P4444, 0, "4444", "yuv444p12le", 40},    {Profile::P4444, 16, "4444", "yuva444p12le", 40},
        {Profile::P4444, 8, "4444", "yuva444p12le", 40},   {Profile::P4444Xq, 0, "XQ", "yuv444p12le", 42},
    };
    ScratchDir dir;
    Planes p422 = makePlanes(dir, kDetailed, 328, 186, "yuv422p10le");
    Planes p444 = makePlanes(dir, kDetailed + ",format=yuva444p10le", 328, 186, "yuva444p10le");
    ASSERT_EQ(p422.y.size(), 3u);
    ASSERT_EQ(p444.y.size(), 3u);
    ProResDecoder decoder({2, 0, false, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ffProfile + std::string(" alpha ") + std::to_string(c.alphaBits));
        const bool chroma444 = c.profile == Profile::P4444 || c.profile == Profile::P4444Xq;
        const Planes& src = chroma444 ? p444 : p422;
        ProResEncoder encoder(settingsFor(c.profile, 328, 186, c.alphaBits));
        std::vector<Bytes> frames;
        for (size_t i = 0; i < src.y.size(); ++i) {
            Bytes out;
            std::string error;
            PlanarInput in = src.input(i);
            if (!c.alphaBits) in.alpha = nullptr;
            ASSERT_TRUE(encoder.encodeFrame(in, out, nullptr, &error)) << error;
            frames.push_back(out);
        }
        std::string mov = dir.file("ours.mov"), yuv = dir.file("ours.yuv");
        ASSERT_TRUE(writeMovie(mov, frames, profileFourcc(c.profile), 328, 186));
        ASSERT_TRUE(run("ffmpeg -nostdin -y -v error -xerror -i " + mov + " -f rawvideo -pix_fmt " + c.ffPixFmt +
                        " " + yuv));
        std::string report = capture("ffprobe -v error -select_streams v -show_entries "
                                     "stream=profile,pix_fmt,color_primaries,color_transfer,color_space -of "
                                     "default=nw=1 " + mov);
        EXPECT_NE(report.find(std::string("profile=") + c.ffProfile + "\n"), std::string::npos) << report;
        EXPECT_NE(report.find(std::string("pix_fmt=") + c.ffPixFmt), std::string::npos) << report;
        EXPECT_NE(report.find("color_space=bt709"), std::string::npos) << report;
        EXPECT_NE(report.find("color_primaries=bt709"), std::string::npos) << report;

        Bytes theirs = readFile(yuv);
        size_t at = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            PlanarFrame f;
            ASSERT_TRUE(decoder.decodeFrame(frames[i].data(), frames[i].size(), f));
            for (const std::vector<uint16_t>* plane : {&f.y, &f.cb, &f.cr, &f.alpha}) {
                if (plane->empty()) continue;
                ASSERT_LE(at + plane->size() * 2, theirs.size());
                std::vector<uint16_t> ff(plane->size());
                std::memcpy(ff.data(), theirs.data() + at, plane->size() * 2);
                at += plane->size() * 2;
                for (uint16_t& v : ff)  // FFmpeg's 12-bit clip range is wider than ours
                    if (f.bitDepth == 12 && plane != &f.alpha) v = uint16_t(std::clamp<int>(v, 16, 4079));
                ASSERT_EQ(*plane, ff);
            }
            std::vector<uint16_t> y = f.bitDepth == 12 ? toTen(f.y) : f.y;
            double q = psnr(y, src.y[i], 1023);
            EXPECT_GT(q, c.minPsnr);
            if (i == 0) std::printf("[ prores ] %-8s alpha %2d: %zu bytes, Y' PSNR %.1f dB\n", c.ffProfile, c.alphaBits,
                                    frames[i].size(), q);
        }
    }
}

// The bytes do not depend on the thread count, across a sequence whose
// searches start from the previous frame's index.
TEST(ProResEncoder, SameBytesAtAnyThreadCount) {
    ScratchDir dir;
    Planes p = makePlanes(dir, kDetailed, 328, 186, "yuv422p10le");
    ASSERT_EQ(p.y.size(), 3u);
    std::vector<Bytes> byThreads[2];
    int k = 0;
    for (int threads : {1, 8}) {
        auto s = settingsFor(Profile::Hq, 328, 186);
        s.threads = threads;
        s.rateScale = 0.5;  // a squeezed target makes the index move between frames
        ProResEncoder encoder(s);
        for (size_t i = 0; i < p.y.size(); ++i) {
            Bytes out;
            ASSERT_TRUE(encoder.encodeFrame(p.input(i), out));
            byThreads[k].push_back(out);
            if (threads == 8) {  // a failed call in between leaves the next search's start alone
                PlanarInput broken = p.input(i);
                broken.cb = nullptr;
                EXPECT_FALSE(encoder.encodeFrame(broken, out));
                EXPECT_EQ(out, byThreads[k].back());
            }
        }
        ++k;
    }
    EXPECT_EQ(byThreads[0], byThreads[1]);
}

TEST(ProResEncoder, HeaderFields) {
    struct Case {
        Profile profile;
        int alphaBits;
        int version, chroma, alphaType;
    };
    const Case cases[] = {{Profile::Hq, 0, 0, 2, 0}, {Profile::P4444, 0, 1, 3, 0}, {Profile::P4444, 8, 1, 3, 1},
                          {Profile::P4444Xq, 16, 1, 3, 2}};
    std::vector<uint16_t> grey(64 * 32, 512);
    for (const Case& c : cases) {
        ProResEncoder encoder(settingsFor(c.profile, 64, 32, c.alphaBits));
        PlanarInput in{grey.data(), grey.data(), grey.data(), grey.data(), 64, 64, 64, 64, 10};
        Bytes out;
        ASSERT_TRUE(encoder.encodeFrame(in, out));
        EXPECT_EQ(be32(out.data()), out.size());
        EXPECT_EQ(std::string(out.begin() + 4, out.begin() + 8), "icpf");
        EXPECT_EQ(out[11], c.version);
        EXPECT_EQ(std::string(out.begin() + 12, out.begin() + 16), "pmcl");
        EXPECT_EQ(out[20] >> 6, c.chroma);
        EXPECT_EQ(out[25], c.alphaType);
        EXPECT_EQ(out[27], 3);
    }
}

// Pictures at the edges encode and decode back close to what went in.
TEST(ProResEncoder, EdgePictures) {
    struct Case {
        const char* name;
        int width, height, interlace, depth;
        Profile profile;
    };
    const Case cases[] = {
        {"1x1", 1, 1, 0, 10, Profile::Hq},           {"odd width", 37, 9, 0, 10, Profile::Hq},
        {"2-line interlaced", 20, 2, 1, 10, Profile::Hq}, {"bottom first", 33, 19, 2, 10, Profile::Hq},
        {"depth 12", 40, 24, 0, 12, Profile::P4444},     {"depth 16", 40, 24, 0, 16, Profile::Hq},
        {"depth 8", 40, 24, 0, 8, Profile::Lt},
    };
    ProResDecoder decoder({1, 10, false, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int cw = c.profile == Profile::P4444 ? c.width : (c.width + 1) / 2;
        std::vector<uint16_t> y(size_t(c.width * c.height)), cb(size_t(cw * c.height)), cr(cb.size());
        const int shift = c.depth - 10;
        auto at = [&](int v10) { return uint16_t(shift >= 0 ? v10 << shift : v10 >> -shift); };
        for (int j = 0; j < c.height; ++j) {
            for (int i = 0; i < c.width; ++i) y[size_t(j * c.width + i)] = at(300 + 8 * i + 5 * j);
            for (int i = 0; i < cw; ++i) {
                cb[size_t(j * cw + i)] = at(400 + 3 * i);
                cr[size_t(j * cw + i)] = at(600 - 2 * j);
            }
        }
        auto s = settingsFor(c.profile, c.width, c.height);
        s.interlaceMode = c.interlace;
        s.quantizationIndex = 2;  // tiny pictures get almost no budget: the layout is under test here
        ProResEncoder encoder(s);
        PlanarInput in{y.data(), cb.data(), cr.data(), nullptr, c.width, cw, cw, 0, c.depth};
        Bytes out;
        std::string error;
        ASSERT_TRUE(encoder.encodeFrame(in, out, nullptr, &error)) << error;
        PlanarFrame f;
        ASSERT_TRUE(decoder.decodeFrame(out.data(), out.size(), f, &error)) << error;
        ASSERT_EQ(f.y.size(), y.size());
        ASSERT_EQ(f.cb.size(), cb.size());
        int worst = 0;
        for (size_t i = 0; i < y.size(); ++i) worst = std::max(worst, std::abs(int(f.y[i]) - (shift >= 0 ? y[i] >> shift : y[i] << -shift)));
        for (size_t i = 0; i < cb.size(); ++i) worst = std::max(worst, std::abs(int(f.cb[i]) - (shift >= 0 ? cb[i] >> shift : cb[i] << -shift)));
        EXPECT_LE(worst, 6);
    }
}

// A flat picture codes nothing but DCs: each component is a few bytes and
// decodes back exactly.
TEST(ProResEncoder, FlatGreyCodesOnlyDc) {
    std::vector<uint16_t> grey(128 * 16, 512);
    ProResEncoder encoder(settingsFor(Profile::Hq, 128, 16));
    PlanarInput in{grey.data(), grey.data(), grey.data(), nullptr, 128, 64, 64, 0, 10};
    Bytes out;
    ASSERT_TRUE(encoder.encodeFrame(in, out));
    SliceLocation s = locateSlice(out, 0);
    // 32 Y' blocks: a 6-bit first DC and 31 one-bit differences.
    EXPECT_EQ(be16(out.data() + s.offset + 2), 5);
    EXPECT_EQ(be16(out.data() + s.offset + 4), 3);
    ProResDecoder decoder({1, 0, false, false});
    PlanarFrame f;
    ASSERT_TRUE(decoder.decodeFrame(out.data(), out.size(), f));
    EXPECT_EQ(f.y, grey);
}

TEST(ProResEncoder, ValidationOrderAndFailuresLeaveOutput) {
    auto bad = settingsFor(Profile(0), 0, 70000, 3);
    bad.interlaceMode = 5;
    std::string error;
    EXPECT_FALSE(ProResEncoder(bad).validate(&error));
    EXPECT_EQ(error, "profilo sconosciuto");
    bad.profile = Profile::Hq;
    ProResEncoder(bad).validate(&error);
    EXPECT_EQ(error, "dimensioni fuori da 1..65535");
    bad.width = 16;
    bad.height = 16;
    ProResEncoder(bad).validate(&error);
    EXPECT_EQ(error, "alpha a 0, 8 o 16 bit");
    bad.alphaBits = 8;
    ProResEncoder(bad).validate(&error);
    EXPECT_EQ(error, "l'alpha c'è solo in 4444 e 4444 XQ");
    bad.alphaBits = 0;
    ProResEncoder(bad).validate(&error);
    EXPECT_EQ(error, "interlaceMode 0, 1 o 2");
    bad.interlaceMode = 1;
    bad.height = 1;
    ProResEncoder(bad).validate(&error);
    EXPECT_EQ(error, "interlacciato con meno di due righe");
    bad.height = 16;
    bad.log2SliceMbs = 4;
    ProResEncoder(bad).validate(&error);
    EXPECT_EQ(error, "slice da 1, 2, 4 o 8 macroblock");
    bad.log2SliceMbs = 3;
    bad.quantizationIndex = 225;
    ProResEncoder invalid(bad);
    Bytes out = {1, 2, 3};
    std::vector<uint16_t> plane(16 * 16, 500);
    PlanarInput in{plane.data(), plane.data(), plane.data(), nullptr, 16, 8, 8, 0, 10};
    EXPECT_FALSE(invalid.encodeFrame(in, out, nullptr, &error));
    EXPECT_EQ(error, "quantization_index fuori da 1..224");

    ProResEncoder encoder(settingsFor(Profile::Hq, 16, 16));
    PlanarInput missing = in;
    missing.cr = nullptr;
    EXPECT_FALSE(encoder.encodeFrame(missing, out, nullptr, &error));
    EXPECT_EQ(error, "piani mancanti");
    PlanarInput deep = in;
    deep.depth = 17;
    EXPECT_FALSE(encoder.encodeFrame(deep, out, nullptr, &error));
    EXPECT_EQ(error, "profondità dei campioni fuori da 8..16");
    EXPECT_EQ(out, (Bytes{1, 2, 3}));
}

TEST(ProResRateControl, TargetSizes) {
    EXPECT_EQ(targetFrameBytes(Profile::Hq, 1920, 1080), uint64_t(220e6 / 29.97 / 8));
    EXPECT_NEAR(double(targetFrameBytes(Profile::Hq, 1920, 1080)), 917584, 1);
    EXPECT_EQ(targetFrameBytes(Profile::Hq, 1920, 1088), uint64_t(220e6 / 29.97 * (1920.0 * 1088) / (1920.0 * 1080) / 8));
    // 720x540 is nearer to 720x576 on a log scale: the 25 frames/s row.
    EXPECT_EQ(targetFrameBytes(Profile::Hq, 720, 540), uint64_t(61e6 / 25 * (720.0 * 540) / (720.0 * 576) / 8));
    EXPECT_EQ(targetFrameBytes(Profile::Unknown, 1920, 1080), 0u);
    EXPECT_EQ(targetFrameBytes(Profile::Hq, 0, 1080), 0u);
}

namespace {

// A frame whose slice sizes follow a table of indices.
class FakeFrame : public enc::RateSubject {
public:
    std::function<uint64_t(int, int)> size;
    int slices = 10;
    int fixed = 0;
    mutable std::vector<int> sized;  // indices estimated, in order

    int sliceCount() const override { return slices; }
    int fixedQuant() const override { return fixed; }
    uint64_t estimateSlice(int slice, int quant) const override {
        if (slice == 0) sized.push_back(quant);
        return size(slice, quant);
    }
};

}  // namespace

TEST(ProResRateControl, Search) {
    auto pool = enc::makeSlicePool(3);
    FakeFrame frame;
    frame.size = [](int, int q) { return uint64_t(10000 / q); };
    enc::RateResult r;

    enc::chooseQuant(frame, 0, 30, *pool, r);  // nothing fits
    EXPECT_EQ(r.quant, std::vector<uint8_t>(10, 224));
    enc::chooseQuant(frame, 1 << 30, 30, *pool, r);  // everything fits
    EXPECT_EQ(r.quant, std::vector<uint8_t>(10, 1));
    EXPECT_EQ(r.totalBytes, 10u * 10000);

    frame.sized.clear();
    enc::chooseQuant(frame, 1 << 30, 0, *pool, r);
    EXPECT_EQ(frame.sized.front(), 1);
    frame.sized.clear();
    enc::chooseQuant(frame, 0, 300, *pool, r);
    EXPECT_EQ(frame.sized.front(), 224);

    // The smallest index that fits: 10000 / q x 10 <= 5000 from q = 20.
    enc::chooseQuant(frame, 5000, 4, *pool, r);
    EXPECT_EQ(*std::max_element(r.quant.begin(), r.quant.end()), 20);
    EXPECT_LE(r.totalBytes, 5000u);

    frame.fixed = 10;
    enc::chooseQuant(frame, 0, 50, *pool, r);
    EXPECT_EQ(r.evaluations, 1);
    EXPECT_EQ(r.quant, std::vector<uint8_t>(10, 10));
}

// Spare bytes between the fits at 20 and 19 go to about every second slice.
TEST(ProResRateControl, SpareBytesShared) {
    auto pool = enc::makeSlicePool(1);
    FakeFrame frame;
    frame.slices = 20;
    frame.size = [](int, int q) { return uint64_t(q >= 20 ? 1000 : q == 19 ? 1100 : 5000); };
    enc::RateResult r;
    uint64_t budget = 20 * 1000 + 10 * 100;  // covers half of the extra bytes
    enc::chooseQuant(frame, budget, 30, *pool, r);
    int at19 = 0;
    for (size_t s = 0; s < r.quant.size(); ++s) {
        if (r.quant[s] == 19) {
            ++at19;
            EXPECT_EQ(s % 2, 1u);
        } else {
            EXPECT_EQ(r.quant[s], 20);
        }
    }
    EXPECT_EQ(at19, 10);
    EXPECT_LE(r.totalBytes, budget);
}

TEST(ProResRateControl, NoSliceOverTheLimit) {
    auto pool = enc::makeSlicePool(2);
    FakeFrame frame;
    frame.size = [](int slice, int q) { return uint64_t(slice == 3 ? 2000000 / q : 1000); };
    enc::RateResult r;
    enc::chooseQuant(frame, 1 << 30, 4, *pool, r);
    EXPECT_EQ(r.quant[0], 1);
    EXPECT_EQ(r.quant[3], 31);  // 2000000 / 31 is the first size under 65536
    for (uint64_t b : r.sliceBytes) EXPECT_LE(b, 65535u);
}

// A detailed 1080p picture lands at or just under the 422 HQ budget.
TEST(ProResRateControl, DetailedFrameLandsNearTarget) {
    ScratchDir dir;
    Planes p = makePlanes(dir, "-f lavfi -i testsrc2=s=1920x1080:d=0.08,noise=alls=14:allf=t", 1920, 1080,
                          "yuv422p10le");
    ASSERT_EQ(p.y.size(), 2u);
    ProResEncoder encoder(settingsFor(Profile::Hq, 1920, 1080));
    for (size_t i = 0; i < p.y.size(); ++i) {
        Bytes out;
        EncodeStats stats;
        ASSERT_TRUE(encoder.encodeFrame(p.input(i), out, &stats));
        EXPECT_EQ(stats.targetBytes, targetFrameBytes(Profile::Hq, 1920, 1080));
        EXPECT_LE(stats.frameBytes, stats.targetBytes);
        EXPECT_GE(stats.frameBytes, stats.targetBytes * 97 / 100);
        std::printf("[ prores ] 1080p HQ frame %zu: %llu bytes of %llu, indices %d..%d, %d evaluations\n", i,
                    (unsigned long long)stats.frameBytes, (unsigned long long)stats.targetBytes, stats.minQuant,
                    stats.maxQuant, stats.evaluations);
    }
    auto fixed = settingsFor(Profile::Hq, 1920, 1080);
    fixed.quantizationIndex = 10;
    ProResEncoder atTen(fixed);
    Bytes out;
    EncodeStats stats;
    ASSERT_TRUE(atTen.encodeFrame(p.input(0), out, &stats));
    EXPECT_EQ(stats.evaluations, 1);
    EXPECT_EQ(stats.minQuant, 10);
}
