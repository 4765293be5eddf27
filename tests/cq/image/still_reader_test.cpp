// Stills read upright with their orientation, profile and bit depth, and
// encoded again; damaged and oversized files refused cleanly.
#include "cq/image/still_reader.h"

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <cstring>

#include "dravkit/ui/still_names.h"
#include "tests/cq/image/still_files.h"
#include "tests/cq/media/media_files.h"

extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace {

using namespace dravkit::ui;
using namespace stilltest;
using cq::media::testing::ffmpeg;

// An 8-bit picture's pixel as R G B A.
std::array<int, 4> px(const Picture& p, int x, int y) {
    const uint8_t* q = p.pixels.data() + (std::size_t(y) * std::size_t(p.width) + std::size_t(x)) * 4;
    return {q[0], q[1], q[2], q[3]};
}
std::array<int, 4> px16(const Picture& p, int x, int y) {
    const uint16_t* q =
        reinterpret_cast<const uint16_t*>(p.pixels.data()) + (std::size_t(y) * std::size_t(p.width) + std::size_t(x)) * 4;
    return {q[0], q[1], q[2], q[3]};
}

bool near(const std::array<int, 4>& a, const std::array<int, 4>& b, int tolerance) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

class Stills : public ::testing::Test {
protected:
    ScratchDir dir;
    // A phone photo stored 4032 x 3024: blue, with a red block at its stored top left.
    std::string phoneJpeg() {
        const std::string plain = dir.file("plain.jpg");
        if (!ffmpeg("-f lavfi -i color=c=blue:s=4032x3024 -vf drawbox=x=0:y=0:w=1000:h=1000:color=red:t=fill "
                     "-frames:v 1 -q:v 3 " + plain))
            return {};
        return readWhole(plain);
    }
};

TEST_F(Stills, PortraitPhotoComesUpright) {
    const std::string jpeg = phoneJpeg();
    ASSERT_FALSE(jpeg.empty());
    const std::string path = dir.write("portrait.jpg", withJpegExif(jpeg, 6));
    quor::StillInfo info;
    std::string error;
    ASSERT_TRUE(describeStill(path, info, error)) << error;
    EXPECT_EQ(info.width, 3024);
    EXPECT_EQ(info.height, 4032);
    EXPECT_EQ(info.orientation, 6);
    EXPECT_EQ(info.typeName, "public.jpeg");
    EXPECT_EQ(info.bitsPerChannel, 8);

    Picture small, big;
    ASSERT_TRUE(readStill(path, 320, small, &big, 1000, nullptr, error)) << error;
    ASSERT_EQ(small.width, 240);
    ASSERT_EQ(small.height, 320);
    EXPECT_EQ(big.width, 750);
    EXPECT_EQ(big.height, 1000);
    EXPECT_FALSE(small.sixteenBit || small.tenBit);
    // Turned a quarter clockwise: the stored top left is now the top right.
    EXPECT_TRUE(near(px(small, 230, 10), {255, 0, 0, 255}, 40));
    EXPECT_TRUE(near(px(small, 10, 10), {0, 0, 255, 255}, 40));
    EXPECT_TRUE(near(px(small, 230, 300), {0, 0, 255, 255}, 40));

    // A longest side of 0 still gives a picture.
    Picture dot;
    ASSERT_TRUE(readStill(path, 0, dot, nullptr, 0, nullptr, error));
    EXPECT_EQ(std::max(dot.width, dot.height), 1);
}

// A 3 x 2 picture of distinct pixels, lossless, under every orientation.
TEST_F(Stills, EveryOrientationTurnsTheStoredRows) {
    auto value = [](int x, int y, int c) -> uint16_t { return c == 3 ? 255 : uint16_t(c == 0 ? 40 * x + 10 : c == 1 ? 100 * y + 10 : 7); };
    // Where each upright pixel comes from in the stored 3 x 2 picture.
    auto source = [](int o, int x, int y) -> std::pair<int, int> {
        const int w = 3, h = 2;
        switch (o) {
            case 2: return {w - 1 - x, y};
            case 3: return {w - 1 - x, h - 1 - y};
            case 4: return {x, h - 1 - y};
            case 5: return {y, x};
            case 6: return {y, h - 1 - x};
            case 7: return {w - 1 - y, h - 1 - x};
            case 8: return {w - 1 - y, x};
            default: return {x, y};
        }
    };
    for (unsigned o : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u}) {
        PngSpec spec{3, 2, 8, value, "", exifTiff(o)};
        const std::string path = dir.write("o" + std::to_string(o) + ".png", pngBytes(spec));
        const int expected = o == 0 ? 1 : o > 8 ? 8 : int(o);
        Picture p;
        quor::StillInfo info;
        std::string error;
        ASSERT_TRUE(readStill(path, 3, p, nullptr, 0, &info, error)) << error;
        EXPECT_EQ(info.orientation, expected) << o;
        const bool across = expected >= 5;
        ASSERT_EQ(p.width, across ? 2 : 3) << o;
        ASSERT_EQ(p.height, across ? 3 : 2) << o;
        EXPECT_EQ(info.width, p.width);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const auto [sx, sy] = source(expected, x, y);
                EXPECT_EQ(px(p, x, y), (std::array<int, 4>{40 * sx + 10, 100 * sy + 10, 7, 255}))
                    << "orientation " << o << " at " << x << "," << y;
            }
    }
    // The orientation as a LONG counts too; without EXIF it is 1.
    PngSpec longSpec{3, 2, 8, value, "", exifTiff(3, 4)};
    quor::StillInfo info;
    std::string error;
    ASSERT_TRUE(describeStill(dir.write("long.png", pngBytes(longSpec)), info, error));
    EXPECT_EQ(info.orientation, 3);
    PngSpec bare{3, 2, 8, value, "", ""};
    ASSERT_TRUE(describeStill(dir.write("bare.png", pngBytes(bare)), info, error));
    EXPECT_EQ(info.orientation, 1);
    EXPECT_EQ(info.typeName, "public.png");
}

