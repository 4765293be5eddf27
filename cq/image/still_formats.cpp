#include "cq/image/still_formats.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <lcms2.h>
#include <libexif/exif-data.h>
#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>

#include "cq/media/image_frames.h"

namespace cq::image {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openFile(const std::string& path, std::string& error) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) error = std::strerror(errno);
    return f;
}

std::string tooMany(uint64_t w, uint64_t h) {
    return "its " + std::to_string(w) + " x " + std::to_string(h) + " pixels are too many";
}

bool fits(uint64_t w, uint64_t h) { return w >= 1 && h >= 1 && w * h <= kMaxStillPixels; }

// ---- kinds by their first bytes ------------------------------------------

StillKind sniff(const unsigned char* b, std::size_t n) {
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return StillKind::Jpeg;
    if (n >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) return StillKind::Png;
    if (n >= 4 && (std::memcmp(b, "II*\0", 4) == 0 || std::memcmp(b, "MM\0*", 4) == 0 ||
                   std::memcmp(b, "II+\0", 4) == 0 || std::memcmp(b, "MM\0+", 4) == 0))
        return StillKind::Tiff;
    if (n >= 12 && std::memcmp(b + 4, "ftyp", 4) == 0) {
        static const char* brands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1", "avif"};
        for (const char* brand : brands)
            if (std::memcmp(b + 8, brand, 4) == 0) return StillKind::Heif;
    }
    if (n >= 2 && b[0] == 'B' && b[1] == 'M') return StillKind::Bmp;
    if (n >= 4 && std::memcmp(b, "GIF8", 4) == 0) return StillKind::Gif;
    if (n >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WEBP", 4) == 0) return StillKind::WebP;
    if (n >= 6 && std::memcmp(b, "\0\0\1\0", 4) == 0 && (b[4] | b[5]) != 0) return StillKind::Icon;
    return StillKind::Other;
}

// The FFmpeg codec word of the kinds FFmpeg reads; empty for the others.
std::string ffmpegCodec(StillKind kind) {
    switch (kind) {
        case StillKind::Bmp: return "bmp";
        case StillKind::Gif: return "gif";
        case StillKind::WebP: return "webp";
        case StillKind::Icon: return "ico";
        default: return {};
    }
}

// Runs `body` with `jump` set to come back here when a C library fails: the
// jump passes only frames that hold nothing to destroy (the bodies keep
// their objects in their callers).
template <class Body>
[[gnu::noinline]] bool runBody(Body& body) {
    return body();
}
template <class Body>
bool guarded(std::jmp_buf& jump, Body&& body) {
    if (setjmp(jump)) return false;
    return runBody(body);
}

// ---- JPEG -------------------------------------------------------------------

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    std::string text;      // the first error or damage libjpeg reported
    bool damaged = false;  // a warning that means the picture is not whole
};

void jpegText(j_common_ptr info, std::string& out) {
    char buffer[JMSG_LENGTH_MAX];
    info->err->format_message(info, buffer);
    out = buffer;
}

void jpegFail(j_common_ptr info) {
    auto* e = reinterpret_cast<JpegError*>(info->err);
    if (e->text.empty()) jpegText(info, e->text);
    std::longjmp(e->jump, 1);
}

// libjpeg decodes a cut-short or damaged file with only a warning, filling
// the rest grey: such files count as unreadable.
void jpegWarn(j_common_ptr info, int level) {
    if (level >= 0) return;
    auto* e = reinterpret_cast<JpegError*>(info->err);
    switch (info->err->msg_code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_BOGUS_PROGRESSION:
            if (!e->damaged) jpegText(info, e->text);
            e->damaged = true;
            break;
        default: break;
    }
}

// Runs `body` on a decompressor reading the file with the markers the
// reader needs kept; false with libjpeg's text when it fails.
template <class Body>
bool withJpeg(const std::string& path, std::string& error, Body&& body) {
    File f = openFile(path, error);
    if (!f) return false;
    jpeg_decompress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegWarn;
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f.get());
    const bool ok = guarded(err.jump, [&] { return body(info, err); });
    jpeg_destroy_decompress(&info);
    if (!ok && error.empty()) error = err.text;
    return ok;
}

