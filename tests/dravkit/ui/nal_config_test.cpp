#include "dravkit/ui/nal_config.h"

#include <gtest/gtest.h>

#include "tests/cq/media/movie_files.h"
#include "tests/dravkit/scratch.h"

using namespace dravkit::ui;

namespace {

using U8 = std::vector<std::uint8_t>;

std::vector<U8> units(const U8& stream) {
    std::vector<U8> out;
    for (auto [p, n] : splitAnnexB(stream.data(), stream.size())) out.emplace_back(p, p + n);
    return out;
}

// Bits MSB first, with Exp-Golomb codes, for hand-made parameter sets.
struct BitWriter {
    U8 bytes;
    int used = 8;
    void bit(int b) {
        if (used == 8) bytes.push_back(0), used = 0;
        bytes.back() |= std::uint8_t((b & 1) << (7 - used++));
    }
    void bits(std::uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) bit(int(v >> i) & 1);
    }
    void ue(std::uint32_t v) {
        const std::uint64_t x = std::uint64_t(v) + 1;
        int n = 0;
        while ((x >> n) > 1) ++n;
        bits(0, n);
        bits(x, n + 1);
    }
};

// The first unit of each type in a raw stream made by ffmpeg.
U8 firstUnit(const U8& stream, int type, bool hevc) {
    for (const U8& u : units(stream))
        if ((hevc ? (u[0] >> 1) & 0x3F : u[0] & 0x1F) == type) return u;
    return {};
}

U8 encode(const ScratchDir& dir, const std::string& args, const std::string& name) {
    const std::string path = dir.file(name);
    movie_test::run("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=64x48:rate=25:duration=0.2 " + args +
                    " " + path + " 2>&1");
    const std::string b = movie_test::readFile(path);
    return U8(b.begin(), b.end());
}

}  // namespace

TEST(NalConfig, AnnexBSplitsAtEveryStartCode) {
    struct Case {
        U8 stream;
        std::vector<U8> want;
    } cases[] = {
        {{0, 0, 0, 1, 0x67, 1, 2, 0, 0, 1, 0x68, 3, 0, 0}, {{0x67, 1, 2}, {0x68, 3}}},  // trailing zeros dropped
        {{9, 9, 0, 0, 1, 0x65, 7}, {{0x65, 7}}},                                      // bytes before the first code ignored
        {{1, 2, 3, 0, 0, 2}, {}},                                                     // no start code at all
        {{0, 0, 1}, {}},
        {{0, 0, 1, 0, 0, 1, 0x41}, {{0x41}}},  // an empty unit is not listed
    };
    for (const Case& c : cases) EXPECT_EQ(units(c.stream), c.want);
    const U8 escaped = {0x42, 0, 0, 3, 1, 0, 0, 3};
    EXPECT_EQ(nalToRbsp(escaped.data(), escaped.size()), (U8{0x42, 0, 0, 1, 0, 0}));
}

TEST(NalConfig, SamplesLeaveRepeatedParameterSetsOut) {
    const U8 frame = {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 1, 0x67, 0x4D, 0, 0x1E, 0xAA, 0, 0, 1, 0x68, 0xEE, 0x3C,
                      0, 0, 1, 0x65, 0x88, 0x84};
    ParameterSets sets;
    U8 sample;
    bool key = false;
    ASSERT_TRUE(nalSampleFromFrame(NalH264, frame.data(), frame.size(), sets, sample, key));
    EXPECT_TRUE(key);
    EXPECT_EQ(sets.sps, (U8{0x67, 0x4D, 0, 0x1E, 0xAA}));
    EXPECT_EQ(sets.pps, (U8{0x68, 0xEE, 0x3C}));
    EXPECT_EQ(sample, (U8{0, 0, 0, 3, 0x65, 0x88, 0x84}));  // delimiter and sets gone

    // A second, different PPS stays in band; the first one is still the record's.
    const U8 next = {0, 0, 1, 0x67, 0x4D, 0, 0x1E, 0xAA, 0, 0, 1, 0x68, 0xCE, 0, 0, 1, 0x41, 0x9A};
    ASSERT_TRUE(nalSampleFromFrame(NalH264, next.data(), next.size(), sets, sample, key));
    EXPECT_FALSE(key);
    EXPECT_EQ(sample, (U8{0, 0, 0, 2, 0x68, 0xCE, 0, 0, 0, 2, 0x41, 0x9A}));
    EXPECT_EQ(sets.pps, (U8{0x68, 0xEE, 0x3C}));

    const U8 empty = {0, 0, 1, 0x09, 0x10};
    EXPECT_FALSE(nalSampleFromFrame(NalH264, empty.data(), empty.size(), sets, sample, key));
}