TEST_F(Stills, DisplayP3RedBecomesLittleCmsSrgb) {
    const std::string p3 = displayP3();
    const uint8_t red[4] = {220, 40, 30, 255};
    // What LittleCMS makes of it.
    cmsHPROFILE from = cmsOpenProfileFromMem(p3.data(), cmsUInt32Number(p3.size()));
    cmsHPROFILE to = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_RGBA_8, to, TYPE_RGBA_8, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
    uint8_t srgb[4] = {0, 0, 0, 0};
    cmsDoTransform(t, red, srgb, 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(to);
    cmsCloseProfile(from);
    ASSERT_GT(srgb[0], red[0]);  // P3's red lies beyond sRGB's

    PngSpec spec{8, 8, 8, [&](int, int, int c) -> uint16_t { return red[c]; }, p3, ""};
    const std::string png = dir.write("p3.png", pngBytes(spec));
    // The same picture as a JPEG with the profile in APP2 (made from a copy
    // without one: ffmpeg would carry the PNG's over).
    PngSpec bare = spec;
    bare.profile.clear();
    const std::string plain = dir.file("p3plain.jpg");
    ASSERT_TRUE(ffmpeg("-i " + dir.write("bare.png", pngBytes(bare)) + " -frames:v 1 -q:v 1 " + plain));
    const std::string jpg = dir.write("p3.jpg", withJpegIcc(readWhole(plain), p3));
    for (const std::string& path : {png, jpg}) {
        Picture p;
        quor::StillInfo info;
        std::string error;
        ASSERT_TRUE(readStill(path, 8, p, nullptr, 0, &info, error)) << error;
        EXPECT_EQ(info.profileName, "Display P3") << path;
        EXPECT_TRUE(near(px(p, 4, 4), {srgb[0], srgb[1], srgb[2], 255}, path == png ? 0 : 6)) << path;
    }
    // A profile whose tags run past its end has no name and converts nothing.
    Picture kept;
    quor::StillInfo brokenInfo;
    std::string brokenError;
    auto be = [&](std::size_t at) {
        return uint32_t(uint8_t(p3[at])) << 24 | uint32_t(uint8_t(p3[at + 1])) << 16 |
               uint32_t(uint8_t(p3[at + 2])) << 8 | uint8_t(p3[at + 3]);
    };
    std::size_t descEnd = 0;
    for (uint32_t i = 0; i < be(128); ++i)
        if (p3.compare(132 + 12 * i, 4, "desc") == 0) descEnd = be(132 + 12 * i + 4) + be(132 + 12 * i + 8);
    ASSERT_GT(descEnd, 132u);
    const std::string broken = dir.write("broken.jpg", withJpegIcc(readWhole(plain), p3.substr(0, descEnd - 2)));
    ASSERT_TRUE(readStill(broken, 8, kept, nullptr, 0, &brokenInfo, brokenError)) << brokenError;
    EXPECT_EQ(brokenInfo.profileName, "");
    EXPECT_TRUE(near(px(kept, 4, 4), {red[0], red[1], red[2], 255}, 6));

    // encodeStill keeps the file's own colours.
    std::string bytes, type, error;
    int w = 0, h = 0;
    ASSERT_TRUE(encodeStill(png, bytes, type, w, h, error)) << error;
    Picture back;
    ASSERT_TRUE(readStill(dir.write("back.png", bytes), 8, back, nullptr, 0, nullptr, error));
    EXPECT_EQ(px(back, 4, 4), (std::array<int, 4>{red[0], red[1], red[2], 255}));
}

TEST_F(Stills, SixteenBitsOnlyWhenAllowed) {
    PngSpec spec{6, 4, 16, [](int x, int, int c) -> uint16_t { return c == 3 ? 0xFFFF : uint16_t(0x1234 + 0x1111 * c + x); }, "", ""};
    const std::string path = dir.write("deep.png", pngBytes(spec));
    quor::StillInfo info;
    Picture p;
    std::string error;
    ASSERT_TRUE(readStillDeep(path, 6, true, true, p, &info, error)) << error;
    EXPECT_EQ(info.bitsPerChannel, 16);
    EXPECT_TRUE(p.sixteenBit);
    ASSERT_EQ(p.pixels.size(), 6u * 4 * 8);
    EXPECT_EQ(px16(p, 2, 1), (std::array<int, 4>{0x1236, 0x2347, 0x3458, 0xFFFF}));

    // The same as a 16-bit TIFF.
    const std::string tiffPath = dir.file("deep.tif");
    ASSERT_TRUE(writeRgbTiff(tiffPath, 6, 4, 16, 1, "",
                             [](int x, int, int c) { return uint16_t(0x1234 + 0x1111 * c + x); }));
    ASSERT_TRUE(readStillDeep(tiffPath, 6, true, true, p, &info, error)) << error;
    EXPECT_EQ(info.bitsPerChannel, 16);
    EXPECT_TRUE(p.sixteenBit);
    EXPECT_EQ(px16(p, 2, 1), (std::array<int, 4>{0x1236, 0x2347, 0x3458, 0xFFFF}));
    ASSERT_TRUE(readStillDeep(tiffPath, 6, false, true, p, &info, error)) << error;
    EXPECT_FALSE(p.sixteenBit);
    EXPECT_EQ(px(p, 2, 1), (std::array<int, 4>{0x12, 0x23, 0x34, 0xFF}));

    for (auto [hdr, sixteen] : {std::pair{false, true}, std::pair{true, false}}) {
        ASSERT_TRUE(readStillDeep(path, 6, hdr, sixteen, p, nullptr, error));
        EXPECT_FALSE(p.sixteenBit);
        EXPECT_EQ(p.pixels.size(), 6u * 4 * 4);
        EXPECT_EQ(px(p, 2, 1), (std::array<int, 4>{0x12, 0x23, 0x34, 0xFF}));
    }
}

TEST_F(Stills, PqAndHlgStillsKeepTheirColours) {
    const uint8_t value[4] = {200, 60, 30, 255};
    for (const char* name : {"Rec. 2100 PQ", "ITU-R BT.2100 HLG"}) {
        PngSpec spec{4, 4, 8, [&](int, int, int c) -> uint16_t { return value[c]; }, displayP3(name), ""};
        const std::string path = dir.write("hdr.png", pngBytes(spec));
        quor::StillInfo info;
        Picture p;
        std::string error;
        ASSERT_TRUE(readStillDeep(path, 4, true, true, p, &info, error)) << error;
        EXPECT_EQ(info.profileName, name);
        EXPECT_EQ(isPqStill(info), std::strstr(name, "PQ") != nullptr);
        EXPECT_EQ(isHlgStill(info), std::strstr(name, "HLG") != nullptr);
        // HDR: 16-bit, the file's own values.
        EXPECT_TRUE(p.sixteenBit);
        EXPECT_EQ(px16(p, 1, 1), (std::array<int, 4>{200 * 257, 60 * 257, 30 * 257, 65535}));
        // Without HDR: an ordinary colour-managed 8-bit picture.
        ASSERT_TRUE(readStillDeep(path, 4, false, true, p, nullptr, error));
        EXPECT_FALSE(p.sixteenBit);
        EXPECT_NE(px(p, 1, 1), (std::array<int, 4>{200, 60, 30, 255}));
    }
}

TEST_F(Stills, EncodeStillTypes) {
    const std::string jpeg = phoneJpeg();
    ASSERT_FALSE(jpeg.empty());
    const std::string portrait = dir.write("portrait.jpg", withJpegExif(jpeg, 6));
    const std::string png = dir.file("small.png"), tiff = dir.file("small.tiff");
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=s=64x48 -frames:v 1 " + png));
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=s=64x48 -frames:v 1 " + tiff));
    struct Case {
        std::string path;
        const char* type;
        int w, h;
    } cases[] = {{portrait, "image/jpeg", 3024, 4032}, {png, "image/png", 64, 48}, {tiff, "image/png", 64, 48}};
    for (const Case& c : cases) {
        std::string bytes, type, error;
        int w = 0, h = 0;
        ASSERT_TRUE(encodeStill(c.path, bytes, type, w, h, error)) << c.path << ": " << error;
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        const bool isJpeg = std::string(c.type) == "image/jpeg";
        EXPECT_EQ(bytes.compare(0, 3, isJpeg ? "\xFF\xD8\xFF" : "\x89PN"), 0) << c.path;
        quor::StillInfo back;
        ASSERT_TRUE(describeStill(dir.write(isJpeg ? "out.jpg" : "out.png", bytes), back, error));
        EXPECT_EQ(back.width, c.w);
        EXPECT_EQ(back.height, c.h);
        if (isJpeg) {
            // Quality 0.92: the first luminance step of libjpeg's table at 92.
            jpeg_decompress_struct info;
            jpeg_error_mgr err;
            info.err = jpeg_std_error(&err);
            jpeg_create_decompress(&info);
            jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
            jpeg_read_header(&info, TRUE);
            ASSERT_NE(info.quant_tbl_ptrs[0], nullptr);
            EXPECT_EQ(info.quant_tbl_ptrs[0]->quantval[0], 3);
            jpeg_destroy_decompress(&info);
        }
    }
}

TEST_F(Stills, OtherTypesThroughFfmpeg) {
    struct Case {
        const char* name;
        const char* type;
    } cases[] = {{"a.bmp", "com.microsoft.bmp"}, {"a.gif", "com.compuserve.gif"}, {"a.webp", "org.webmproject.webp"}};
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(ffmpeg("-f lavfi -i color=c=0x20C040:s=40x30 -frames:v 1 " + std::string(
                               std::strstr(c.name, "webp") ? "-lossless 1 " : "") + path));
        Picture p;
        quor::StillInfo info;
        std::string error;
        ASSERT_TRUE(readStill(path, 20, p, nullptr, 0, &info, error)) << c.name << ": " << error;
        EXPECT_EQ(info.typeName, c.type);
        EXPECT_EQ(info.width, 40);
        EXPECT_EQ(info.height, 30);
        ASSERT_EQ(p.width, 20);
        ASSERT_EQ(p.height, 15);
        EXPECT_TRUE(near(px(p, 10, 7), {0x20, 0xC0, 0x40, 255}, 12)) << c.name;
    }
}