bool jpegHeader(const std::string& path, StillHeader& h, std::string& error) {
    return withJpeg(path, error, [&](jpeg_decompress_struct& info, JpegError&) {
        jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
        jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
        jpeg_read_header(&info, TRUE);
        h.width = info.image_width;
        h.height = info.image_height;
        h.bitsPerChannel = std::max(8, info.data_precision);
        h.channels = info.num_components;
        for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
            if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
                h.orientation = exifOrientation(m->data, m->data_length);
                break;
            }
        }
        JOCTET* icc = nullptr;
        unsigned int iccLength = 0;
        if (jpeg_read_icc_profile(&info, &icc, &iccLength) && icc) {
            h.profile.assign(reinterpret_cast<const char*>(icc), iccLength);
            std::free(icc);
        }
        return true;
    });
}

bool jpegRaster(const std::string& path, const StillHeader& h, int wantW, int wantH, Raster& r, bool& colourDone,
                std::string& error) {
    return withJpeg(path, error, [&](jpeg_decompress_struct& info, JpegError& err) {
        jpeg_read_header(&info, TRUE);
        // The smallest DCT scale that still gives at least the size asked
        // for: a preview never holds the whole picture.
        unsigned num = 8;
        if (wantW > 0 && wantH > 0) {
            for (unsigned n = 1; n < 8; ++n) {
                const uint64_t w = (uint64_t(info.image_width) * n + 7) / 8, hh = (uint64_t(info.image_height) * n + 7) / 8;
                if (w >= uint64_t(wantW) && hh >= uint64_t(wantH)) {
                    num = n;
                    break;
                }
            }
        }
        info.scale_num = num;
        info.scale_denom = 8;
        const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
        info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
        jpeg_calc_output_dimensions(&info);
        if (!fits(info.output_width, info.output_height)) {
            error = tooMany(info.image_width, info.image_height);
            return false;
        }
        jpeg_start_decompress(&info);
        r.width = int(info.output_width);
        r.height = int(info.output_height);
        r.deep = false;
        r.bytes.assign(r.rowBytes() * std::size_t(r.height), 0);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = r.bytes.data() + std::size_t(info.output_scanline) * r.rowBytes();
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        if (err.damaged) {
            error = err.text;
            return false;
        }
        if (cmyk) {
            // Adobe's CMYK JPEGs store inverted inks.
            colourDone = true;
            cmsHPROFILE from = h.profile.empty()
                                   ? nullptr
                                   : cmsOpenProfileFromMem(h.profile.data(), cmsUInt32Number(h.profile.size()));
            cmsHPROFILE to = from ? cmsCreate_sRGBProfile() : nullptr;
            cmsHTRANSFORM t = from && to && cmsGetColorSpace(from) == cmsSigCmykData
                                  ? cmsCreateTransform(from, TYPE_CMYK_8_REV, to, TYPE_RGBA_8, INTENT_PERCEPTUAL, 0)
                                  : nullptr;
            std::vector<uint8_t> inks(r.rowBytes());
            for (int y = 0; y < r.height; ++y) {
                uint8_t* row = r.bytes.data() + std::size_t(y) * r.rowBytes();
                if (t) {
                    std::memcpy(inks.data(), row, inks.size());
                    cmsDoTransform(t, inks.data(), row, cmsUInt32Number(r.width));
                    for (int x = 0; x < r.width; ++x) row[x * 4 + 3] = 255;
                } else {
                    for (int x = 0; x < r.width; ++x) {
                        uint8_t* p = row + x * 4;
                        const unsigned k = p[3];
                        p[0] = uint8_t(p[0] * k / 255), p[1] = uint8_t(p[1] * k / 255), p[2] = uint8_t(p[2] * k / 255);
                        p[3] = 255;
                    }
                }
            }
            if (t) cmsDeleteTransform(t);
            if (to) cmsCloseProfile(to);
            if (from) cmsCloseProfile(from);
        }
        return true;
    });
}

