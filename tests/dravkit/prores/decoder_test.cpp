#include "dravkit/prores/decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <thread>

#include "media.h"

using namespace dravkit::prores;
using namespace prores_test;

namespace {

struct Difference {
    int largest = 0;
    size_t count = 0;
    int largestClip = 0;  // where FFmpeg's clip range alone differs
};

// Compares decoded planes with FFmpeg's planes of frame `index`. FFmpeg clips
// 12-bit samples to 4..4091, this decoder to the video range 16..4079: those
// differences are counted apart.
Difference compare(const PlanarFrame& f, const Bytes& reference, size_t index) {
    std::vector<const std::vector<uint16_t>*> planes{&f.y, &f.cb, &f.cr};
    if (!f.alpha.empty()) planes.push_back(&f.alpha);
    size_t frameBytes = 0;
    for (auto* p : planes) frameBytes += p->size() * 2;
    Difference d;
    if (reference.size() < (index + 1) * frameBytes) {
        d.largest = 1 << 16;
        return d;
    }
    const uint8_t* r = reference.data() + index * frameBytes;
    for (auto* p : planes) {
        for (uint16_t v : *p) {
            int want = r[0] | r[1] << 8;
            r += 2;
            if (f.bitDepth == 12 && p != &f.alpha && (want < 16 || want > 4079)) {
                int clipped = std::clamp(want, 16, 4079);
                int diff = v == clipped ? std::abs(want - clipped) : 1 << 16;
                d.largestClip = std::max(d.largestClip, diff);
                continue;
            }
            int diff = std::abs(int(v) - want);
            if (diff) {
                ++d.count;
                d.largest = std::max(d.largest, diff);
            }
        }
    }
    return d;
}

const std::string kTestsrc = "-f lavfi -i testsrc2=s=1928x1081:d=0.08";
const std::string kSmall = "-f lavfi -i testsrc2=s=328x186:d=0.04";
const std::string kTestsrcInterlaced = "-f lavfi -i testsrc2=s=1928x1081:d=0.08 -vf setfield=tff";
// testsrc2 in the colours with testsrc's luma as alpha.
std::string alphaSource(const std::string& size) {
    return "-filter_complex \"testsrc2=s=" + size + ":d=0.08,format=yuv444p10le[c];testsrc=s=" + size +
           ":d=0.08,format=gray[a];[c][a]alphamerge,format=yuva444p10le\"";
}

struct Case {
    const char* name;
    std::string source;
    std::string args;
    const char* pixFmt;
    Profile profile;
    const char* fourcc;
    int interlaceMode;
    int alphaType;
};

}  // namespace

