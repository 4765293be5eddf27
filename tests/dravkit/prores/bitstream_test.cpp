#include "dravkit/prores/bitstream.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dravkit/prores/codes.h"

using namespace dravkit::prores;

TEST(ProResBitstream, ProfilesByCode) {
    EXPECT_EQ(profileFromFourcc("apch"), Profile::Hq);
    EXPECT_EQ(profileFromFourcc("ap4x"), Profile::P4444Xq);
    for (const char* bad : {"APCH", "apc", "apchx", ""}) EXPECT_EQ(profileFromFourcc(bad), Profile::Unknown) << bad;
    EXPECT_STREQ(profileFourcc(Profile::Proxy), "apco");
    EXPECT_EQ(profileFourcc(Profile::Unknown), nullptr);
    EXPECT_EQ(profileFourcc(Profile(9)), nullptr);
    EXPECT_STREQ(compressorName(Profile::P4444), "Apple ProRes 4444");
    EXPECT_STREQ(compressorName(Profile(-1)), "");
}

TEST(ProResBitstream, SliceLayouts) {
    auto widths = [](int mbs, int log2) {
        std::vector<int> w;
        for (const SliceSpan& s : sliceRow(mbs, log2)) w.push_back(s.width);
        return w;
    };
    // 1920 wide: 120 macroblocks, 15 slices of 8; 1928 wide: 121, one more of 1.
    EXPECT_EQ(widths(120, 3), std::vector<int>(15, 8));
    std::vector<int> wide(15, 8);
    wide.push_back(1);
    EXPECT_EQ(widths(121, 3), wide);
    EXPECT_EQ(sliceRow(121, 3).back().firstColumn, 120);
    EXPECT_EQ(widths(1, 3), std::vector<int>{1});
    EXPECT_EQ(widths(15, 3), (std::vector<int>{8, 4, 2, 1}));
    EXPECT_EQ(widths(6, 1), (std::vector<int>{2, 2, 2}));
}

TEST(ProResBitstream, FieldGeometry) {
    PictureGeometry top = pictureGeometry(1928, 1081, 1, 0), bottom = pictureGeometry(1928, 1081, 1, 1);
    EXPECT_FALSE(top.bottomField);
    EXPECT_EQ(top.height, 541);
    EXPECT_TRUE(bottom.bottomField);
    EXPECT_EQ(bottom.height, 540);
    EXPECT_EQ(bottom.lineStep, 2);
    // Bottom field first: the 540-line field is the first picture.
    PictureGeometry first = pictureGeometry(1928, 1081, 2, 0);
    EXPECT_TRUE(first.bottomField);
    EXPECT_EQ(first.height, 540);
    PictureGeometry frame = pictureGeometry(1928, 1081, 0, 0);
    EXPECT_EQ(frame.height, 1081);
    EXPECT_EQ(frame.macroblocksWide, 121);
    EXPECT_EQ(frame.macroblockRows, 68);
}

TEST(ProResBitstream, ScansArePermutationsStartingAtTheDc) {
    for (const auto* scan : {&progressiveScan(), &interlacedScan()}) {
        bool seen[64] = {};
        for (uint8_t r : *scan) seen[r] = true;
        EXPECT_EQ(std::count(std::begin(seen), std::end(seen), true), 64);
        EXPECT_EQ((*scan)[0], 0);
        EXPECT_EQ((*scan)[63], 63);
    }
    EXPECT_EQ(progressiveScan()[2], 8);  // the second row's first coefficient comes early
    EXPECT_EQ(interlacedScan()[1], 8);   // fields favour vertical frequencies
}

TEST(ProResBitstream, QuantScale) {
    EXPECT_EQ(quantScale(0), 1);
    EXPECT_EQ(quantScale(1), 1);
    EXPECT_EQ(quantScale(128), 128);
    EXPECT_EQ(quantScale(129), 132);
    EXPECT_EQ(quantScale(224), 512);
}

// Codes of the family read back: Rice below the switch, exponential-Golomb above.
TEST(ProResBitstream, CodesDecode) {
    struct Row {
        Codebook cb;
        uint64_t bits;  // left-aligned
        int length;
        uint64_t value;
    };
    const Row rows[] = {
        {kFirstDcCodebook, uint64_t(0b100000) << 58, 6, 0},     // order-5 exp-Golomb of 0
        {kFirstDcCodebook, uint64_t(0b111111) << 58, 6, 31},    //  ... of 31
        {kFirstDcCodebook, uint64_t(0b01000000) << 56, 8, 32},  //  ... of 32
        {{0, 1, 0}, uint64_t(1) << 63, 1, 0},                   // Rice of 0
        {{0, 1, 0}, uint64_t(0b010) << 61, 3, 1},               // exp-Golomb part: 1 + 0
        {{1, 2, 0}, uint64_t(0b11) << 62, 2, 1},
        {{2, 3, 1}, uint64_t(0b0110) << 60, 4, 6},              // second Rice step: 1 << 2 | 2
    };
    for (const Row& r : rows) {
        int length;
        uint64_t value;
        ASSERT_TRUE(decodeCodeSlow(r.bits, r.cb, length, value));
        EXPECT_EQ(length, r.length);
        EXPECT_EQ(value, r.value);
    }
    int length;
    uint64_t value;
    EXPECT_FALSE(decodeCodeSlow(0, kRunCodebooks[0], length, value));  // longer than 57 bits
    // The look-up tables agree with the bit-by-bit decode.
    const CodeTables& t = codeTables();
    uint8_t bytes[16] = {0x5a, 0x13, 0xf0, 0x07, 0x80, 0x01, 0x33, 0xc4};
    for (const CodeTable* table : {t.firstDc, t.dc[2], t.run[0], t.run[15], t.level[1], t.level[9]}) {
        for (uint64_t start = 0; start < 40; ++start) {
            BitReader r{bytes, start};
            uint64_t fromTable;
            bool ok = table->decode(r, fromTable);
            int slowLength;
            uint64_t slow;
            bool slowOk = decodeCodeSlow(BitReader{bytes, start}.peek(), table->codebook, slowLength, slow);
            ASSERT_EQ(ok, slowOk);
            if (ok) {
                EXPECT_EQ(fromTable, slow);
                EXPECT_EQ(r.pos - start, uint64_t(slowLength));
            }
        }
    }
}
