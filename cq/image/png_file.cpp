#include "cq/image/png_file.h"

#include <cmath>
#include <csetjmp>

#include <lcms2.h>
#include <png.h>

#include "dravkit/ui/platform/file_services.h"
#include "quor/document/project_file.h"

namespace cq::image {
namespace {

using dravkit::ui::platform::StillColour;

enum class Transfer { SRGB, BT709, PQ, HLG };

struct ColourTags {
    const char* description;
    cmsCIExyYTRIPLE primaries;
    Transfer transfer;
    std::uint8_t cicpPrimaries, cicpTransfer;
};

constexpr cmsCIExyYTRIPLE kBT709 = {{0.640, 0.330, 1}, {0.300, 0.600, 1}, {0.150, 0.060, 1}};
constexpr cmsCIExyYTRIPLE kBT2020 = {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}};
constexpr cmsCIExyYTRIPLE kP3 = {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};

ColourTags tagsOf(int colour) {
    switch (colour) {
    case dravkit::ui::platform::kStillSRGB: return {"sRGB IEC61966-2.1", kBT709, Transfer::SRGB, 1, 13};
    case dravkit::ui::platform::kStillHLG: return {"Rec. ITU-R BT.2100 HLG", kBT2020, Transfer::HLG, 9, 18};
    case dravkit::ui::platform::kStillPQ: return {"Rec. ITU-R BT.2100 PQ", kBT2020, Transfer::PQ, 9, 16};
    case dravkit::ui::platform::kStillDisplayP3: return {"Display P3", kP3, Transfer::SRGB, 12, 13};
    case dravkit::ui::platform::kStillBT2020: return {"Rec. ITU-R BT.2020", kBT2020, Transfer::BT709, 9, 14};
    default: return {"Rec. ITU-R BT.709", kBT709, Transfer::BT709, 1, 1};
    }
}

// Signal (0..1) to relative linear light; PQ's 1.0 is 10,000 cd/m².
float toLinear(Transfer transfer, double e) {
    switch (transfer) {
    case Transfer::PQ: {
        const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
        const double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
        const double p = std::pow(e, 1 / m2);
        return float(std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1));
    }
    case Transfer::HLG: {
        const double a = 0.17883277, b = 1 - 4 * a, c = 0.5 - a * std::log(4 * a);
        return float(e <= 0.5 ? e * e / 3 : (std::exp((e - c) / a) + b) / 12);
    }
    case Transfer::SRGB: return float(e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4));
    case Transfer::BT709: return float(e < 0.081 ? e / 4.5 : std::pow((e + 0.099) / 1.099, 1 / 0.45));
    }
    return float(e);
}

// The ICC profile of a colour: its primaries, D65 white and its transfer as a
// table (PQ and HLG have no parametric form in ICC).
bool profileOf(const ColourTags& tags, std::string& bytes) {
    constexpr int kPoints = 1024;
    std::vector<float> table(kPoints);
    for (int i = 0; i < kPoints; ++i) table[std::size_t(i)] = toLinear(tags.transfer, double(i) / (kPoints - 1));
    cmsToneCurve* curve = cmsBuildTabulatedToneCurveFloat(nullptr, kPoints, table.data());
    if (!curve) return false;
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const cmsCIExyY white = {0.3127, 0.3290, 1};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &tags.primaries, curves);
    cmsFreeToneCurve(curve);
    if (!profile) return false;
    bool ok = false;
    if (cmsMLU* text = cmsMLUalloc(nullptr, 1)) {
        ok = cmsMLUsetASCII(text, "en", "US", tags.description) &&
             cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
        cmsMLUfree(text);
    }
    cmsUInt32Number size = 0;
    ok = ok && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0;
    if (ok) {
        bytes.assign(size, '\0');
        ok = cmsSaveProfileToMem(profile, bytes.data(), &size);
    }
    cmsCloseProfile(profile);
    return ok;
}

struct PngSink {
    std::string* bytes;
    std::string message;
};

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
    static_cast<PngSink*>(png_get_io_ptr(png))->bytes->append(reinterpret_cast<const char*>(data), length);
}
void pngFlush(png_structp) {}
void pngFail(png_structp png, png_const_charp message) {
    static_cast<PngSink*>(png_get_error_ptr(png))->message = message ? message : "";
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

// Only plain values live across libpng's jump back on an error.
bool writeRows(PngSink& sink, int width, int height, int bits, png_bytep* rows, const ColourTags& tags,
               const std::string& profile) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, pngFail, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &sink, pngWrite, pngFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bits, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (profile.empty()) {
        png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    } else {
        png_set_iCCP(png, info, tags.description, PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(profile.data()), png_uint_32(profile.size()));
        // This libpng does not know cICP: it goes as an unknown chunk before
        // the picture data, where readers look for it.
        static const png_byte name[5] = {'c', 'I', 'C', 'P', 0};
        png_byte data[4] = {tags.cicpPrimaries, tags.cicpTransfer, 0, 1};
        png_unknown_chunk cicp{};
        std::copy(name, name + 5, cicp.name);
        cicp.data = data;
        cicp.size = sizeof data;
        cicp.location = PNG_HAVE_IHDR;
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, name, 1);
        png_set_unknown_chunks(png, info, &cicp, 1);
    }
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool encodePng(int width, int height, const std::vector<std::uint16_t>& pixels, int bits, int colour,
               std::string& bytes, std::string& error) {
    bytes.clear();
    if (width <= 0 || height <= 0 || pixels.size() / 4 / std::size_t(width) < std::size_t(height) ||
        (bits != 8 && bits != 16)) {
        error = "invalid image size";
        return false;
    }
    const ColourTags tags = tagsOf(colour);
    std::string profile;
    if (colour != dravkit::ui::platform::kStillSRGB) {
        if (!profileOf(tags, profile)) {
            error = std::string("the colour profile \"") + tags.description + "\" could not be made";
            return false;
        }
    }
    // Rows in the file's own layout: 8-bit bytes, or 16-bit big-endian.
    const std::size_t rowValues = std::size_t(width) * 4;
    const std::size_t rowBytes = rowValues * std::size_t(bits / 8);
    std::vector<png_byte> data(rowBytes * std::size_t(height));
    for (std::size_t i = 0; i < rowValues * std::size_t(height); ++i) {
        const unsigned v = pixels[i];
        if (bits == 8) {
            data[i] = png_byte((v * 255u + 32767u) / 65535u);
        } else {
            data[2 * i] = png_byte(v >> 8);
            data[2 * i + 1] = png_byte(v & 0xFF);
        }
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = data.data() + y * rowBytes;

    PngSink sink{&bytes, {}};
    if (!writeRows(sink, width, height, bits, rows.data(), tags, profile)) {
        error = "libpng could not encode the picture" + (sink.message.empty() ? "" : " (" + sink.message + ")");
        bytes.clear();
        return false;
    }
    return true;
}

bool writePngFile(const std::string& path, int width, int height, const std::vector<std::uint16_t>& pixels, int bits,
                  int colour, std::string& error) {
    std::string bytes;
    if (!encodePng(width, height, pixels, bits, colour, bytes, error)) return false;
    return quor::replaceFileWithText(path, bytes, error);
}

}  // namespace cq::image
