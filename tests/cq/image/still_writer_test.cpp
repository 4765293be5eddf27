#include "cq/image/still_writer.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "cq/image/icc_profile.h"
#include "dravkit/log.h"
#include "tests/dravkit/scratch.h"

namespace {

namespace fs = std::filesystem;
using namespace cq::image;

std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t filesIn(const std::string& folder) {
    return std::size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// ---------------------------------------------------------------- profiles

TEST(IccProfiles, SrgbLayoutAndHeader) {
    const std::vector<std::uint8_t> p = buildIccProfile(1);
    ASSERT_EQ(p.size(), 2580u);
    EXPECT_EQ(be32(p, 0), 2580u);
    EXPECT_EQ(be32(p, 8), 0x02100000u);
    EXPECT_EQ(std::string(p.begin() + 12, p.begin() + 24), "mntrRGB XYZ ");
    EXPECT_EQ(std::string(p.begin() + 36, p.begin() + 44), "acspMSFT");
    // The connection space's white in the ICC's own D50 encoding.
    EXPECT_EQ(be32(p, 68), 0xF6D6u);
    EXPECT_EQ(be32(p, 72), 0x10000u);
    EXPECT_EQ(be32(p, 76), 0xD32Du);
    ASSERT_EQ(be32(p, 128), 10u);
    const struct {
        const char* sig;
        std::uint32_t offset, size;
    } tags[] = {{"desc", 252, 108}, {"cprt", 360, 33},  {"wtpt", 396, 20},  {"rXYZ", 416, 20},  {"gXYZ", 436, 20},
                {"bXYZ", 456, 20},  {"chad", 476, 44},  {"rTRC", 520, 2060}, {"gTRC", 520, 2060}, {"bTRC", 520, 2060}};
    for (std::size_t i = 0; i < 10; ++i) {
        const std::size_t entry = 132 + 12 * i;
        EXPECT_EQ(std::string(p.begin() + long(entry), p.begin() + long(entry) + 4), tags[i].sig);
        EXPECT_EQ(be32(p, entry + 4), tags[i].offset) << tags[i].sig;
        EXPECT_EQ(be32(p, entry + 8), tags[i].size) << tags[i].sig;
    }
    EXPECT_EQ(buildIccProfile(4).size(), 8728u);
}

TEST(IccProfiles, LcmsReadsEveryColourNearItsReference) {
    const struct {
        int colour;
        const char* name;
        std::uint32_t entries;
    } colours[] = {{0, "Rec. ITU-R BT.709", 1024},      {1, "sRGB IEC61966-2.1", 1024},
                   {2, "Display P3", 1024},             {3, "Rec. ITU-R BT.2020", 1024},
                   {4, "Rec. ITU-R BT.2100 PQ", 4096},  {5, "Rec. ITU-R BT.2100 HLG", 4096},
                   {42, "Rec. ITU-R BT.709", 1024}};
    for (const auto& c : colours) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> p = buildIccProfile(c.colour);
        EXPECT_EQ(iccProfileName(std::string_view(reinterpret_cast<const char*>(p.data()), p.size())), c.name);
        cmsHPROFILE profile = cmsOpenProfileFromMem(p.data(), cmsUInt32Number(p.size()));
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData);
        EXPECT_EQ(cmsGetDeviceClass(profile), cmsSigDisplayClass);
        cmsCloseProfile(profile);
        // The one curve: its count, from black to full.
        const std::uint32_t curve = be32(p, 132 + 12 * 7 + 4);
        ASSERT_EQ(be32(p, curve + 8), c.entries);
        const std::size_t first = curve + 12, last = first + 2 * (c.entries - 1);
        EXPECT_EQ(p[first] << 8 | p[first + 1], 0);
        EXPECT_EQ(p[last] << 8 | p[last + 1], 65535);
    }