// Frames of every profile, both FFmpeg encoders, interlaced and with alpha,
// decode to FFmpeg's planes. The transforms differ by rounding only: the
// largest difference is printed and bounded.
TEST(ProResDecoder, DecodesLikeFFmpeg) {
    const std::vector<Case> cases = {
        {"proxy", kSmall, "-c:v prores_ks -profile:v 0 -pix_fmt yuv422p10le", "yuv422p10le", Profile::Proxy,
         "apco", 0, 0},
        {"lt", kSmall, "-c:v prores_ks -profile:v 1 -pix_fmt yuv422p10le", "yuv422p10le", Profile::Lt, "apcs", 0,
         0},
        {"standard", kSmall, "-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le", "yuv422p10le",
         Profile::Standard, "apcn", 0, 0},
        {"hq", kTestsrc, "-c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le", "yuv422p10le", Profile::Hq, "apch", 0,
         0},
        {"4444 alpha", alphaSource("1928x1081"), "-c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le",
         "yuva444p12le", Profile::P4444, "ap4h", 0, 2},
        {"4444 8-bit alpha", alphaSource("328x186"),
         "-c:v prores_ks -profile:v 4 -alpha_bits 8 -pix_fmt yuva444p10le", "yuva444p12le", Profile::P4444, "ap4h",
         0, 1},
        {"4444 xq", kSmall, "-c:v prores_ks -profile:v 5 -pix_fmt yuv444p10le", "yuv444p12le", Profile::P4444Xq,
         "ap4x", 0, 0},
        {"aw hq", kSmall, "-c:v prores_aw -profile:v 3 -pix_fmt yuv422p10le", "yuv422p10le", Profile::Hq, "apch",
         0, 0},
        {"aw 4444 alpha", alphaSource("1928x1081"), "-c:v prores_aw -profile:v 4 -pix_fmt yuva444p10le",
         "yuva444p12le", Profile::P4444, "ap4h", 0, 2},
        {"interlaced tff", kTestsrcInterlaced, "-c:v prores_ks -profile:v 3 -flags +ildct+ilme", "yuv422p10le",
         Profile::Hq, "apch", 1, 0},
        {"interlaced bff", "-f lavfi -i testsrc2=s=328x187:d=0.04 -vf setfield=bff",
         "-c:v prores_ks -profile:v 3 -flags +ildct+ilme", "yuv422p10le", Profile::Hq, "apch", 2, 0},
        {"aw interlaced", kSmall + " -vf setfield=tff", "-c:v prores_aw -profile:v 3 -flags +ildct+ilme", "yuv422p10le",
         Profile::Hq, "apch", 1, 0},
        {"tiny 422", "-f lavfi -i testsrc2=s=2x2:d=0.08", "-c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le",
         "yuv422p10le", Profile::Hq, "apch", 0, 0},
        {"tiny 4444 odd", alphaSource("3x5"), "-c:v prores_ks -profile:v 4 -pix_fmt yuva444p10le", "yuva444p12le",
         Profile::P4444, "ap4h", 0, 2},
        {"tiny interlaced", "-f lavfi -i testsrc2=s=18x3:d=0.08 -vf setfield=tff",
         "-c:v prores_ks -profile:v 3 -flags +ildct+ilme", "yuv422p10le", Profile::Hq, "apch", 1, 0},
    };
    ScratchDir dir;
    ProResDecoder decoder({4, 0, false, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip = makeClip(dir, c.source, c.args, c.pixFmt);
        ASSERT_TRUE(clip.ok);
        int largest = 0, largestClip = 0;
        size_t differing = 0, samples = 0;
        for (size_t i = 0; i < clip.frames.size(); ++i) {
            PlanarFrame f;
            std::string error;
            ASSERT_TRUE(decoder.decodeFrame(clip.frames[i].data(), clip.frames[i].size(), f, &error, c.fourcc))
                << error;
            EXPECT_EQ(f.profile, c.profile);
            EXPECT_EQ(f.interlaceMode, c.interlaceMode);
            EXPECT_EQ(f.alphaChannelType, c.alphaType);
            EXPECT_EQ(f.bitDepth, f.chromaFormat == 3 ? 12 : 10);
            Difference d = compare(f, clip.reference, i);
            largest = std::max(largest, d.largest);
            largestClip = std::max(largestClip, d.largestClip);
            differing += d.count;
            samples += f.y.size() + f.cb.size() + f.cr.size() + f.alpha.size();
        }
        std::printf("[ prores ] %-16s %zu samples: %zu differ from FFmpeg, by %d at most; %d at most by the clip "
                    "range\n",
                    c.name, samples, differing, largest, largestClip);
        EXPECT_EQ(largest, 0);
        EXPECT_LE(largestClip, 12);
    }
}

namespace {

// Frames shared by the tests below, made once.
class ProResFrames : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new ScratchDir;
        hq_ = new Clip(makeClip(*dir_, kTestsrc, "-frames:v 1 -c:v prores_ks -profile:v 3", "yuv422p10le"));
        interlaced_ = new Clip(
            makeClip(*dir_, "-f lavfi -i testsrc2=s=328x186:d=0.04 -vf setfield=tff",
                     "-frames:v 1 -c:v prores_ks -profile:v 3 -flags +ildct+ilme", "yuv422p10le"));
        alpha_ = new Clip(makeClip(*dir_, alphaSource("328x186"), "-frames:v 1 -c:v prores_ks -profile:v 4",
                                   "yuva444p12le"));
    }
    static void TearDownTestSuite() {
        delete hq_;
        delete interlaced_;
        delete alpha_;
        delete dir_;
    }
    static const Bytes& hq() { return hq_->frames.at(0); }

    static std::string decodeError(const Bytes& frame, const ProResDecoder::Options& o = {}) {
        ProResDecoder decoder(o);
        PlanarFrame f;
        std::string error;
        if (decoder.decodeFrame(frame.data(), frame.size(), f, &error)) return "decoded";
        return error;
    }

    static ScratchDir* dir_;
    static Clip* hq_;
    static Clip* interlaced_;
    static Clip* alpha_;
};
ScratchDir* ProResFrames::dir_;
Clip* ProResFrames::hq_;
Clip* ProResFrames::interlaced_;
Clip* ProResFrames::alpha_;

}  // namespace

