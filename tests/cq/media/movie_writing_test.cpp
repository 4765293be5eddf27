// The writers' shared pieces: colour tags, HDR10 values, small text helpers,
// what this computer can encode, and the RGB to 4:2:0 conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

#include "cq/media/encoders.h"
#include "cq/media/movie_tags.h"
#include "cq/media/yuv_convert.h"
#include "dravkit/log.h"
#include "tests/cq/media/log_lines.h"
#include "dravkit/prores/slice_pool.h"

using namespace cq::media;

namespace {

// Lines logged under "export" since the count was taken.
std::vector<std::string> exportLinesSince(std::uint64_t since) { return log_test::linesSince(since, "export"); }

}  // namespace

TEST(MovieTags, ColourTableAndUnknownIds) {
    struct Row {
        int colour;
        const char* name;
        int primaries, transfer, matrix;
    } rows[] = {{0, "Rec. 709", 1, 1, 1},      {1, "sRGB", 1, 13, 1},          {2, "P3-D65", 12, 1, 1},
                {3, "Rec. 2020", 9, 1, 9},     {4, "Rec. 2100 PQ", 9, 16, 9},  {5, "Rec. 2100 HLG", 9, 18, 9},
                {9, "Rec. 709", 1, 1, 1},      {-1, "Rec. 709", 1, 1, 1}};
    for (const Row& r : rows) {
        ColourTags t = colourTags(r.colour);
        EXPECT_EQ(t.colour, r.colour >= 0 && r.colour <= 5 ? r.colour : 0) << r.colour;
        EXPECT_STREQ(t.name, r.name);
        EXPECT_EQ(t.primaries, r.primaries) << r.colour;
        EXPECT_EQ(t.transfer, r.transfer) << r.colour;
        EXPECT_EQ(t.matrix, r.matrix) << r.colour;
    }
}

TEST(MovieTags, Hdr10DefaultsAndClamps) {
    Hdr10Metadata m = defaultHdr10Metadata(70000, -5);
    EXPECT_EQ(m.maxContentLightLevel, 65535);
    EXPECT_EQ(m.maxFrameAverageLightLevel, 0);
    // The chromaticities are the rounded quotients by 0.00002.
    const double expected[] = {0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.3127, 0.3290};
    const std::uint16_t got[] = {m.redX, m.redY, m.greenX, m.greenY, m.blueX, m.blueY, m.whiteX, m.whiteY};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], std::lround(expected[i] / 0.00002)) << i;
    EXPECT_EQ(m.maxMasteringLuminance, 10000000u);
    EXPECT_EQ(m.minMasteringLuminance, 1u);
    m = defaultHdr10Metadata(1000, 400);
    EXPECT_EQ(m.maxContentLightLevel, 1000);
    EXPECT_EQ(m.maxFrameAverageLightLevel, 400);
}

TEST(MovieTags, CopyToBufferSuffixAndResultTexts) {
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    copyToBuffer(std::string(30, 'a'), buffer, 16);
    EXPECT_EQ(std::string(buffer), std::string(15, 'a'));
    copyToBuffer("short", buffer, 0);  // nothing for a size of 0
    EXPECT_EQ(std::string(buffer), std::string(15, 'a'));
    copyToBuffer("short", nullptr, 16);
    copyToBuffer("ab", buffer, 1);
    EXPECT_EQ(std::string(buffer), "");

    EXPECT_TRUE(endsWithNoCase("/films/Holiday.MP4", ".mp4"));
    EXPECT_TRUE(endsWithNoCase("a.m4a", ".M4A"));
    EXPECT_FALSE(endsWithNoCase("mp4", ".mp4"));
    EXPECT_FALSE(endsWithNoCase("a.mp5", ".mp4"));
    // Only A to Z fold: bytes above 127 compare as they are.
    EXPECT_FALSE(endsWithNoCase("\xC3\x89", "\xC3\xA9"));

    std::string error = "kept";
    EXPECT_TRUE(checkResult(0, "ignored", error));
    EXPECT_EQ(error, "kept");
    EXPECT_FALSE(checkResult(AVERROR(ENOSPC), "the writer did not start", error));
    EXPECT_EQ(error, "the writer did not start (No space left on device (FFmpeg error -28))");
}

TEST(Encoders, AvailabilityAndTheHevcVerdictLoggedOnce) {
    detail::resetHevcProbeForTests();
    const std::uint64_t since = dravkit::logCount();
    std::string reason = "untouched";
    EXPECT_TRUE(encoderAvailable(false, &reason));
    EXPECT_TRUE(encoderAvailable(true, &reason));
    EXPECT_TRUE(encoderAvailable(true, nullptr));
    EXPECT_FALSE(hevcEightBitOnly());  // libx265 here takes Main 10
    std::vector<std::string> lines = exportLinesSince(since);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "HEVC encoder: yes (1 listed by FFmpeg; a Main 10 1920x1080 stream accepted by libx265)");

    std::string why;
    EXPECT_TRUE(trialHevcStream(false, why)) << why;
}