// A TIFF's own orientation tag and profile; libtiff's pixels come as stored.
TEST_F(Stills, TiffOrientationTagAndProfile) {
    const std::string path = dir.file("turned.tif");
    const std::string profile = rgbProfile("Plain RGB", {0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1});
    ASSERT_TRUE(writeRgbTiff(path, 3, 2, 8, ORIENTATION_RIGHTTOP /* EXIF 6 */, profile, [](int x, int y, int c) {
        return uint16_t(c == 0 ? 40 * x + 10 : c == 1 ? 100 * y + 10 : 7);
    }));

    Picture p;
    quor::StillInfo info;
    std::string error;
    ASSERT_TRUE(readStill(path, 3, p, nullptr, 0, &info, error)) << error;
    EXPECT_EQ(info.typeName, "public.tiff");
    EXPECT_EQ(info.orientation, 6);
    EXPECT_EQ(info.profileName, "Plain RGB");
    ASSERT_EQ(p.width, 2);
    ASSERT_EQ(p.height, 3);
    // Upright (x, y) shows stored (y, 1 - x).
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_TRUE(near(px(p, x, y), {40 * y + 10, 100 * (1 - x) + 10, 7, 255}, 3)) << x << "," << y;
}

// A CMYK JPEG (Adobe's inverted inks) without a profile comes out in RGB.
TEST_F(Stills, CmykJpeg) {
    const std::string path = dir.file("cmyk.jpg");
    ASSERT_TRUE(cq::media::testing::run("convert -size 16x16 xc:'rgb(200,40,30)' -colorspace CMYK -quality 95 " + path));
    Picture p;
    std::string error;
    ASSERT_TRUE(readStill(path, 16, p, nullptr, 0, nullptr, error)) << error;
    ASSERT_EQ(p.width, 16);
    EXPECT_TRUE(near(px(p, 8, 8), {200, 40, 30, 255}, 8));
}