TEST_F(ProResFrames, RefusalsNameTheFault) {
    ASSERT_TRUE(hq_->ok && interlaced_->ok);
    Bytes shortFrame(hq().begin(), hq().begin() + 27);
    EXPECT_EQ(decodeError(shortFrame), "frame troppo corto");
    Bytes badId(hq().begin(), hq().begin() + 28);
    badId[4] = 'x';
    EXPECT_EQ(decodeError(badId), "frame_identifier diverso da 'icpf'");
    Bytes version = hq();
    version[11] = 2;
    EXPECT_EQ(decodeError(version), "bitstream_version 2 non supportata");
    Bytes headerSize = hq();
    headerSize[9] = 19;
    EXPECT_EQ(decodeError(headerSize), "frame_header_size non valido");
    Bytes noSize = hq();
    noSize[16] = noSize[17] = 0;
    EXPECT_EQ(decodeError(noSize), "dimensioni nulle");
    Bytes chroma = hq();
    chroma[20] &= 0x3f;
    EXPECT_EQ(decodeError(chroma), "chroma_format riservato");
    Bytes matrices = hq();
    matrices[9] = 20 + 64;  // both matrices are loaded
    EXPECT_EQ(decodeError(matrices), "frame header più corto delle matrici");

    // An interlaced frame cut after its first field.
    const Bytes& field = interlaced_->frames.at(0);
    size_t first = 8 + be16(field.data() + 8);
    Bytes oneField(field.begin(), field.begin() + long(first + be32(field.data() + first + 1)));
    EXPECT_EQ(decodeError(oneField), "picture mancante");

    // Slice 12 with its Cb data zeroed: no code fits in 64 zero bits.
    Bytes damaged = hq();
    SliceLocation s = locateSlice(damaged, 12);
    size_t cb = s.offset + (damaged[s.offset] >> 3) + be16(damaged.data() + s.offset + 2);
    size_t cbSize = be16(damaged.data() + s.offset + 4);
    ASSERT_GE(cbSize, 8u);
    std::fill(damaged.begin() + long(cb), damaged.begin() + long(cb + cbSize), 0);
    EXPECT_EQ(decodeError(damaged, {1, 0, false, false}), "slice 12: dati Cb non validi");
    EXPECT_EQ(decodeError(damaged, {4, 0, false, false}), "slice 12: dati Cb non validi");

    ProResDecoder decoder({1, 0, false, false});
    PlanarFrame f;
    std::string error;
    EXPECT_FALSE(decoder.decodeFrame(nullptr, 0, f, &error));
    EXPECT_EQ(error, "nessun dato");
}