    const std::vector<std::uint8_t> srgb = buildIccProfile(1);
    cmsHPROFILE profile = cmsOpenProfileFromMem(srgb.data(), cmsUInt32Number(srgb.size()));
    ASSERT_NE(profile, nullptr);
    const cmsTagSignature sigs[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    const double expected[3][3] = {{0.4361, 0.2225, 0.0139}, {0.3851, 0.7169, 0.0971}, {0.1431, 0.0606, 0.7142}};
    for (int i = 0; i < 3; ++i) {
        auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, sigs[i]));
        ASSERT_NE(xyz, nullptr);
        EXPECT_NEAR(xyz->X, expected[i][0], 5e-4);
        EXPECT_NEAR(xyz->Y, expected[i][1], 5e-4);
        EXPECT_NEAR(xyz->Z, expected[i][2], 5e-4);
    }
    auto* chad = static_cast<const double*>(cmsReadTag(profile, cmsSigChromaticAdaptationTag));
    ASSERT_NE(chad, nullptr);
    const double wanted[9] = {1.0478, 0.0229, -0.0501, 0.0295, 0.9905, -0.0171, -0.0092, 0.0150, 0.7521};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(chad[i], wanted[i], 5e-4) << i;
    // sRGB through the profile to sRGB's own: mid grey stays mid grey.
    cmsHPROFILE reference = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(profile, TYPE_RGB_16, reference, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(t, nullptr);
    const std::uint16_t in[3] = {30000, 30000, 30000};
    std::uint16_t out[3] = {};
    cmsDoTransform(t, in, out, 1);
    for (std::uint16_t v : out) EXPECT_NEAR(v, 30000, 200);
    cmsDeleteTransform(t);
    cmsCloseProfile(reference);
    cmsCloseProfile(profile);
}

// A profile whose "desc" is a v4 mluc tag.
std::string mlucProfile(std::uint32_t recordOffset, std::uint32_t recordLength, const std::string& utf16) {
    auto u32 = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    std::string tag = "mluc" + std::string(4, '\0') + u32(1) + u32(12) + "enUS" + u32(recordLength) +
                      u32(recordOffset) + utf16;
    std::string p(128, '\0');
    p += u32(1) + "desc" + u32(144) + u32(std::uint32_t(tag.size()));
    p += tag;
    p += std::string(64, '\0');  // room past the tag: a record pointing here is still refused
    return p;
}

TEST(IccProfiles, NameFromMlucWithinItsTagOnly) {
    std::string text;
    for (char16_t c : std::u16string(u"Display P3\u00e9")) text += {char(c >> 8), char(c & 0xFF)};
    const auto n = std::uint32_t(text.size());
    EXPECT_EQ(iccProfileName(mlucProfile(28, n, text)), "Display P3\u00e9");
    EXPECT_EQ(iccProfileName(mlucProfile(28, n + 2, text)), "");       // runs past the tag into the fill
    EXPECT_EQ(iccProfileName(mlucProfile(0xFFFFFFF0u, n, text)), "");  // offset far outside
    EXPECT_EQ(iccProfileName(std::string(131, '\0')), "");
}

// ---------------------------------------------------------------- reading back

struct Picture {
    int width = 0, height = 0, channels = 0, bits = 0;
    std::vector<unsigned> values;
};

void pngError(png_structp png, png_const_charp message) {
    ADD_FAILURE() << "libpng: " << message;
    png_longjmp(png, 1);
}

// libpng with every CRC checked: a bad chunk fails the read.
Picture readPng(const std::string& path) {
    Picture pic;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return pic;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return {};
    }
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
    png_init_io(png, f);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    pic.width = int(png_get_image_width(png, info));
    pic.height = int(png_get_image_height(png, info));
    pic.channels = png_get_channels(png, info);
    pic.bits = png_get_bit_depth(png, info);
    png_bytepp rows = png_get_rows(png, info);
    for (int y = 0; y < pic.height; ++y)
        for (int i = 0; i < pic.width * pic.channels; ++i)
            pic.values.push_back(pic.bits == 16 ? unsigned(rows[y][2 * i] << 8 | rows[y][2 * i + 1]) : rows[y][i]);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return pic;
}

Picture readTiff(const std::string& path) {
    Picture pic;
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return pic;
    std::uint32_t w = 0, h = 0;
    std::uint16_t samples = 0, bits = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bits);
    pic = {int(w), int(h), samples, bits, {}};
    std::vector<std::uint8_t> row(std::size_t(TIFFScanlineSize(t)));
    for (std::uint32_t y = 0; y < h; ++y) {
        if (TIFFReadScanline(t, row.data(), y, 0) != 1) break;
        for (std::size_t i = 0; i < std::size_t(w) * samples; ++i) {
            std::uint16_t v16 = row[i];
            if (bits == 16) std::memcpy(&v16, row.data() + 2 * i, 2);
            pic.values.push_back(v16);
        }
    }
    TIFFClose(t);
    return pic;
}