// A HEIF written with libheif's own encoder; libheif turns it upright itself.
TEST_F(Stills, HeifThroughLibheif) {
    heif_context* ctx = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder).code != heif_error_Ok) {
        heif_context_free(ctx);
        GTEST_SKIP() << "libheif has no HEVC encoder here";
    }
    heif_image* image = nullptr;
    heif_image_create(64, 48, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, 64, 48, 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* q = plane + y * stride + x * 3;
            q[0] = 200, q[1] = 40, q[2] = 60;
        }
    heif_encoder_set_lossy_quality(encoder, 95);
    // x265 keeps a block for the life of the process.
    if (__lsan_disable) __lsan_disable();
    const heif_error encoded = heif_context_encode_image(ctx, image, encoder, nullptr, nullptr);
    heif_encoder_release(encoder);
    if (__lsan_enable) __lsan_enable();
    const std::string path = dir.file("photo.heic");
    const heif_error written = heif_context_write_to_file(ctx, path.c_str());
    heif_image_release(image);
    heif_context_free(ctx);
    ASSERT_EQ(encoded.code, heif_error_Ok);
    ASSERT_EQ(written.code, heif_error_Ok);

    Picture p;
    quor::StillInfo info;
    std::string error;
    ASSERT_TRUE(readStill(path, 64, p, nullptr, 0, &info, error)) << error;
    EXPECT_EQ(info.typeName, "public.heic");
    EXPECT_EQ(info.orientation, 1);
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 48);
    EXPECT_TRUE(near(px(p, 30, 20), {200, 40, 60, 255}, 12));
}

