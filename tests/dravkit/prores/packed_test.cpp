#include "dravkit/prores/packed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "dravkit/prores/encoder.h"

using namespace dravkit::prores;

namespace {

PlanarFrame planesFor(int width, int height, bool chroma444, bool alpha, int matrix = 1) {
    PlanarFrame p;
    p.width = width;
    p.height = height;
    p.chromaFormat = chroma444 ? 3 : 2;
    p.bitDepth = chroma444 ? 12 : 10;
    p.matrixCoefficients = matrix;
    p.y.resize(size_t(width * height));
    p.cb.resize(size_t(p.chromaWidth() * height));
    p.cr.resize(p.cb.size());
    if (alpha) p.alpha.resize(p.y.size());
    return p;
}

// One pixel of full white then one of black in each packed format.
std::vector<uint8_t> whiteThenBlack(int format) {
    std::vector<uint8_t> row;
    auto put16 = [&](uint16_t v) { row.push_back(uint8_t(v)), row.push_back(uint8_t(v >> 8)); };
    for (int white : {1, 0}) {
        switch (format) {
            case 0: row.insert(row.end(), {uint8_t(255 * white), uint8_t(255 * white), uint8_t(255 * white), 255}); break;
            case 1: for (int c = 0; c < 4; ++c) put16(c == 3 || white ? 65535 : 0); break;
            case 2: for (int c = 0; c < 4; ++c) put16(c == 3 || white ? 0x3c00 : 0); break;  // 1.0 and 0.0
            default: {
                uint32_t w = white ? 0xffffffffu : 0xc0000000u;
                for (int i = 0; i < 4; ++i) row.push_back(uint8_t(w >> (8 * i)));
            }
        }
    }
    return row;
}

}  // namespace

TEST(ProResPacked, WhiteBlackAndRed) {
    for (int format : {0, 1, 2, 3}) {
        SCOPED_TRACE(format);
        std::vector<uint8_t> row = whiteThenBlack(format);
        PlanarFrame p = planesFor(2, 1, false, false);
        convertPacked(row.data(), int(row.size()), format, 1, p);
        EXPECT_EQ(p.y[0], 940);
        EXPECT_EQ(p.y[1], 64);
        EXPECT_EQ(p.cb[0], 512);
        EXPECT_EQ(p.cr[0], 512);
    }
    const uint8_t red[4] = {0, 0, 255, 255};  // B, G, R, A
    PlanarFrame p = planesFor(1, 1, false, false);
    convertPacked(red, 4, 0, 1, p);
    EXPECT_EQ(p.y[0], 250);  // round(0.2126 x 876 + 64)
    PlanarFrame bt601 = planesFor(1, 1, false, false, 6);
    convertPacked(red, 4, 0, 6, bt601);
    EXPECT_EQ(bt601.y[0], 326);  // round(0.299 x 876 + 64)
    PlanarFrame twelve = planesFor(1, 1, true, false);
    convertPacked(red, 4, 0, 1, twelve);
    EXPECT_EQ(twelve.y[0], 1001);  // round(0.2126 x 3504 + 256)
}

// The [1 2 1] chroma filter repeats the edge pixels.
TEST(ProResPacked, ChromaFilterEdges) {
    const uint8_t blue[4] = {255, 0, 0, 255}, black[4] = {0, 0, 0, 255};
    auto rowOf = [](std::initializer_list<const uint8_t*> pixels) {
        std::vector<uint8_t> row(4 * pixels.size());
        size_t at = 0;
        for (const uint8_t* p : pixels) std::memcpy(row.data() + 4 * at++, p, 4);
        return row;
    };
    PlanarFrame one = planesFor(1, 1, false, false);
    convertPacked(blue, 4, 0, 1, one);
    EXPECT_EQ(one.cb[0], 960);  // the single pixel three times: Cb' 0.5
    std::vector<uint8_t> first = rowOf({blue, black, black});
    PlanarFrame a = planesFor(3, 1, false, false);
    convertPacked(first.data(), 12, 0, 1, a);
    EXPECT_EQ(a.cb[0], 848);  // (2 x 0.5 + 0.5 + 0) / 4
    EXPECT_EQ(a.cb[1], 512);
    std::vector<uint8_t> last = rowOf({black, black, blue});
    PlanarFrame b = planesFor(3, 1, false, false);
    convertPacked(last.data(), 12, 0, 1, b);
    EXPECT_EQ(b.cb[0], 512);
    EXPECT_EQ(b.cb[1], 848);  // pixel 2's right neighbour is itself
}

TEST(ProResPacked, EncodesWithAlphaAndIgnoresItWithout) {
    const int w = 40, h = 20;
    std::vector<uint8_t> pixels(size_t(w * h * 4));
    for (int i = 0; i < w * h; ++i) {
        pixels[size_t(4 * i)] = uint8_t(i * 7);
        pixels[size_t(4 * i + 1)] = uint8_t(i * 3);
        pixels[size_t(4 * i + 2)] = uint8_t(200 - i % 50);
        pixels[size_t(4 * i + 3)] = uint8_t((i % w) * 6);
    }
    ProResEncoder::Settings s;
    s.profile = Profile::P4444;
    s.width = w;
    s.height = h;
    s.alphaBits = 16;
    s.threads = 2;
    ProResEncoder encoder(s);
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(encoder.encodePacked(pixels.data(), w * 4, 0, out, nullptr, &error)) << error;
    EXPECT_EQ(out[25], 2);  // 16-bit alpha from 8-bit pixels
    ProResDecoder decoder({1, 0, false, false});
    PlanarFrame f;
    ASSERT_TRUE(decoder.decodeFrame(out.data(), out.size(), f, &error)) << error;
    ASSERT_EQ(f.alpha.size(), size_t(w * h));
    for (int i = 0; i < w * h; ++i)  // alpha is coded without loss
        ASSERT_EQ(f.alpha[size_t(i)], uint16_t(std::lround(pixels[size_t(4 * i + 3)] / 255.0 * 4095))) << i;

    s.profile = Profile::Hq;
    s.alphaBits = 0;
    ProResEncoder opaque(s);
    std::vector<uint8_t> withAlpha, without;
    ASSERT_TRUE(opaque.encodePacked(pixels.data(), w * 4, 0, withAlpha));
    for (int i = 0; i < w * h; ++i) pixels[size_t(4 * i + 3)] = 255;
    ProResEncoder opaque2(s);
    ASSERT_TRUE(opaque2.encodePacked(pixels.data(), w * 4, 0, without));
    EXPECT_EQ(withAlpha, without);

    EXPECT_FALSE(opaque.encodePacked(nullptr, w * 4, 0, out, nullptr, &error));
    EXPECT_EQ(error, "nessun pixel");
    s.width = 0;
    ProResEncoder invalid(s);
    EXPECT_FALSE(invalid.encodePacked(nullptr, 0, 0, out, nullptr, &error));
    EXPECT_EQ(error, "dimensioni fuori da 1..65535");
}
