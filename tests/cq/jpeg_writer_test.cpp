#include "cq/image/jpeg_writer.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <jpeglib.h>
#include <png.h>

namespace {

std::uint32_t rgba(unsigned r, unsigned g, unsigned b, unsigned a) { return r | g << 8 | b << 16 | a << 24; }

// Decoded RGB bytes of a PNG file.
std::vector<unsigned char> decodePng(const std::string& bytes, int& w, int& h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> out(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
    w = int(image.width);
    h = int(image.height);
    return out;
}

std::vector<unsigned char> decodeJpeg(const std::string& bytes, int& w, int& h) {
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    w = int(info.output_width);
    h = int(info.output_height);
    std::vector<unsigned char> out(std::size_t(w) * h * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.data() + info.output_scanline * std::size_t(w) * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

} // namespace

TEST(JpegWriter, PngKeepsColoursAndDropsAlpha) {
    // Width 3 and two rows: the rows keep their order and pixels, and colours
    // with alpha 0 come out unchanged (nothing is blended over a background).
    std::vector<std::uint32_t> px = {rgba(255, 0, 0, 255),  rgba(0, 255, 0, 0),  rgba(0, 0, 255, 128),
                                     rgba(10, 20, 30, 0),   rgba(40, 50, 60, 1), rgba(70, 80, 90, 255)};
    std::string bytes, error;
    ASSERT_TRUE(cq::writeJpeg(px, 3, 2, false, 0.88, bytes, error)) << error;
    EXPECT_EQ(bytes.compare(1, 3, "PNG"), 0);
    int w = 0, h = 0;
    auto rgb = decodePng(bytes, w, h);
    ASSERT_EQ(w, 3);
    ASSERT_EQ(h, 2);
    EXPECT_EQ(rgb, (std::vector<unsigned char>{255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
}

TEST(JpegWriter, JpegIsNearlyExactAtFullQuality) {
    std::vector<std::uint32_t> px(16 * 8, rgba(255, 0, 0, 0));
    std::string bytes, error;
    ASSERT_TRUE(cq::writeJpeg(px, 16, 8, true, 1.0, bytes, error)) << error;
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8);
    int w = 0, h = 0;
    auto rgb = decodeJpeg(bytes, w, h);
    ASSERT_EQ(w, 16);
    ASSERT_EQ(h, 8);
    EXPECT_GE(rgb[0], 250);
    EXPECT_LE(rgb[1], 5);
    EXPECT_LE(rgb[2], 5);
}

TEST(JpegWriter, QualityIsClamped) {
    std::vector<std::uint32_t> px(64 * 64);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = rgba(i * 7 % 256, i * 13 % 256, i % 256, 255);
    auto encode = [&](double q) {
        std::string bytes, error;
        EXPECT_TRUE(cq::writeJpeg(px, 64, 64, true, q, bytes, error)) << error;
        return bytes;
    };
    EXPECT_EQ(encode(1.5), encode(1.0));
    EXPECT_EQ(encode(-0.2), encode(0.0));
    EXPECT_LT(encode(0.0).size(), encode(1.0).size());
}

TEST(JpegWriter, RefusesMissingPictures) {
    struct Case { std::size_t count; int w, h; };
    const Case cases[] = {{5, 3, 2}, {0, 0, 0}, {4, -1, 4}, {4, 4, 0}};
    for (const Case& c : cases) {
        std::string bytes = "old", error;
        std::vector<std::uint32_t> px(c.count);
        EXPECT_FALSE(cq::writeJpeg(px, c.w, c.h, true, 0.85, bytes, error));
        EXPECT_EQ(error, "no picture to encode");
        EXPECT_TRUE(bytes.empty());
    }
}