TEST(Encoders, MissingEncodersAndInjectedVerdicts) {
    detail::resetHevcProbeForTests();
    detail::setEncoderNamesForTests("no-such-h264", "no-such-hevc");
    const std::uint64_t since = dravkit::logCount();
    std::string reason;
    EXPECT_FALSE(encoderAvailable(false, &reason));
    EXPECT_EQ(reason, kNoH264EncoderReason);
    for (int i = 0; i < 3; ++i) {
        reason.clear();
        EXPECT_FALSE(encoderAvailable(true, &reason));
        EXPECT_EQ(reason, kNoHevcEncoderReason);
    }
    EXPECT_FALSE(hevcEightBitOnly());
    std::vector<std::string> lines = exportLinesSince(since);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "HEVC encoder: no, FFmpeg lists none (0 found): HEVC grey in Export Movie");
    detail::setEncoderNamesForTests("", "");

    // An encoder that takes only Main: usable, 8 bit only.
    detail::setHevcVerdictForTests({true, true});
    EXPECT_TRUE(encoderAvailable(true, nullptr));
    EXPECT_TRUE(hevcEightBitOnly());
    // An encoder listed that takes neither stream.
    detail::setHevcVerdictForTests({false, false});
    reason.clear();
    EXPECT_FALSE(encoderAvailable(true, &reason));
    EXPECT_EQ(reason, kNoHevcEncoderReason);
    detail::resetHevcProbeForTests();
}

namespace {

// The conversion in double precision, straight from its definition.
void referenceYuv(const std::vector<std::uint8_t>& src, std::ptrdiff_t rowBytes, bool deep, int w, int h, int matrix,
                  bool tenBit, std::vector<int>& y, std::vector<int>& cb, std::vector<int>& cr) {
    const double kr = matrix == 9 ? 0.2627 : 0.2126, kb = matrix == 9 ? 0.0593 : 0.0722, kg = 1 - kr - kb;
    const double s = tenBit ? 4 : 1, top = tenBit ? 1023 : 255;
    auto rgb = [&](int x, int yy, double out[3]) {
        const std::uint8_t* row = src.data() + rowBytes * yy;
        if (deep) {
            const auto* p = reinterpret_cast<const std::uint16_t*>(row) + 4 * x;
            for (int i = 0; i < 3; ++i) out[i] = p[i] / 65535.0;
        } else {
            const std::uint8_t* p = row + 4 * x;
            out[0] = p[2] / 255.0, out[1] = p[1] / 255.0, out[2] = p[0] / 255.0;
        }
    };
    auto clampCode = [&](double v) { return int(std::min(std::max(std::floor(v), 0.0), top)); };
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    y.assign(std::size_t(w) * h, 0);
    cb.assign(std::size_t(cw) * ch, 0);
    cr.assign(std::size_t(cw) * ch, 0);
    for (int yy = 0; yy < h; ++yy)
        for (int x = 0; x < w; ++x) {
            double c[3];
            rgb(x, yy, c);
            y[std::size_t(yy) * w + x] = clampCode(((kr * c[0] + kg * c[1] + kb * c[2]) * 219 + 16) * s + 0.5);
        }
    for (int by = 0; by < ch; ++by)
        for (int bx = 0; bx < cw; ++bx) {
            double sum[3] = {0, 0, 0};
            int n = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const int x = 2 * bx + dx, yy = 2 * by + dy;
                    if (x >= w || yy >= h) continue;
                    double c[3];
                    rgb(x, yy, c);
                    for (int i = 0; i < 3; ++i) sum[i] += c[i];
                    ++n;
                }
            const double r = sum[0] / n, g = sum[1] / n, b = sum[2] / n, Y = kr * r + kg * g + kb * b;
            cb[std::size_t(by) * cw + bx] = clampCode(((b - Y) * 224 / (2 * (1 - kb)) + 128) * s + 0.5);
            cr[std::size_t(by) * cw + bx] = clampCode(((r - Y) * 224 / (2 * (1 - kr)) + 128) * s + 0.5);
        }
}

struct Converted {
    std::vector<std::uint8_t> luma, chroma0, chroma1;
    std::ptrdiff_t strides[3];
    int at(int plane, int x, int y, YuvLayout layout) const {
        const auto& v = plane == 0 ? luma : plane == 1 || layout == YuvLayout::Nv12 ? chroma0 : chroma1;
        const std::uint8_t* row = v.data() + strides[plane == 2 && layout == YuvLayout::Nv12 ? 1 : plane] * y;
        if (layout == YuvLayout::Yuv420p10) return reinterpret_cast<const std::uint16_t*>(row)[x];
        if (layout == YuvLayout::Nv12 && plane > 0) return row[2 * x + (plane - 1)];
        return row[x];
    }
};