// ---- PNG --------------------------------------------------------------------

struct PngState {
    std::string text;
};

void pngFail(png_structp png, png_const_charp message) {
    auto* s = static_cast<PngState*>(png_get_error_ptr(png));
    if (s && s->text.empty()) s->text = message ? message : "libpng error";
    png_longjmp(png, 1);
}
void pngWarn(png_structp, png_const_charp) {}

template <class Body>
bool withPng(const std::string& path, std::string& error, Body&& body) {
    File f = openFile(path, error);
    if (!f) return false;
    PngState state;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, pngFail, pngWarn);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "libpng could not start";
        return false;
    }
    const bool ok = guarded(png_jmpbuf(png), [&] {
        png_init_io(png, f.get());
        png_read_info(png, info);
        return body(png, info);
    });
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok && error.empty()) error = state.text.empty() ? "libpng could not read it" : state.text;
    return ok;
}

bool pngHeader(const std::string& path, StillHeader& h, std::string& error) {
    return withPng(path, error, [&](png_structp png, png_infop info) {
        h.width = png_get_image_width(png, info);
        h.height = png_get_image_height(png, info);
        h.bitsPerChannel = std::max(8, int(png_get_bit_depth(png, info)));
        h.channels = png_get_channels(png, info);
        h.alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0;
        png_charp name = nullptr;
        int compression = 0;
        png_bytep data = nullptr;
        png_uint_32 length = 0;
        if (png_get_iCCP(png, info, &name, &compression, &data, &length) && data)
            h.profile.assign(reinterpret_cast<const char*>(data), length);
        png_bytep exif = nullptr;
        png_uint_32 exifLength = 0;
        if (png_get_eXIf_1(png, info, &exifLength, &exif) && exif) h.orientation = exifOrientation(exif, exifLength);
        return true;
    });
}

bool pngRaster(const std::string& path, bool deep, Raster& r, std::string& error) {
    std::vector<png_bytep> rows;
    return withPng(path, error, [&](png_structp png, png_infop info) {
        const png_uint_32 w = png_get_image_width(png, info), hgt = png_get_image_height(png, info);
        if (!fits(w, hgt)) {
            error = tooMany(w, hgt);
            return false;
        }
        const int depth = png_get_bit_depth(png, info);
        const int type = png_get_color_type(png, info);
        r.deep = deep && depth == 16;
        png_set_expand(png);
        if (!r.deep) png_set_strip_16(png);
        if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
        png_set_filler(png, r.deep ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
        if (r.deep) png_set_swap(png);  // samples in this machine's order
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        r.width = int(w);
        r.height = int(hgt);
        if (png_get_rowbytes(png, info) != r.rowBytes()) {
            error = "libpng gave rows of an unexpected size";
            return false;
        }
        r.bytes.assign(r.rowBytes() * std::size_t(r.height), 0);
        rows.resize(std::size_t(r.height));
        for (int y = 0; y < r.height; ++y) rows[std::size_t(y)] = r.bytes.data() + std::size_t(y) * r.rowBytes();
        png_read_image(png, rows.data());
        return true;
    });
}

// ---- TIFF -------------------------------------------------------------------

int tiffMessage(TIFF*, void* data, const char*, const char* format, va_list args) {
    auto* text = static_cast<std::string*>(data);
    if (text->empty()) {
        char buffer[512];
        std::vsnprintf(buffer, sizeof buffer, format, args);
        *text = buffer;
    }
    return 1;
}
int tiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* t) const {
        if (t) TIFFClose(t);
    }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

Tiff openTiff(const std::string& path, std::string& text, std::string& error) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffMessage, &text);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffQuiet, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(kMaxStillPixels * 4));
    Tiff t(TIFFOpenExt(path.c_str(), "r", options));
    TIFFOpenOptionsFree(options);
    if (!t) error = text.empty() ? "libtiff could not open it" : text;
    return t;
}

