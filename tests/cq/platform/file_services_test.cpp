// PNG pictures with their colour tags, written through the toolkit's file
// services, and the target a reveal asks the file manager for.
#include <gtest/gtest.h>

#include <lcms2.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "cq/platform/file_services.h"
#include "dravkit/ui/platform/file_services.h"

namespace {

namespace fs = std::filesystem;
using namespace dravkit::ui::platform;

struct Scratch {
    fs::path dir;
    Scratch() {
        dir = fs::temp_directory_path() / ("cq-png-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        cq::platform::installFileServices();
    }
    ~Scratch() {
        cq::platform::uninstallFileServices();
        fs::remove_all(dir);
    }
    std::string path(const char* name) const { return (dir / name).string(); }
};

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file's chunks by type, each with its data (the last of a type).
std::map<std::string, std::string> chunks(const std::string& bytes) {
    std::map<std::string, std::string> out;
    std::size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        const std::size_t length = std::size_t(b[0]) << 24 | std::size_t(b[1]) << 16 | std::size_t(b[2]) << 8 | b[3];
        out[bytes.substr(at + 4, 4)] = bytes.substr(at + 8, length);
        at += 12 + length;
    }
    return out;
}

struct Decoded {
    int bits = 0, type = 0;
    std::vector<unsigned> values;
    std::string profileName, profileDescription;
};

Decoded decode(const std::string& path) {
    Decoded d;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return d;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return Decoded{};
    }
    png_init_io(png, f);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    d.bits = png_get_bit_depth(png, info);
    d.type = png_get_color_type(png, info);
    png_bytepp rows = png_get_rows(png, info);
    const unsigned w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const unsigned channels = png_get_channels(png, info);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned i = 0; i < w * channels; ++i)
            d.values.push_back(d.bits == 16 ? unsigned(rows[y][2 * i]) << 8 | rows[y][2 * i + 1] : rows[y][i]);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 size = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &size)) {
        d.profileName = name;
        if (cmsHPROFILE p = cmsOpenProfileFromMem(profile, size)) {
            char text[128] = {};
            cmsGetProfileInfoASCII(p, cmsInfoDescription, "en", "US", text, sizeof text);
            d.profileDescription = text;
            cmsCloseProfile(p);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return d;
}

TEST(PngFiles, EightBitsWithTheSrgbProfileOpaque) {
    Scratch s;
    std::string error;
    const std::string path = s.path("shot.png");
    EXPECT_FALSE(writePng8(path, 2, 1, std::vector<std::uint8_t>(7, 9), error));
    EXPECT_EQ(error, "invalid image size");
    EXPECT_FALSE(fs::exists(path));

    ASSERT_TRUE(writePng8(path, 2, 1, {0, 1, 128, 255, 255, 254, 3, 0}, error)) << error;
    const Decoded d = decode(path);
    EXPECT_EQ(d.bits, 8);
    EXPECT_EQ(d.type, PNG_COLOR_TYPE_RGB);  // stills are opaque
    EXPECT_EQ(d.values, (std::vector<unsigned>{0, 1, 128, 255, 254, 3}));
    EXPECT_EQ(d.profileName, "sRGB IEC61966-2.1");
    EXPECT_EQ(d.profileDescription, "sRGB IEC61966-2.1");
    const auto c = chunks(readAll(path));
    ASSERT_TRUE(c.count("cICP"));
    EXPECT_EQ(c.at("cICP"), (std::string{1, 13, 0, 1}));
    // Written under a temporary name and moved into place.
    EXPECT_EQ(std::distance(fs::directory_iterator(s.dir), fs::directory_iterator()), 1);
}

TEST(PngFiles, SixteenBitsTaggedPQOrHLG) {
    Scratch s;
    struct Case {
        int kind;
        const char* name;
        char transfer;
    } cases[] = {{1, "Rec. ITU-R BT.2100 PQ", 16}, {2, "Rec. ITU-R BT.2100 HLG", 18}, {0, "Rec. ITU-R BT.2100 PQ", 16}};
    for (const Case& c : cases) {
        std::string error;
        const std::string path = s.path("frame.png");
        const std::vector<std::uint16_t> pixels = {0, 1, 0x1234, 65535, 40000, 20000, 300, 65535};
        ASSERT_TRUE(writePng16(path, 1, 2, pixels, c.kind, error)) << error;
        const Decoded d = decode(path);
        EXPECT_EQ(d.bits, 16);
        EXPECT_EQ(d.values, (std::vector<unsigned>{0, 1, 0x1234, 40000, 20000, 300}));
        EXPECT_EQ(d.profileName, c.name);
        EXPECT_EQ(d.profileDescription, c.name);
        const std::string bytes = readAll(path);
        const auto found = chunks(bytes);
        ASSERT_TRUE(found.count("cICP")) << c.kind;
        EXPECT_EQ(found.at("cICP"), (std::string{9, c.transfer, 0, 1}));
        EXPECT_LT(bytes.find("cICP"), bytes.find("IDAT"));
        EXPECT_FALSE(found.count("sRGB"));
    }
}

TEST(PngFiles, AFolderThatCannotBeWrittenLeavesNothing) {
    Scratch s;
    std::string error;
    std::ofstream(s.path("plain")) << "x";
    EXPECT_FALSE(writePng8(s.path("plain/shot.png"), 1, 1, {1, 2, 3, 4}, error));
    EXPECT_EQ(error, "the file cannot be made there (Not a directory)");
    EXPECT_EQ(std::distance(fs::directory_iterator(s.dir), fs::directory_iterator()), 1);
}

TEST(RevealTarget, FolderOfTheFirstPathWithTheFilesThatExist) {
    Scratch s;
    std::ofstream(s.path("a.mov")) << "x";
    std::ofstream(s.path("b c.mov")) << "x";
    std::string folder;
    std::vector<std::string> items;
    const std::string base = "file://" + s.dir.string();
    cq::platform::revealTarget({s.path("a.mov"), s.path("gone.mov"), "/elsewhere/b c.mov"}, folder, items);
    EXPECT_EQ(folder, base);
    EXPECT_EQ(items, (std::vector<std::string>{base + "/a.mov", base + "/b%20c.mov"}));

    cq::platform::revealTarget({s.path("gone.mov")}, folder, items);
    EXPECT_EQ(folder, base);
    EXPECT_TRUE(items.empty());
    cq::platform::revealTarget({s.path("no/such/file.mov")}, folder, items);
    EXPECT_EQ(folder, "");
    cq::platform::revealTarget({}, folder, items);
    EXPECT_EQ(folder, "");
}

TEST(OpenWithSystem, ReportsWhatTheDesktopCouldNotOpen) {
    Scratch s;
    EXPECT_FALSE(openWithSystem(""));
    EXPECT_FALSE(openWithSystem("cq-no-such-scheme:nothing"));
}

}  // namespace
