#include "cq/image/jpeg_writer.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace cq {
namespace {

// 24-bit rows from the RGBA pixels.
std::vector<unsigned char> rgbRows(const std::vector<std::uint32_t>& pixels, int width, int height) {
    std::vector<unsigned char> rgb(std::size_t(width) * std::size_t(height) * 3);
    const unsigned char* src = reinterpret_cast<const unsigned char*>(pixels.data());
    for (std::size_t i = 0, n = std::size_t(width) * std::size_t(height); i < n; ++i) {
        rgb[i * 3 + 0] = src[i * 4 + 0];
        rgb[i * 3 + 1] = src[i * 4 + 1];
        rgb[i * 3 + 2] = src[i * 4 + 2];
    }
    return rgb;
}

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void jpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void jpegSilent(j_common_ptr, int) {}

bool encodeJpeg(const std::vector<unsigned char>& rgb, int width, int height, double quality, std::string& bytes) {
    jpeg_compress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegSilent;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        std::free(out);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    if (quality < 0) quality = 0;
    if (quality > 1) quality = 1;
    jpeg_set_quality(&info, int(quality * 100 + 0.5), TRUE);
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = std::size_t(width) * 3;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(rgb.data() + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    if (out && size > 0) bytes.assign(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return !bytes.empty();
}

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
void pngFlush(png_structp) {}
void pngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngSilent(png_structp, png_const_charp) {}

bool encodePng(const std::vector<unsigned char>& rgb, int width, int height, std::string& bytes) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngSilent);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        bytes.clear();
        return false;
    }
    png_set_write_fn(png, &bytes, pngWrite, pngFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::size_t stride = std::size_t(width) * 3;
    for (int y = 0; y < height; ++y) png_write_row(png, rgb.data() + std::size_t(y) * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return !bytes.empty();
}

} // namespace

bool writeJpeg(const std::vector<std::uint32_t>& pixels, int width, int height, bool jpeg, double quality,
               std::string& bytes, std::string& error) {
    bytes.clear();
    error.clear();
    // JPEG's own limit is 65500 on either side; PNG's far larger.
    const int limit = jpeg ? 65500 : 1 << 20;
    if (width < 1 || height < 1 || width > limit || height > limit ||
        pixels.size() < std::size_t(width) * std::size_t(height)) {
        error = "no picture to encode";
        return false;
    }
    std::vector<unsigned char> rgb = rgbRows(pixels, width, height);
    bool ok = jpeg ? encodeJpeg(rgb, width, height, quality, bytes) : encodePng(rgb, width, height, bytes);
    if (!ok) {
        bytes.clear();
        error = jpeg ? "libjpeg could not encode the picture" : "libpng could not encode the picture";
    }
    return ok;
}

} // namespace cq