bool tiffHeader(const std::string& path, StillHeader& h, std::string& error) {
    std::string text;
    Tiff t = openTiff(path, text, error);
    if (!t) return false;
    uint32_t w = 0, hgt = 0;
    uint16_t bits = 8, orientation = 1;
    TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &hgt);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_ORIENTATION, &orientation);
    uint16_t samples = 1, extraCount = 0;
    uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    h.channels = samples;
    h.alpha = extraCount > 0;
    h.width = w;
    h.height = hgt;
    h.bitsPerChannel = std::max(8, int(bits));
    h.orientation = std::clamp(int(orientation), 1, 8);
    uint32_t length = 0;
    void* icc = nullptr;
    if (TIFFGetField(t.get(), TIFFTAG_ICCPROFILE, &length, &icc) && icc)
        h.profile.assign(static_cast<const char*>(icc), length);
    return true;
}

// 16-bit RGB or RGBA in strips, pixels together: read row by row as stored.
// False without an error for every other layout, which goes through
// libtiff's 8-bit reader.
bool tiffDeepRaster(TIFF* t, const std::string& text, Raster& r, std::string& error) {
    uint16_t bits = 0, samples = 0, photometric = 0, planar = PLANARCONFIG_CONTIG, extraCount = 0;
    uint16_t* extra = nullptr;
    uint32_t w = 0, h = 0;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_RGB || bits != 16 ||
        (samples != 3 && samples != 4) || planar != PLANARCONFIG_CONTIG || TIFFIsTiled(t) || !fits(w, h))
        return false;
    if (TIFFScanlineSize64(t) != uint64_t(w) * samples * 2) return false;
    r.width = int(w);
    r.height = int(h);
    r.deep = true;
    r.premultiplied = samples == 4 && extraCount >= 1 && extra && extra[0] == EXTRASAMPLE_ASSOCALPHA;
    r.bytes.assign(r.rowBytes() * std::size_t(h), 0);
    std::vector<uint16_t> row(std::size_t(w) * samples);
    for (uint32_t y = 0; y < h; ++y) {
        if (TIFFReadScanline(t, row.data(), y, 0) < 0) {
            error = text.empty() ? "libtiff could not decode it" : text;
            return true;
        }
        uint16_t* out = reinterpret_cast<uint16_t*>(r.bytes.data() + std::size_t(y) * r.rowBytes());
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) out[x * 4 + c] = c < samples ? row[x * samples + c] : 0xFFFF;
    }
    return true;
}

bool tiffRaster(const std::string& path, bool deep, Raster& r, std::string& error) {
    std::string text;
    Tiff t = openTiff(path, text, error);
    if (!t) return false;
    if (deep && tiffDeepRaster(t.get(), text, r, error)) return error.empty();
    r = Raster();
    char message[1024] = "";
    TIFFRGBAImage image;
    if (!TIFFRGBAImageOK(t.get(), message) || !TIFFRGBAImageBegin(&image, t.get(), 0, message)) {
        error = message[0] ? message : "libtiff cannot read its pixels";
        return false;
    }
    if (!fits(image.width, image.height)) {
        error = tooMany(image.width, image.height);
        TIFFRGBAImageEnd(&image);
        return false;
    }
    // Rows as stored: the reader turns every format upright the same way.
    image.req_orientation = image.orientation;
    r.width = int(image.width);
    r.height = int(image.height);
    r.deep = false;
    r.bytes.assign(r.rowBytes() * std::size_t(r.height), 0);
    const int ok = TIFFRGBAImageGet(&image, reinterpret_cast<uint32_t*>(r.bytes.data()), image.width, image.height);
    TIFFRGBAImageEnd(&image);
    if (!ok || !text.empty()) {
        error = text.empty() ? "libtiff could not decode it" : text;
        return false;
    }
    // libtiff packs each pixel as A B G R from the top bit: R G B A bytes on
    // this little-endian machine, with its colours premultiplied.
    r.premultiplied = true;
    return true;
}

// ---- HEIF -------------------------------------------------------------------

