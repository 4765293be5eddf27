#include "cq/image/still_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <jpeglib.h>
#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include "cq/image/icc_profile.h"
#include "cq/image/still_formats.h"
#include "cq/media/encoders.h"
#include "cq/media/file_publish.h"
#include "cq/media/movie_tags.h"
#include "dravkit/log.h"

namespace cq::image {
namespace {

std::string errnoText(int code) { return std::generic_category().message(code); }

// The picture's R, G, B (alpha dropped: stills are opaque) as the
// container takes them: 8 bits as (v + 128) / 257, 10 bits rounded, 16
// bits as they are. Values are native-endian 16-bit for 10 and 16 bits.
struct Rgb {
    std::vector<std::uint8_t> bytes;
    std::size_t rowBytes = 0;
};

Rgb rgbOf(const std::vector<std::uint16_t>& pixels, int width, int height, int bits, bool bigEndian) {
    Rgb out;
    const std::size_t count = std::size_t(width) * std::size_t(height);
    const std::size_t sample = bits == 8 ? 1 : 2;
    out.rowBytes = std::size_t(width) * 3 * sample;
    out.bytes.resize(count * 3 * sample);
    std::uint8_t* d = out.bytes.data();
    const std::uint16_t* s = pixels.data();
    for (std::size_t i = 0; i < count; ++i, s += 4) {
        for (int c = 0; c < 3; ++c) {
            const unsigned v = s[c];
            if (bits == 8) {
                *d++ = std::uint8_t((v + 128) / 257);
                continue;
            }
            const unsigned w = bits == 10 ? (v * 1023 + 32767) / 65535 : v;
            if (bigEndian) {
                *d++ = std::uint8_t(w >> 8);
                *d++ = std::uint8_t(w);
            } else {
                *d++ = std::uint8_t(w);
                *d++ = std::uint8_t(w >> 8);
            }
        }
    }
    return out;
}

// --- PNG: encoded in memory, then the cICP chunk goes in behind IHDR.

struct PngSink {
    std::string bytes;
    std::string message;
};

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
    static_cast<PngSink*>(png_get_io_ptr(png))->bytes.append(reinterpret_cast<const char*>(data), length);
}
void pngFlush(png_structp) {}
void pngFail(png_structp png, png_const_charp message) {
    static_cast<PngSink*>(png_get_error_ptr(png))->message = message ? message : "";
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

// Only plain values live across libpng's jump back on an error.
bool encodePng(PngSink& sink, int width, int height, int bits, const Rgb& rgb, const char* name,
               const std::vector<std::uint8_t>& profile) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, pngFail, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &sink, pngWrite, pngFlush);
    // Fast settings: a still of 4K at 16 bits is 50 MB of samples, and the
    // export waits for it.
    png_set_compression_level(png, 3);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bits, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_iCCP(png, info, name, PNG_COMPRESSION_TYPE_BASE, profile.data(), png_uint_32(profile.size()));
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgb.bytes.data() + std::size_t(y) * rgb.rowBytes));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool writePng(std::FILE* f, int width, int height, int bits, const Rgb& rgb, int colour,
              const std::vector<std::uint8_t>& profile, std::string& message) {
    PngSink sink;
    if (!encodePng(sink, width, height, bits, rgb, iccDescriptionOf(colour), profile)) {
        message = "libpng: " + (sink.message.empty() ? std::string("encoding failed") : sink.message);
        return false;
    }
    int primaries = 0, transfer = 0;
    cicpOf(colour, primaries, transfer);
    if (!insertCicpChunk(sink.bytes, primaries, transfer)) {
        message = "the PNG written is not as expected (no IHDR first)";
        return false;
    }
    if (std::fwrite(sink.bytes.data(), 1, sink.bytes.size(), f) != sink.bytes.size()) {
        message = errnoText(errno);
        return false;
    }
    return true;
}

// --- JPEG through the libjpeg API (the one that embeds ICC profiles).

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX] = {};
};

void jpegFail(j_common_ptr info) {
    auto* err = reinterpret_cast<JpegError*>(info->err);
    err->mgr.format_message(info, err->text);
    std::longjmp(err->jump, 1);
}
void jpegSilent(j_common_ptr, int) {}