TEST_F(ProResFrames, FrameSizeAndTrailingBytes) {
    ProResDecoder decoder({2, 0, false, false});
    PlanarFrame plain, larger, trailing;
    ASSERT_TRUE(decoder.decodeFrame(hq().data(), hq().size(), plain));
    Bytes bigger = hq();
    uint32_t claimed = uint32_t(bigger.size() + 5000);
    for (int i = 0; i < 4; ++i) bigger[size_t(i)] = uint8_t(claimed >> (24 - 8 * i));
    ASSERT_TRUE(decoder.decodeFrame(bigger.data(), bigger.size(), larger));
    EXPECT_EQ(larger.y, plain.y);
    Bytes extra = hq();
    extra.resize(extra.size() + 300, 0xa5);
    ASSERT_TRUE(decoder.decodeFrame(extra.data(), extra.size(), trailing));
    EXPECT_EQ(trailing.y, plain.y);
    EXPECT_EQ(trailing.cr, plain.cr);
}

// quantization_index 0 scales by 1, as 1 does; 2 scales differently.
TEST_F(ProResFrames, QuantizationIndexZero) {
    ProResDecoder decoder({1, 0, false, false});
    auto decodeWith = [&](int q) {
        Bytes frame = hq();
        frame[locateSlice(frame, 3).offset + 1] = uint8_t(q);
        PlanarFrame f;
        EXPECT_TRUE(decoder.decodeFrame(frame.data(), frame.size(), f));
        return f.y;
    };
    EXPECT_EQ(decodeWith(0), decodeWith(1));
    EXPECT_NE(decodeWith(2), decodeWith(1));
}

TEST_F(ProResFrames, TwelveBitOutputOf422) {
    ProResDecoder ten({2, 0, false, false}), twelve({2, 12, false, false});
    PlanarFrame a, b;
    ASSERT_TRUE(ten.decodeFrame(hq().data(), hq().size(), a, nullptr, "apch"));
    ASSERT_TRUE(twelve.decodeFrame(hq().data(), hq().size(), b, nullptr, "apch"));
    EXPECT_EQ(a.bitDepth, 10);
    EXPECT_EQ(b.bitDepth, 12);
    EXPECT_EQ(b.profile, Profile::Hq);
    int largest = 0, spread = 0;
    for (size_t i = 0; i < a.y.size(); ++i) {
        largest = std::max<int>(largest, b.y[i]);
        spread = std::max(spread, std::abs(int(b.y[i]) - 4 * int(a.y[i])));
    }
    EXPECT_GT(largest, 1023);
    EXPECT_LE(largest, 4079);
    EXPECT_LE(spread, 4);  // the same picture, two more bits
}

// Hard black and white edges ring past the video range; the clip holds it.
TEST_F(ProResFrames, VideoRangeClip) {
    const int w = 64, h = 32;
    std::vector<uint16_t> planes(size_t(w * h * 2));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) planes[size_t(y * w + x)] = ((x / 3 + y / 5) & 1) ? 1023 : 0;
    std::fill(planes.begin() + w * h, planes.end(), 512);
    std::string raw = dir_->file("edges.yuv");
    {
        std::ofstream out(raw, std::ios::binary);
        out.write(reinterpret_cast<const char*>(planes.data()), long(planes.size() * 2));
    }
    Clip clip = makeClip(*dir_, "-f rawvideo -pix_fmt yuv422p10le -s 64x32 -i " + raw,
                         "-c:v prores_ks -profile:v 0", "yuv422p10le");
    ASSERT_TRUE(clip.ok);
    const Bytes& frame = clip.frames.at(0);
    for (bool fullRange : {false, true}) {
        ProResDecoder decoder({1, 10, fullRange, false});
        PlanarFrame f;
        ASSERT_TRUE(decoder.decodeFrame(frame.data(), frame.size(), f));
        auto [lo, hi] = std::minmax_element(f.y.begin(), f.y.end());
        if (fullRange) {
            EXPECT_TRUE(*lo < 4 || *hi > 1019);
        } else {
            EXPECT_GE(*lo, 4);
            EXPECT_LE(*hi, 1019);
        }
    }
}