struct Heif {
    heif_context* context = nullptr;
    heif_image_handle* handle = nullptr;
    ~Heif() {
        if (handle) heif_image_handle_release(handle);
        if (context) heif_context_free(context);
    }
};

bool openHeif(const std::string& path, Heif& h, std::string& error) {
    h.context = heif_context_alloc();
    if (!h.context) {
        error = "out of memory";
        return false;
    }
    heif_error e = heif_context_read_from_file(h.context, path.c_str(), nullptr);
    if (e.code == heif_error_Ok) e = heif_context_get_primary_image_handle(h.context, &h.handle);
    if (e.code != heif_error_Ok) {
        error = e.message && *e.message ? e.message : "cannot read it";
        return false;
    }
    return true;
}

bool heifHeader(const std::string& path, StillHeader& h, std::string& error) {
    Heif heif;
    if (!openHeif(path, heif, error)) return false;
    // libheif turns the picture itself: sizes as shown, orientation 1.
    h.width = uint32_t(std::max(0, heif_image_handle_get_width(heif.handle)));
    h.height = uint32_t(std::max(0, heif_image_handle_get_height(heif.handle)));
    h.orientation = 1;
    h.bitsPerChannel = std::max(8, heif_image_handle_get_luma_bits_per_pixel(heif.handle));
    h.alpha = heif_image_handle_has_alpha_channel(heif.handle) != 0;
    h.channels = h.alpha ? 4 : 3;
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(heif.handle);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        const std::size_t size = heif_image_handle_get_raw_color_profile_size(heif.handle);
        std::string bytes(size, '\0');
        if (size && heif_image_handle_get_raw_color_profile(heif.handle, bytes.data()).code == heif_error_Ok)
            h.profile = std::move(bytes);
    }
    return true;
}

bool heifRaster(const std::string& path, bool deep, Raster& r, std::string& error) {
    Heif heif;
    if (!openHeif(path, heif, error)) return false;
    const int w = heif_image_handle_get_width(heif.handle), hgt = heif_image_handle_get_height(heif.handle);
    if (w < 1 || hgt < 1 || !fits(uint64_t(w), uint64_t(hgt))) {
        error = tooMany(uint64_t(std::max(w, 0)), uint64_t(std::max(hgt, 0)));
        return false;
    }
    const int bits = heif_image_handle_get_luma_bits_per_pixel(heif.handle);
    r.deep = deep && bits > 8;
    heif_image* image = nullptr;
    heif_error e = heif_decode_image(heif.handle, &image, heif_colorspace_RGB,
                                     r.deep ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RGBA,
                                     nullptr);
    if (e.code != heif_error_Ok) {
        error = e.message && *e.message ? e.message : "cannot decode it";
        return false;
    }
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const int iw = heif_image_get_width(image, heif_channel_interleaved);
    const int ih = heif_image_get_height(image, heif_channel_interleaved);
    if (!plane || iw != w || ih != hgt) {
        heif_image_release(image);
        error = "libheif gave no pixels";
        return false;
    }
    r.width = w;
    r.height = hgt;
    r.bytes.assign(r.rowBytes() * std::size_t(r.height), 0);
    const int range = r.deep ? heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved) : 8;
    for (int y = 0; y < hgt; ++y) {
        uint8_t* out = r.bytes.data() + std::size_t(y) * r.rowBytes();
        const uint8_t* in = plane + std::size_t(y) * std::size_t(stride);
        if (!r.deep) {
            std::memcpy(out, in, r.rowBytes());
            continue;
        }
        // Samples of `range` bits (little-endian) stretched to 16.
        uint16_t* o = reinterpret_cast<uint16_t*>(out);
        const uint32_t top = (1u << range) - 1;
        for (int i = 0; i < w * 4; ++i) {
            const uint32_t v = uint32_t(in[2 * i]) | uint32_t(in[2 * i + 1]) << 8;
            o[i] = uint16_t(std::min<uint32_t>(v, top) * 65535u / top);
        }
    }
    heif_image_release(image);
    return true;
}

}  // namespace