TEST_F(Stills, DamagedFilesGiveTheReadersErrorAndNoPicture) {
    const std::string jpeg = phoneJpeg();
    ASSERT_FALSE(jpeg.empty());
    PngSpec spec{64, 64, 8, [](int x, int y, int c) -> uint16_t { return uint16_t((x * 7 + y * 13 + c * 50) & 0xFF); }, "", ""};
    const std::string png = pngBytes(spec);
    std::string flipped = png;
    flipped[flipped.size() - 40] ^= 0x5A;  // inside IDAT: its CRC no longer holds
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;  // the start of the error text
    } cases[] = {
        {"cut.jpg", jpeg.substr(0, jpeg.size() / 2), "the image reader could not decode the image (Premature end of JPEG file)"},
        {"cut.png", png.substr(0, png.size() - 200), "the image reader could not decode the image ("},
        {"crc.png", flipped, "the image reader could not decode the image ("},
        {"text.png", "not a picture at all, just words",
         "not an image the image reader can read (not a picture this reader knows)"},
        // A playlist never leads FFmpeg to other files or the network.
        {"list.gif", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nhttp://127.0.0.1:9/a.gif\n",
         "not an image the image reader can read (not a picture this reader knows)"},
        {"empty.jpg", "", "not an image the image reader can read ("},
        {"head.jpg", jpeg.substr(0, 40), "not an image the image reader can read ("},
        {"garbage.heic", std::string(64, 'x'), "not an image the image reader can read (libheif: "},
    };
    for (const Case& c : cases) {
        const std::string path = dir.write(c.name, c.bytes);
        Picture p;
        p.width = 5;
        p.pixels.assign(20, 1);
        std::string error;
        EXPECT_FALSE(readStill(path, 320, p, nullptr, 0, nullptr, error)) << c.name;
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.name << ": " << error;
        EXPECT_EQ(p.width, 0) << c.name;
        EXPECT_TRUE(p.pixels.empty()) << c.name;
        std::string bytes = "old", type, encodeError;
        int w = 0, h = 0;
        EXPECT_FALSE(encodeStill(path, bytes, type, w, h, encodeError)) << c.name;
        EXPECT_TRUE(bytes.empty()) << c.name;
    }
    std::string error;
    quor::StillInfo info;
    EXPECT_FALSE(describeStill(dir.file("missing.png"), info, error));
    EXPECT_EQ(error, "not an image the image reader can read (No such file or directory)");
}