Picture readHeif(const std::string& path) {
    Picture pic;
    heif_context* ctx = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    if (heif_context_read_from_file(ctx, path.c_str(), nullptr).code == heif_error_Ok &&
        heif_context_get_primary_image_handle(ctx, &handle).code == heif_error_Ok &&
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RRGGBB_LE, nullptr).code ==
            heif_error_Ok) {
        pic.width = heif_image_get_width(image, heif_channel_interleaved);
        pic.height = heif_image_get_height(image, heif_channel_interleaved);
        pic.bits = heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved);
        pic.channels = heif_image_handle_has_alpha_channel(handle) ? 4 : 3;
        int stride = 0;
        const std::uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < pic.height; ++y)
            for (int i = 0; i < pic.width * 3; ++i) {
                std::uint16_t v;
                std::memcpy(&v, plane + std::size_t(y) * std::size_t(stride) + 2 * std::size_t(i), 2);
                pic.values.push_back(v);
            }
    }
    if (image) heif_image_release(image);
    if (handle) heif_image_handle_release(handle);
    heif_context_free(ctx);
    return pic;
}

// 4 x 3 of varied values; the alpha is anything but opaque.
std::vector<std::uint16_t> testPixels() {
    std::vector<std::uint16_t> p;
    const std::uint16_t values[] = {0, 65535, 32767, 1, 128, 129, 385, 0x1234, 40000, 65407, 257, 60000};
    for (int i = 0; i < 12; ++i) {
        p.push_back(values[i]);
        p.push_back(values[(i + 5) % 12]);
        p.push_back(values[(i + 7) % 12]);
        p.push_back(std::uint16_t(i * 1000));
    }
    return p;
}

std::vector<unsigned> rgbOnly(const std::vector<std::uint16_t>& rgba, unsigned (*f)(unsigned)) {
    std::vector<unsigned> out;
    for (std::size_t i = 0; i < rgba.size(); ++i)
        if (i % 4 != 3) out.push_back(f(rgba[i]));
    return out;
}

TEST(StillWriter, EachKindReadsBackWithItsOwnLibrary) {
    ScratchDir dir;
    const auto pixels = testPixels();
    const auto same = rgbOnly(pixels, [](unsigned v) { return v; });
    const auto eight = rgbOnly(pixels, [](unsigned v) { return (v + 128) / 257; });

    std::string error;
    const std::string png16 = dir.file("a.png"), tif16 = dir.file("a.tif");
    ASSERT_TRUE(writeStill16(png16, 1, 4, 3, pixels, 6, error)) << error;
    ASSERT_TRUE(writeStill16(tif16, 2, 4, 3, pixels, 8, error)) << error;
    const std::string png8 = dir.file("b.png"), tif8 = dir.file("b.tif");
    ASSERT_TRUE(writeStill8(png8, 0, 4, 3, pixels, 1, 0, error)) << error;
    ASSERT_TRUE(writeStill8(tif8, 2, 4, 3, pixels, 9, 0, error)) << error;

    const struct {
        Picture pic;
        int bits;
        const std::vector<unsigned>* values;
    } cases[] = {{readPng(png16), 16, &same}, {readTiff(tif16), 16, &same}, {readPng(png8), 8, &eight},
                 {readTiff(tif8), 8, &eight}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.pic.width, 4);
        EXPECT_EQ(c.pic.height, 3);
        EXPECT_EQ(c.pic.channels, 3);  // opaque: no alpha written
        EXPECT_EQ(c.pic.bits, c.bits);
        EXPECT_EQ(c.pic.values, *c.values);
    }
    EXPECT_EQ(describeStill(png16), "4x3, 16 bits a channel, RGB, its profile Rec. ITU-R BT.2100 PQ");
    EXPECT_EQ(describeStill(tif16), "4x3, 16 bits a channel, RGB, its profile Display P3");
    EXPECT_EQ(describeStill(png8), "4x3, 8 bits a channel, RGB, its profile sRGB IEC61966-2.1");
    EXPECT_EQ(describeStill(dir.file("missing.png")), "");
    // Only the four stills: no temporary file stays behind.
    EXPECT_EQ(filesIn(dir.path()), 4u);
}