int exifOrientation(const uint8_t* data, std::size_t size) {
    if (!data || size < 8) return 1;
    // libexif wants the "Exif\0\0" lead that PNG's eXIf chunk leaves out.
    std::string block;
    if (size < 6 || std::memcmp(data, "Exif\0\0", 6) != 0) block.assign("Exif\0\0", 6);
    block.append(reinterpret_cast<const char*>(data), size);
    ExifData* exif = exif_data_new();
    if (!exif) return 1;
    exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(exif, reinterpret_cast<const unsigned char*>(block.data()), unsigned(block.size()));
    int orientation = 1;
    ExifEntry* e = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (e && e->data && e->components >= 1) {
        const ExifByteOrder order = exif_data_get_byte_order(exif);
        long value = 1;
        bool taken = true;
        switch (e->format) {
            case EXIF_FORMAT_SHORT:
                value = e->size >= 2 ? long(exif_get_short(e->data, order)) : 1;
                break;
            case EXIF_FORMAT_LONG:
                value = e->size >= 4 ? long(exif_get_long(e->data, order)) : 1;
                break;
            case EXIF_FORMAT_SLONG:
                value = e->size >= 4 ? long(exif_get_slong(e->data, order)) : 1;
                break;
            default: taken = false; break;
        }
        orientation = taken ? int(std::clamp<long>(value, 1, 8)) : 1;
    }
    exif_data_unref(exif);
    return orientation;
}

std::string heifReason(const std::string& path) {
    Heif heif;
    std::string error;
    if (openHeif(path, heif, error)) return "no picture it can decode";
    return error;
}

bool readStillHeader(const std::string& path, StillHeader& h, std::string& error) {
    h = StillHeader();
    error.clear();
    unsigned char lead[16] = {};
    std::size_t n = 0;
    {
        File f = openFile(path, error);
        if (!f) return false;
        n = std::fread(lead, 1, sizeof lead, f.get());
    }
    h.kind = sniff(lead, n);
    switch (h.kind) {
        case StillKind::Jpeg: return jpegHeader(path, h, error);
        case StillKind::Png: return pngHeader(path, h, error);
        case StillKind::Tiff: return tiffHeader(path, h, error);
        case StillKind::Heif: return heifHeader(path, h, error);
        default: break;
    }
    const std::string codec = ffmpegCodec(h.kind);
    if (codec.empty()) {
        error = "not a picture this reader knows";
        return false;
    }
    media::ImageFileInfo info;
    if (!media::probeImageFile(path, codec, info, error)) return false;
    h.width = uint32_t(std::max(0, info.width));
    h.height = uint32_t(std::max(0, info.height));
    h.bitsPerChannel = info.bitsPerChannel;
    return true;
}

bool readStillRaster(const std::string& path, const StillHeader& h, int wantWidth, int wantHeight, bool deep,
                     Raster& raster, bool& colourDone, std::string& error) {
    raster = Raster();
    colourDone = false;
    error.clear();
    // Whole-size decoders are refused before they allocate.
    if (h.kind != StillKind::Jpeg && !fits(h.width, h.height)) {
        error = tooMany(h.width, h.height);
        return false;
    }
    bool ok = false;
    try {
        switch (h.kind) {
            case StillKind::Jpeg: ok = jpegRaster(path, h, wantWidth, wantHeight, raster, colourDone, error); break;
            case StillKind::Png: ok = pngRaster(path, deep, raster, error); break;
            case StillKind::Tiff: ok = tiffRaster(path, deep, raster, error); break;
            case StillKind::Heif: ok = heifRaster(path, deep, raster, error); break;
            default: {
                ok = media::decodeImageFile(path, ffmpegCodec(h.kind), kMaxStillPixels, raster.bytes, raster.width,
                                            raster.height, error);
                raster.deep = false;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        ok = false;
        error = "out of memory";
    }
    if (!ok) raster = Raster();
    return ok;
}

}  // namespace cq::image