// 65535 x 65535 in a PNG header: described, but refused before a decode of
// that size allocates.
TEST_F(Stills, HugeHeadersAreRefusedBeforeDecoding) {
    std::string ihdr = be32(65535) + be32(65535) + std::string{8, 6, 0, 0, 0};
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) +
                            pngChunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + pngChunk("IEND", "");
    const std::string path = dir.write("huge.png", png);
    quor::StillInfo info;
    std::string error;
    ASSERT_TRUE(describeStill(path, info, error)) << error;
    EXPECT_EQ(info.width, 65535);
    Picture p;
    EXPECT_FALSE(readStill(path, 320, p, nullptr, 0, nullptr, error));
    EXPECT_EQ(error, "the image reader could not decode the image (its 65535 x 65535 pixels are too many)");
    EXPECT_TRUE(p.pixels.empty());
}

// A JPEG too big to decode whole still gives a preview, by DCT scaling; a
// whole-size picture asked with it fails the call.
TEST_F(Stills, BigJpegPreviewsButNeverWhole) {
    const std::string path = dir.file("big.jpg");
    ASSERT_TRUE(writeGreyJpeg(path, 17000, 16000, 30, [](int x, int) { return uint8_t(x < 8500 ? 40 : 200); }));
    Picture small, whole;
    std::string error;
    ASSERT_TRUE(readStill(path, 320, small, nullptr, 0, nullptr, error)) << error;
    ASSERT_EQ(small.width, 320);
    ASSERT_EQ(small.height, 301);
    EXPECT_TRUE(near(px(small, 40, 150), {40, 40, 40, 255}, 3));
    EXPECT_TRUE(near(px(small, 280, 150), {200, 200, 200, 255}, 3));
    EXPECT_FALSE(readStill(path, 17000, whole, &small, 320, nullptr, error));
    EXPECT_EQ(error, "the image reader could not decode the image (its 17000 x 16000 pixels are too many)");
    EXPECT_TRUE(whole.pixels.empty());
}

}  // namespace