TEST(StillWriter, PngCarriesCicpRightAfterIhdr) {
    ScratchDir dir;
    const struct {
        int space;
        char primaries, transfer;
        const char* profile;
    } cases[] = {{6, 9, 16, "Rec. ITU-R BT.2100 PQ"}, {5, 9, 18, "Rec. ITU-R BT.2100 HLG"},
                 {1, 1, 13, "sRGB IEC61966-2.1"},     {7, 1, 1, "Rec. ITU-R BT.709"},
                 {0, 1, 1, "Rec. ITU-R BT.709"},      {9, 9, 1, "Rec. ITU-R BT.2020"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.space);
        std::string error;
        const std::string path = dir.file("c" + std::to_string(c.space) + ".png");
        ASSERT_TRUE(writeStill16(path, 1, 4, 3, testPixels(), c.space, error)) << error;
        const std::string bytes = readAll(path);
        ASSERT_GT(bytes.size(), 49u);
        EXPECT_EQ(bytes.substr(33, 12), (std::string{0, 0, 0, 4, 'c', 'I', 'C', 'P', c.primaries, c.transfer, 0, 1}));
        EXPECT_EQ(readPng(path).values.size(), 36u);  // libpng checks every CRC, the new chunk's too
        EXPECT_NE(describeStill(path).find(std::string("its profile ") + c.profile), std::string::npos);
    }
}

TEST(StillWriter, HeifStaysWithinTenBitRounding) {
    if (!heif_have_encoder_for_format(heif_compression_HEVC)) GTEST_SKIP() << "libheif has no HEVC encoder here";
    ScratchDir dir;
    // Flat areas, so the test measures the writer rather than the codec.
    const int w = 64, h = 64;
    std::vector<std::uint16_t> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool left = x < w / 2;
            pixels.insert(pixels.end(), {std::uint16_t(left ? 40000 : 8000), 20000, std::uint16_t(left ? 5000 : 60000), 0});
        }
    std::string error;
    const std::string path = dir.file("frame.heic");
    ASSERT_TRUE(writeStill16(path, 3, w, h, pixels, 6, error)) << error;
    const Picture pic = readHeif(path);
    ASSERT_EQ(pic.width, w);
    EXPECT_EQ(pic.bits, 10);
    EXPECT_EQ(pic.channels, 3);
    ASSERT_EQ(pic.values.size(), std::size_t(w * h * 3));
    int worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x : {4, w - 4})  // away from the edge between the two halves
            for (int c = 0; c < 3; ++c) {
                const std::size_t i = (std::size_t(y) * w + std::size_t(x)) * 3 + std::size_t(c);
                const int want = int((pixels[i / 3 * 4 + std::size_t(c)] * 1023u + 32767) / 65535);
                worst = std::max(worst, std::abs(int(pic.values[i]) - want));
            }
    EXPECT_LE(worst, 2);
    EXPECT_EQ(describeStill(path), "64x64, 10 bits a channel, RGB, its profile Rec. ITU-R BT.2100 PQ");
}

TEST(StillWriter, JpegQualityIsClampedAndItsProfileEmbedded) {
    ScratchDir dir;
    const struct {
        double quality;
        bool best;
    } cases[] = {{1.5, true}, {1.0, true}, {-0.5, false}};
    for (const auto& c : cases) {
        std::string error;
        const std::string path = dir.file("q.jpg");
        ASSERT_TRUE(writeStill8(path, 1, 4, 3, testPixels(), 8, c.quality, error)) << error;
        jpeg_decompress_struct info;
        jpeg_error_mgr err;
        info.err = jpeg_std_error(&err);
        jpeg_create_decompress(&info);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        jpeg_stdio_src(&info, f);
        jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
        jpeg_read_header(&info, TRUE);
        // Quality 100 makes every quantizer 1.
        EXPECT_EQ(info.quant_tbl_ptrs[0]->quantval[0] == 1, c.best) << c.quality;
        JOCTET* icc = nullptr;
        unsigned length = 0;
        ASSERT_TRUE(jpeg_read_icc_profile(&info, &icc, &length));
        EXPECT_EQ(iccProfileName(std::string_view(reinterpret_cast<const char*>(icc), length)), "Display P3");
        std::free(icc);
        jpeg_destroy_decompress(&info);
        std::fclose(f);
    }
}