bool writeJpeg(std::FILE* f, int width, int height, const Rgb& rgb, double quality,
               const std::vector<std::uint8_t>& profile, std::string& message) {
    jpeg_compress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegSilent;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        message = std::string("libjpeg: ") + err.text;
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, f);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    const double q = std::isnan(quality) ? 0.0 : std::clamp(quality, 0.0, 1.0);
    jpeg_set_quality(&info, std::clamp(int(std::lround(q * 100)), 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    jpeg_write_icc_profile(&info, profile.data(), unsigned(profile.size()));
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.bytes.data() + std::size_t(info.next_scanline) * rgb.rowBytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// --- TIFF: Deflate with the horizontal predictor.

bool writeTiff(std::FILE* f, int width, int height, int bits, const Rgb& rgb,
               const std::vector<std::uint8_t>& profile, std::string& message) {
    // libtiff closes the descriptor it is given; the caller keeps its own.
    const int fd = ::dup(::fileno(f));
    TIFF* t = fd < 0 ? nullptr : TIFFFdOpen(fd, "still", "w");
    if (!t) {
        if (fd >= 0) ::close(fd);
        message = "libtiff cannot open it";
        return false;
    }
    bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(width)) &&
              TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(height)) &&
              TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(bits)) &&
              TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(3)) &&
              TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
              TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
              TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0)) &&
              TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(profile.size()), profile.data());
    // libtiff's predictor works in place: rows go through a scratch copy.
    std::vector<std::uint8_t> row(rgb.rowBytes);
    for (int y = 0; ok && y < height; ++y) {
        std::copy_n(rgb.bytes.data() + std::size_t(y) * rgb.rowBytes, rgb.rowBytes, row.data());
        ok = TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0) == 1;
    }
    ok = ok && TIFFFlush(t) == 1;
    TIFFClose(t);
    if (!ok) message = "libtiff could not write the picture";
    return ok;
}

// --- HEIF: libheif with its HEVC encoder, 10-bit RGB and both colour boxes.

heif_error heifWrite(heif_context*, const void* data, size_t size, void* userdata) {
    auto* f = static_cast<std::FILE*>(userdata);
    if (f && std::fwrite(data, 1, size, f) != size)
        return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "write failed"};
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

struct HeifParts {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    heif_encoding_options* options = heif_encoding_options_alloc();
    ~HeifParts() {
        heif_encoding_options_free(options);
        heif_nclx_color_profile_free(nclx);
        if (image) heif_image_release(image);
        if (encoder) heif_encoder_release(encoder);
        heif_context_free(context);
    }
};