TEST_F(ProResFrames, ProbeReadsTheHeaderOnly) {
    ProResDecoder decoder({1, 0, false, false});
    FrameInfo info;
    std::string error;
    const Bytes& a = alpha_->frames.at(0);
    ASSERT_TRUE(decoder.probeFrame(a.data(), 200, info, &error, "ap4h")) << error;  // the header is enough
    EXPECT_EQ(info.width, 328);
    EXPECT_EQ(info.height, 186);
    EXPECT_EQ(info.chromaFormat, 3);
    EXPECT_EQ(info.alphaChannelType, 2);
    EXPECT_EQ(info.bitDepth, 12);
    EXPECT_EQ(info.encoderIdentifier, "Lavc");
    EXPECT_EQ(info.profile, Profile::P4444);
    EXPECT_FALSE(decoder.probeFrame(a.data(), 27, info, &error));
    EXPECT_EQ(error, "frame troppo corto");
    EXPECT_FALSE(decoder.probeFrame(nullptr, 100, info, &error));
    EXPECT_EQ(error, "nessun dato");
}

// Truncated frames, damaged slices and absurd header fields fail or decode,
// never crash; nothing is sized from a header the data cannot back.
TEST_F(ProResFrames, DamagedInputNeverCrashes) {
    ProResDecoder decoder({3, 0, false, false});
    std::mt19937 random(7);
    for (const Clip* clip : {hq_, interlaced_, alpha_}) {
        const Bytes& good = clip->frames.at(0);
        for (int trial = 0; trial < 60; ++trial) {
            Bytes frame = good;
            if (trial % 3 == 0) {
                frame.resize(std::uniform_int_distribution<size_t>(0, good.size())(random));
            } else {
                int hits = trial % 3 == 1 ? 1 : 40;
                for (int i = 0; i < hits; ++i) {
                    size_t at = std::uniform_int_distribution<size_t>(0, good.size() - 1)(random);
                    frame[at] = uint8_t(random());
                }
            }
            PlanarFrame f;
            std::string error;
            decoder.decodeFrame(frame.data(), frame.size(), f, &error);
        }
    }
    // A header claiming 65535 x 65535 over a few bytes sizes nothing.
    Bytes absurd(hq().begin(), hq().begin() + 8 + be16(hq().data() + 8) + 200);
    absurd[16] = absurd[17] = absurd[18] = absurd[19] = 0xff;
    PlanarFrame f;
    std::string error;
    EXPECT_FALSE(decoder.decodeFrame(absurd.data(), absurd.size(), f, &error));
    EXPECT_EQ(error, "picture_size non valido");
    EXPECT_EQ(f.y.capacity(), 0u);
    // A picture_size and slice table that fit but slices too small for their
    // blocks are refused before the planes are sized.
    size_t pic = 8 + be16(absurd.data() + 8);
    uint32_t size = uint32_t(absurd.size() - pic);
    for (int i = 0; i < 4; ++i) absurd[pic + 1 + size_t(i)] = uint8_t(size >> (24 - 8 * i));
    EXPECT_FALSE(decoder.decodeFrame(absurd.data(), absurd.size(), f, &error));
    EXPECT_EQ(error, "slice table oltre la picture");
    EXPECT_EQ(f.y.capacity(), 0u);
}

// Two threads share one decoder: their calls take turns and both get the
// right planes.
TEST_F(ProResFrames, ConcurrentCallsTakeTurns) {
    ProResDecoder decoder({3, 0, false, false});
    PlanarFrame expectHq, expectAlpha;
    ASSERT_TRUE(decoder.decodeFrame(hq().data(), hq().size(), expectHq));
    const Bytes& a = alpha_->frames.at(0);
    ASSERT_TRUE(decoder.decodeFrame(a.data(), a.size(), expectAlpha));
    std::atomic<int> wrong{0};
    auto work = [&](const Bytes& frame, const PlanarFrame& expect) {
        for (int i = 0; i < 6; ++i) {
            PlanarFrame f;
            if (!decoder.decodeFrame(frame.data(), frame.size(), f) || f.y != expect.y || f.alpha != expect.alpha)
                ++wrong;
        }
    };
    std::thread one(work, std::cref(hq()), std::cref(expectHq)), two(work, std::cref(a), std::cref(expectAlpha));
    one.join();
    two.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(decoder.threadCount(), 3);
}