TEST(NalConfig, AvcRecordsForMainAndHigh422TenBit) {
    ScratchDir dir;
    const U8 main = encode(dir, "-c:v libx264 -profile:v main -pix_fmt yuv420p -f h264", "main.h264");
    const U8 high = encode(dir, "-c:v libx264 -profile:v high422 -pix_fmt yuv422p10le -f h264", "high.h264");
    ASSERT_FALSE(main.empty());
    ASSERT_FALSE(high.empty());
    EXPECT_EQ(detectNalStreamKind(main.data(), main.size()), NalH264);

    ParameterSets m{{}, firstUnit(main, 7, false), firstUnit(main, 8, false)};
    std::string message;
    const U8 avc = makeDecoderConfig(NalH264, m, message);
    ASSERT_EQ(avc.size(), 11 + m.sps.size() + m.pps.size()) << message;
    EXPECT_EQ(avc[0], 1);
    EXPECT_EQ(avc[1], 77);
    EXPECT_EQ(avc[4], 0xFF);
    EXPECT_EQ(avc[5], 0xE1);

    ParameterSets h{{}, firstUnit(high, 7, false), firstUnit(high, 8, false)};
    const U8 avc422 = makeDecoderConfig(NalH264, h, message);
    ASSERT_EQ(avc422.size(), 15 + h.sps.size() + h.pps.size());
    EXPECT_EQ(avc422[1], 122);
    EXPECT_EQ((U8(avc422.end() - 4, avc422.end())), (U8{0xFE, 0xFA, 0xFA, 0}));  // 4:2:2, 10-bit luma and chroma

    ParameterSets none;
    EXPECT_TRUE(makeDecoderConfig(NalH264, none, message).empty());
    EXPECT_EQ(message, "no SPS and PPS in its first frames");
    ParameterSets shortSps{{}, {0x67, 0x4D}, {0x68}};
    EXPECT_TRUE(makeDecoderConfig(NalH264, shortSps, message).empty());
    EXPECT_EQ(message, "its SPS is too short");
    // A set too long for its 16-bit length would corrupt the record.
    ParameterSets huge = m;
    huge.sps.resize(70000, 0x55);
    EXPECT_TRUE(makeDecoderConfig(NalH264, huge, message).empty());
    EXPECT_EQ(message, "its SPS cannot be read");
}

TEST(NalConfig, HevcRecordCarriesTemporalLayers) {
    BitWriter w;
    w.bits(0x4201, 16);  // SPS unit header
    w.bits(0, 4);        // vps id
    w.bits(2, 3);        // three temporal layers
    w.bits(1, 1);        // nested
    w.bits(0x01600000, 32), w.bits(0x00B0000000000000ull >> 8, 48), w.bits(0x5D, 8), w.bits(0, 8);  // profile, level
    for (int i = 0; i < 2; ++i) w.bits(0, 1), w.bits(1, 1);  // sub-layer levels present
    w.bits(0, 12);
    w.bits(0x5A, 8), w.bits(0x5A, 8);
    w.ue(0), w.ue(1), w.ue(64), w.ue(48), w.bit(0), w.ue(2), w.ue(2), w.bit(1);
    ParameterSets sets{{0x40, 0x01, 0x0C}, w.bytes, {0x44, 0x01, 0xC1}};
    std::string message;
    const U8 hvc = makeDecoderConfig(NalHevc, sets, message);
    ASSERT_FALSE(hvc.empty()) << message;
    EXPECT_EQ(hvc[0], 1);
    EXPECT_EQ(hvc[16], 0xFD);             // 4:2:0
    EXPECT_EQ(hvc[17], 0xFA);             // 10-bit luma
    EXPECT_EQ(hvc[21], (3 << 3) | 4 | 3);  // three layers, nested, 4-byte lengths
    EXPECT_EQ(hvc[22], 3);
    EXPECT_EQ(hvc[23], 0x80 | 32);

    // A real stream: detected as HEVC, and its sets make a record.
    ScratchDir dir;
    const U8 x265 = encode(dir, "-c:v libx265 -x265-params log-level=none -f hevc", "a.hevc");
    ASSERT_FALSE(x265.empty());
    EXPECT_EQ(detectNalStreamKind(x265.data(), x265.size()), NalHevc);
    ParameterSets real{firstUnit(x265, 32, true), firstUnit(x265, 33, true), firstUnit(x265, 34, true)};
    EXPECT_FALSE(makeDecoderConfig(NalHevc, real, message).empty()) << message;
    sets.vps.clear();
    EXPECT_TRUE(makeDecoderConfig(NalHevc, sets, message).empty());
    EXPECT_EQ(message, "no VPS, SPS and PPS in its first frames");
}