// Encodes the 10-bit picture; `f` null only encodes (the probe).
bool encodeHeif(std::FILE* f, int width, int height, const Rgb& rgb, int colour,
                const std::vector<std::uint8_t>& profile, std::string& message, int* lumaBits = nullptr) {
    HeifParts h;
    auto failed = [&](const heif_error& e) {
        if (e.code == heif_error_Ok) return false;
        message = std::string("libheif: ") + (e.message ? e.message : "failed");
        return true;
    };
    if (!h.context || !h.nclx || !h.options) {
        message = "libheif: out of memory";
        return false;
    }
    if (failed(heif_context_get_encoder_for_format(h.context, heif_compression_HEVC, &h.encoder))) return false;
    heif_encoder_set_lossy_quality(h.encoder, 92);
    // Full chroma: a still is looked at closely. x265's "fast" preset: its
    // default "slow" takes most of a minute over a 4K frame.
    heif_encoder_set_parameter_string(h.encoder, "chroma", "444");
    heif_encoder_set_parameter_string(h.encoder, "preset", "fast");
    if (failed(heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RRGGBB_LE, &h.image)) ||
        failed(heif_image_add_plane(h.image, heif_channel_interleaved, width, height, 10)))
        return false;
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(h.image, heif_channel_interleaved, &stride);
    if (!plane) {
        message = "libheif: no picture plane";
        return false;
    }
    for (int y = 0; y < height; ++y)
        std::copy_n(rgb.bytes.data() + std::size_t(y) * rgb.rowBytes, rgb.rowBytes,
                    plane + std::size_t(y) * std::size_t(stride));
    // The nclx box follows the cICP pair; the matrix is the one the picture
    // is coded with, else libheif writes its own guess.
    int primaries = 0, transfer = 0;
    cicpOf(colour, primaries, transfer);
    heif_nclx_color_profile_set_color_primaries(h.nclx, std::uint16_t(primaries));
    heif_nclx_color_profile_set_transfer_characteristics(h.nclx, std::uint16_t(transfer));
    heif_nclx_color_profile_set_matrix_coefficients(h.nclx, std::uint16_t(cq::media::colourTags(colour).matrix));
    h.nclx->full_range_flag = 1;
    if (failed(heif_image_set_raw_color_profile(h.image, "prof", profile.data(), profile.size())) ||
        failed(heif_image_set_nclx_color_profile(h.image, h.nclx)))
        return false;
    h.options->save_alpha_channel = 0;
    h.options->save_two_colr_boxes_when_ICC_and_nclx_available = 1;
    h.options->output_nclx_profile = h.nclx;
    heif_image_handle* handle = nullptr;
    if (failed(heif_context_encode_image(h.context, h.image, h.encoder, h.options, &handle))) return false;
    if (lumaBits) *lumaBits = heif_image_handle_get_luma_bits_per_pixel(handle);
    heif_image_handle_release(handle);
    heif_writer writer{1, heifWrite};
    return !failed(heif_context_write(h.context, &writer, f));
}

void makeParentFolders(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);  // a failure shows when the file is made
}

}  // namespace

int movieColourOfSpace(int colourSpace) {
    switch (colourSpace) {
    case 1: return 1;
    case 8: return 2;
    case 9: return 3;
    case 6: return 4;
    case 5: return 5;
    default: return 0;
    }
}

bool writeStillFile(const std::string& path, StillContainer container, const std::string& formatName, bool eightBit,
                    int wantedBits, int width, int height, const std::vector<std::uint16_t>& pixels, int colour,
                    double quality, std::string& error) {
    error.clear();
    if (width <= 0 || height <= 0 || pixels.size() / 4 / std::size_t(width) < std::size_t(height)) {
        error = "no picture to write";
        return false;
    }
    if (path.empty()) {
        error = "invalid path";
        return false;
    }
    if (container == StillContainer::Heif && !heif_have_encoder_for_format(heif_compression_HEVC)) {
        error = "HEIF cannot be written here: libheif has no HEVC encoder (x265)";
        return false;
    }
    makeParentFolders(path);
    const std::string temporary = cq::media::temporaryStem(path) + ".cqtmp";
    std::FILE* f = cq::media::createExclusive(temporary, "wb");
    if (!f) {
        error = "the file cannot be made there (" + errnoText(errno) + ")";
        return false;
    }
    // From here on a failure removes the temporary file; the final name is
    // only ever given to a complete still.
    const std::vector<std::uint8_t> profile = buildIccProfile(colour);
    const int bits = eightBit ? 8 : wantedBits;
    // libpng takes 16-bit samples big-endian; libtiff and libheif native.
    const Rgb rgb = rgbOf(pixels, width, height, bits, container == StillContainer::Png);
    std::string message;
    bool ok = false;
    switch (container) {
    case StillContainer::Png: ok = writePng(f, width, height, bits, rgb, colour, profile, message); break;
    case StillContainer::Jpeg: ok = writeJpeg(f, width, height, rgb, quality, profile, message); break;
    case StillContainer::Tiff: ok = writeTiff(f, width, height, bits, rgb, profile, message); break;
    case StillContainer::Heif: ok = encodeHeif(f, width, height, rgb, colour, profile, message); break;
    }
    if (!cq::media::closeDurably(f) && ok) {
        ok = false;
        message = errnoText(errno);
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        message = errnoText(errno);
    }
    if (!ok) {
        std::remove(temporary.c_str());
        error = "the " + formatName + " file could not be written (" + message + ")";
        return false;
    }
    cq::media::syncFolderOf(path);
    return true;
}

