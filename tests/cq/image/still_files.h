#pragma once
// Stills made at test time: pictures written with libpng and libjpeg or the
// ffmpeg command line, with EXIF blocks and ICC profiles put in by hand.

#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/dravkit/scratch.h"

namespace stilltest {

inline std::string be16(unsigned v) { return {char(v >> 8), char(v)}; }
inline std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// A little-endian TIFF block with one orientation entry of the given type
// (3 SHORT, 4 LONG), without the "Exif\0\0" lead.
inline std::string exifTiff(unsigned orientation, int type = 3) {
    std::string t = std::string("II*\0\x08\0\0\0", 8);
    t += std::string("\x01\0", 2);                                      // one entry
    t += std::string("\x12\x01", 2) + char(type) + '\0' + std::string("\x01\0\0\0", 4);
    // SHORT and LONG alike: little-endian in the entry's four value bytes.
    t += std::string{char(orientation & 0xFF), char(orientation >> 8), 0, 0};
    t += std::string(4, '\0');  // no next directory
    return t;
}

// The JPEG with an APP segment put right after its SOI marker.
inline std::string withJpegSegment(const std::string& jpeg, int app, const std::string& payload) {
    return jpeg.substr(0, 2) + char(0xFF) + char(0xE0 + app) + be16(unsigned(payload.size() + 2)) + payload +
           jpeg.substr(2);
}
inline std::string withJpegExif(const std::string& jpeg, unsigned orientation) {
    return withJpegSegment(jpeg, 1, std::string("Exif\0\0", 6) + exifTiff(orientation));
}
inline std::string withJpegIcc(const std::string& jpeg, const std::string& profile) {
    return withJpegSegment(jpeg, 2, std::string("ICC_PROFILE\0", 12) + char(1) + char(1) + profile);
}

struct PngSpec {
    int width = 0, height = 0;
    int bits = 8;                                       // 8 or 16
    std::function<uint16_t(int x, int y, int c)> value;  // R G B A at each pixel
    std::string profile;                                // iCCP when not empty
    std::string exif;                                   // eXIf when not empty
};

inline std::string pngBytes(const PngSpec& s) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.bits, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!s.profile.empty())
        png_set_iCCP(png, info, "icc", 0, reinterpret_cast<png_const_bytep>(s.profile.data()),
                     png_uint_32(s.profile.size()));
    if (!s.exif.empty())
        png_set_eXIf_1(png, info, png_uint_32(s.exif.size()),
                       reinterpret_cast<png_bytep>(const_cast<char*>(s.exif.data())));
    png_write_info(png, info);
    const int bytes = s.bits / 8;
    std::vector<uint8_t> row(std::size_t(s.width) * 4 * bytes);
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < 4; ++c) {
                const uint16_t v = s.value(x, y, c);
                if (bytes == 2) {
                    row[(x * 4 + c) * 2] = uint8_t(v >> 8);
                    row[(x * 4 + c) * 2 + 1] = uint8_t(v);
                } else {
                    row[x * 4 + c] = uint8_t(v);
                }
            }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A grey JPEG of any size written row by row (never held whole).
inline bool writeGreyJpeg(const std::string& path, int width, int height, int quality,
                          const std::function<uint8_t(int x, int y)>& value) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, f);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(std::size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) row[std::size_t(x) * 3] = row[std::size_t(x) * 3 + 1] = row[std::size_t(x) * 3 + 2] = value(x, y);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(f);
    return true;
}

// An RGB TIFF of 8 or 16 bits, pixels together, with an orientation tag and
// a profile when given.
inline bool writeRgbTiff(const std::string& path, int width, int height, int bits, int orientation,
                         const std::string& profile, const std::function<uint16_t(int x, int y, int c)>& value) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, orientation);
    if (!profile.empty()) TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(profile.size()), profile.data());
    std::vector<uint8_t> row(std::size_t(width) * 3 * std::size_t(bits / 8));
    bool ok = true;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const std::size_t i = std::size_t(x) * 3 + std::size_t(c);
                if (bits == 16)
                    reinterpret_cast<uint16_t*>(row.data())[i] = value(x, y, c);
                else
                    row[i] = uint8_t(value(x, y, c));
            }
        ok = ok && TIFFWriteScanline(t, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(t);
    return ok;
}

// An RGB profile with the sRGB curve, D65 white and the given primaries.
inline std::string rgbProfile(const char* name, cmsCIExyY red, cmsCIExyY green, cmsCIExyY blue) {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {red, green, blue};
    const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", name);
    cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    cmsFreeToneCurve(curve);
    return bytes;
}

inline std::string displayP3(const char* name = "Display P3") {
    return rgbProfile(name, {0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1});
}

// CRC-32 of PNG chunks.
inline uint32_t crc32(const std::string& bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return c ^ 0xFFFFFFFFu;
}
inline std::string pngChunk(const std::string& type, const std::string& data) {
    return be32(uint32_t(data.size())) + type + data + be32(crc32(type + data));
}

}  // namespace stilltest