TEST(StillWriter, NamesOfPathsAndKinds) {
    const struct {
        const char* path;
        int kind;
    } paths[] = {{"/x/photo.HEIF", 3}, {"a.tif", 2},   {"dir/.png", 0},  {"b.TIFF", 2}, {"c.heic", 3},
                 {"d.png", 1},         {"e.jpg", 0},   {"f", 0},         {"g.d/h", 0},  {"..", 0},
                 {"/p/x.png/", 0}};
    for (const auto& p : paths) EXPECT_EQ(stillKindOfPath(p.path), p.kind) << p.path;
    EXPECT_EQ(stillExtension(2) + stillExtension(3) + stillExtension(0), "tiffheicpng");
    EXPECT_EQ(stillFormatName(3), "HEIF 10 bits");
    EXPECT_EQ(stillFormatName(2), "TIFF 16 bits");
    EXPECT_EQ(stillFormatName(7), "PNG 16 bits");
}

TEST(StillWriter, RefusalsLeaveNothingUnderTheFinalName) {
    ScratchDir dir;
    std::string error;
    const auto pixels = testPixels();
    EXPECT_FALSE(writeStill16(dir.file("a.png"), 4, 4, 3, pixels, 1, error));
    EXPECT_EQ(error, "no still format");
    EXPECT_FALSE(writeStill16(dir.file("a.png"), 1, 4, 4, pixels, 1, error));  // 12 pixels for 16
    EXPECT_EQ(error, "no picture to write");
    EXPECT_FALSE(writeStill8(dir.file("a.png"), 0, 0, 3, pixels, 1, 1, error));
    EXPECT_EQ(error, "no picture to write");
    EXPECT_FALSE(writeStill16("", 1, 4, 3, pixels, 1, error));
    EXPECT_EQ(error, "invalid path");

    // A folder that cannot be made: a file stands where it should be.
    const std::string blocker = dir.write("plain", "x");
    EXPECT_FALSE(writeStill16(blocker + "/sub/a.png", 1, 4, 3, pixels, 1, error));
    EXPECT_EQ(error, "the file cannot be made there (Not a directory)");

    // Missing folders are made.
    ASSERT_TRUE(writeStill16(dir.file("new/deeper/a.tiff"), 2, 4, 3, pixels, 1, error)) << error;

    // libpng refuses a row past its width limit after the file was made:
    // the partial file goes, and what stood under the name stays.
    const std::string kept = dir.write("wide.png", "before");
    const int wide = 1000001;
    EXPECT_FALSE(writeStill8(kept, 0, wide, 1, std::vector<std::uint16_t>(std::size_t(wide) * 4), 1, 0, error));
    EXPECT_EQ(error.rfind("the PNG 8 bits file could not be written (libpng: ", 0), 0u) << error;
    EXPECT_EQ(readAll(kept), "before");
    EXPECT_EQ(filesIn(dir.path()), 3u);  // plain, new, wide.png
}

TEST(StillWriter, ColourTagsOfAFinishedPng) {
    ScratchDir dir;
    std::string error;
    EXPECT_FALSE(writePngColourTags(dir.file("none.png"), 9, 16, error));
    EXPECT_EQ(error, "the PNG written cannot be read back for its colour tags");
    const std::string notPng = dir.write("x.png", std::string(40, 'x'));
    EXPECT_FALSE(writePngColourTags(notPng, 9, 16, error));
    EXPECT_EQ(error, "the PNG written is not as expected (no IHDR first)");
    EXPECT_EQ(readAll(notPng), std::string(40, 'x'));

    const std::string path = dir.file("t.png");
    ASSERT_TRUE(writeStill16(path, 1, 4, 3, testPixels(), 6, error)) << error;
    ASSERT_TRUE(writePngColourTags(path, 12, 13, error)) << error;  // a second chunk in front of the first
    const std::string bytes = readAll(path);
    EXPECT_EQ(bytes.substr(37, 8), (std::string{'c', 'I', 'C', 'P', 12, 13, 0, 1}));
    EXPECT_EQ(filesIn(dir.path()), 2u);
}

TEST(StillWriter, HeifProbeLogsItsVerdictOnce) {
    std::vector<std::string> lines;
    std::mutex m;
    dravkit::setLogListener([&](const char* tag, const std::string& text, bool) {
        std::lock_guard<std::mutex> lock(m);
        if (std::string(tag) == "still" && text.rfind("HEIF 10 bits: ", 0) == 0) lines.push_back(text);
    });
    const std::string first = heifTenBitStatus();
    EXPECT_EQ(heifTenBitStatus(), first);
    dravkit::setLogListener(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    if (first.empty())
        EXPECT_EQ(lines[0], "HEIF 10 bits: written on this computer (libheif's HEVC encoder, Main 10)");
    else
        EXPECT_EQ(lines[0], "HEIF 10 bits: " + first);
}

}  // namespace