bool writeStill8(const std::string& path, int kind, int width, int height, const std::vector<std::uint16_t>& pixels,
                 int colourSpace, double quality, std::string& error) {
    const int colour = movieColourOfSpace(colourSpace);
    if (kind == 1)
        return writeStillFile(path, StillContainer::Jpeg, "JPEG", true, 8, width, height, pixels, colour, quality,
                              error);
    if (kind == 2)
        return writeStillFile(path, StillContainer::Tiff, "TIFF 8 bits", true, 8, width, height, pixels, colour, 0,
                              error);
    return writeStillFile(path, StillContainer::Png, "PNG 8 bits", true, 8, width, height, pixels, colour, 0, error);
}

bool writeStill16(const std::string& path, int kind, int width, int height, const std::vector<std::uint16_t>& pixels,
                  int colourSpace, std::string& error) {
    const int colour = movieColourOfSpace(colourSpace);
    switch (kind) {
    case 1:
        return writeStillFile(path, StillContainer::Png, stillFormatName(1), false, 16, width, height, pixels, colour,
                              0, error);
    case 2:
        return writeStillFile(path, StillContainer::Tiff, stillFormatName(2), false, 16, width, height, pixels,
                              colour, 0, error);
    case 3:
        return writeStillFile(path, StillContainer::Heif, stillFormatName(3), false, 10, width, height, pixels,
                              colour, 0, error);
    default: error = "no still format"; return false;
    }
}

int stillKindOfPath(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const std::size_t dot = name.rfind('.');
    // ".png" and "..": a name and no extension.
    if (dot == std::string::npos || dot == 0 || name.find_first_not_of('.') == std::string::npos) return 0;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (ext == "png") return 1;
    if (ext == "tif" || ext == "tiff") return 2;
    if (ext == "heic" || ext == "heif") return 3;
    return 0;
}

std::string stillExtension(int kind) { return kind == 2 ? "tiff" : kind == 3 ? "heic" : "png"; }

std::string stillFormatName(int kind) {
    return kind == 2 ? "TIFF 16 bits" : kind == 3 ? "HEIF 10 bits" : "PNG 16 bits";
}

std::string describeStill(const std::string& path) {
    StillHeader header;
    std::string error;
    if (!readStillHeader(path, header, error) || header.channels <= 0) return {};
    const std::string name = iccProfileName(header.profile);
    const int colourChannels = header.channels - (header.alpha ? 1 : 0);
    return std::to_string(header.width) + "x" + std::to_string(header.height) + ", " +
           std::to_string(header.bitsPerChannel) + " bits a channel, " + (colourChannels < 3 ? "Gray" : "RGB") +
           (header.alpha ? " with alpha" : "") + (name.empty() ? ", no profile" : ", its profile " + name);
}

namespace {

std::string probeHeif() {
    if (!heif_have_encoder_for_format(heif_compression_HEVC))
        return "no HEIF encoder: libheif here has no HEVC encoder (x265)";
    std::vector<std::uint16_t> grey(16 * 16 * 4, 0x8000);
    const Rgb rgb = rgbOf(grey, 16, 16, 10, false);
    std::string message;
    int bits = 0;
    if (!encodeHeif(nullptr, 16, 16, rgb, 0, buildIccProfile(0), message, &bits))
        return "the HEIF encoder takes no 10-bit picture (" + message + ")";
    if (bits < 10) return "libheif's HEIF encoder writes " + std::to_string(bits) + " bits a channel only (10 needed)";
    std::string reason;
    if (!cq::media::encoderAvailable(true, &reason)) return "no HEVC encoder on this computer (" + reason + ")";
    if (cq::media::hevcEightBitOnly()) return "this computer's HEVC encoder writes 8 bits only (Main 10 refused)";
    return {};
}

}  // namespace

std::string heifTenBitStatus() {
    static std::once_flag once;
    static std::string reason;
    std::call_once(once, [] {
        reason = probeHeif();
        dravkit::logMessage("still", "HEIF 10 bits: %s",
                            reason.empty() ? "written on this computer (libheif's HEVC encoder, Main 10)"
                                           : reason.c_str());
    });
    return reason;
}

}  // namespace cq::image