Converted convert(const std::vector<std::uint8_t>& src, std::ptrdiff_t rowBytes, bool deep, int w, int h,
                  int matrix, YuvLayout layout, dravkit::prores::SliceWorkers* workers) {
    Converted c;
    const int bytes = layout == YuvLayout::Yuv420p10 ? 2 : 1;
    const int cw = (w + 1) / 2, chh = (h + 1) / 2;
    // Strides a little wider than the rows, so that a write past a row shows.
    c.strides[0] = std::ptrdiff_t(w) * bytes + 6;
    c.strides[1] = c.strides[2] = std::ptrdiff_t(cw) * bytes * (layout == YuvLayout::Nv12 ? 2 : 1) + 6;
    c.luma.assign(std::size_t(c.strides[0]) * h, 0xEE);
    c.chroma0.assign(std::size_t(c.strides[1]) * chh, 0xEE);
    c.chroma1.assign(std::size_t(c.strides[2]) * chh, 0xEE);
    YuvPicture p;
    p.layout = layout;
    p.planes[0] = c.luma.data(), p.planes[1] = c.chroma0.data(), p.planes[2] = c.chroma1.data();
    for (int i = 0; i < 3; ++i) p.strides[i] = c.strides[i];
    rgbToYuv420(src.data(), rowBytes, deep, w, h, matrix, p, workers);
    return c;
}

}  // namespace

TEST(RgbToYuv420, WithinOneCodeOfTheReferenceAtEveryThreadCount) {
    struct Case {
        bool deep;
        YuvLayout layout;
        int w, h, matrix;
    } cases[] = {
        {false, YuvLayout::Nv12, 37, 23, 1},       {false, YuvLayout::Yuv420p, 36, 22, 9},
        {true, YuvLayout::Yuv420p10, 37, 23, 9},   {true, YuvLayout::Yuv420p10, 64, 41, 1},
        {false, YuvLayout::Yuv420p10, 20, 9, 1},   {true, YuvLayout::Nv12, 18, 18, 1},
    };
    std::mt19937 random(7);
    const int most = std::max(4, hardwareThreads());
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " deep " << k.deep << " layout " << int(k.layout));
        const std::ptrdiff_t rowBytes = std::ptrdiff_t(k.w) * (k.deep ? 8 : 4) + 12;
        std::vector<std::uint8_t> src(std::size_t(rowBytes) * k.h);
        for (auto& b : src) b = std::uint8_t(random());
        // The extremes too: pure black and white pixels in the first row.
        for (int x = 0; x < k.w && x < 4; ++x)
            std::memset(src.data() + x * (k.deep ? 8 : 4), x % 2 ? 0xFF : 0x00, k.deep ? 8 : 4);
        std::vector<int> y, cb, cr;
        referenceYuv(src, rowBytes, k.deep, k.w, k.h, k.matrix, k.layout == YuvLayout::Yuv420p10, y, cb, cr);
        Converted first;
        for (int threads = 1; threads <= most; ++threads) {
            dravkit::prores::SliceWorkers workers(threads - 1);
            Converted c = convert(src, rowBytes, k.deep, k.w, k.h, k.matrix, k.layout, &workers);
            int worst = 0;
            for (int yy = 0; yy < k.h; ++yy)
                for (int x = 0; x < k.w; ++x)
                    worst = std::max(worst, std::abs(c.at(0, x, yy, k.layout) - y[std::size_t(yy) * k.w + x]));
            const int cw = (k.w + 1) / 2;
            for (int yy = 0; yy < (k.h + 1) / 2; ++yy)
                for (int x = 0; x < cw; ++x) {
                    worst = std::max(worst, std::abs(c.at(1, x, yy, k.layout) - cb[std::size_t(yy) * cw + x]));
                    worst = std::max(worst, std::abs(c.at(2, x, yy, k.layout) - cr[std::size_t(yy) * cw + x]));
                }
            EXPECT_LE(worst, 1) << threads << " thread(s)";
            if (threads == 1)
                first = c;
            else
                EXPECT_TRUE(c.luma == first.luma && c.chroma0 == first.chroma0 && c.chroma1 == first.chroma1)
                    << threads << " thread(s) gave other codes";
        }
        // Nothing past the rows was touched.
        const int bytes = k.layout == YuvLayout::Yuv420p10 ? 2 : 1;
        EXPECT_EQ(first.luma[std::size_t(k.w) * bytes], 0xEE);
    }
    // The process's own pool gives the same codes.
    std::vector<std::uint8_t> src(std::size_t(64) * 4 * 64);
    for (auto& b : src) b = std::uint8_t(random());
    Converted own = convert(src, 256, false, 64, 64, 1, YuvLayout::Nv12, nullptr);
    dravkit::prores::SliceWorkers none(0);
    Converted serial = convert(src, 256, false, 64, 64, 1, YuvLayout::Nv12, &none);
    EXPECT_TRUE(own.luma == serial.luma && own.chroma0 == serial.chroma0);
}
