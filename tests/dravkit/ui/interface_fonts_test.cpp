// The interface faces of a vector context, over a font layer that serves the
// Mac paths with installed DejaVu files and a collection made from them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <unistd.h>

#include "compat/nanovg/nanovg.h"
#include "dravkit/log.h"
#include "dravkit/ui/interface_fonts.h"
#include "dravkit/ui/ui.h"
#include "tests/dravkit/ui/ui_env.h"

namespace dravkit::ui {
namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";
constexpr const char* kAvenir = "/System/Library/Fonts/Avenir.ttc";
constexpr const char* kSfns = "/System/Library/Fonts/SFNS.ttf";
constexpr const char* kArial = "/System/Library/Fonts/Supplemental/Arial.ttf";
constexpr const char* kMenlo = "/System/Library/Fonts/Menlo.ttc";
constexpr const char* kSymbols = "/System/Library/Fonts/Supplemental/Arial Unicode.ttf";

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + std::size_t(i)] = char(v >> (24 - 8 * i));
}
std::uint32_t get32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(s[at + std::size_t(i)]);
    return v;
}

// A collection of whole font files: each file's table offsets moved by
// where it lands.
std::string collectionOf(const std::vector<std::string>& files) {
    std::string out = "ttcf";
    out.append(8 + 4 * files.size(), '\0');
    put32(out, 4, 0x00010000);
    put32(out, 8, std::uint32_t(files.size()));
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string font = readAll(files[i]);
        const std::uint32_t base = std::uint32_t(out.size());
        const unsigned tables = static_cast<unsigned char>(font[4]) << 8 | static_cast<unsigned char>(font[5]);
        for (unsigned t = 0; t < tables; ++t) put32(font, 12 + 16 * t + 8, get32(font, 12 + 16 * t + 8) + base);
        put32(out, 12 + 4 * i, base);
        out += font;
        out.append((4 - out.size() % 4) % 4, '\0');
    }
    return out;
}

std::string scratch(const std::string& name, const std::string& bytes) {
    const auto dir = std::filesystem::temp_directory_path() / ("cq-interface-fonts-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

FontFaceInfo face(int index, const char* name, float capHeight = 0.6f) {
    FontFaceInfo f;
    f.faceIndex = index;
    f.fullName = name;
    f.capHeight = capHeight;
    return f;
}

// A font layer serving Mac paths with the files of `served`; it counts the
// reads of each path.
struct FakeFonts {
    std::map<std::string, std::string> served;
    std::map<std::string, std::vector<FontFaceInfo>> faces;
    std::vector<std::string> cjk;
    std::map<std::string, int> reads;

    void install() {
        FontFiles f;
        f.exists = [this](const std::string& p) { return served.count(p) && std::filesystem::is_regular_file(served[p]); };
        f.faces = [this](const std::string& p) { return faces.count(p) ? faces[p] : std::vector<FontFaceInfo>(); };
        f.data = [this](const std::string& p, int& length) -> unsigned char* {
            ++reads[p];
            length = 0;
            if (!served.count(p)) return nullptr;
            const std::string bytes = readAll(served[p]);
            if (bytes.empty()) return nullptr;
            auto* data = static_cast<unsigned char*>(std::malloc(bytes.size()));
            std::memcpy(data, bytes.data(), bytes.size());
            length = int(bytes.size());
            return data;
        };
        f.servingFile = [this](const std::string& p) { return served.count(p) ? served[p] : p; };
        f.ownFaceName = [](const std::string& n) {
            return n == "Avenir Roman" ? std::string("Nunito Sans Regular") : std::string();
        };
        f.cjkFiles = [this] { return cjk; };
        setFontFiles(std::move(f));
    }
};

class InterfaceFontsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Faces 0 to 3: Serif, Serif Bold, Sans Bold, Sans Mono.
        avenir = scratch("Avenir.ttc", collectionOf({kDejaVu + "DejaVuSerif.ttf", kDejaVu + "DejaVuSerif-Bold.ttf",
                                                      kDejaVu + "DejaVuSans-Bold.ttf", kDejaVu + "DejaVuSansMono.ttf"}));
        fonts.served = {{kAvenir, avenir},
                        {kSfns, kDejaVu + "DejaVuSans.ttf"},
                        {kMenlo, kDejaVu + "DejaVuSansMono.ttf"},
                        {kSymbols, kDejaVu + "DejaVuSans.ttf"}};
        fonts.faces[kAvenir] = {face(0, "Avenir Light"), face(1, "Avenir Book"), face(2, "Avenir Roman", 0.7f),
                                face(3, "Avenir Medium")};
        fonts.faces[kSfns] = {face(0, "DejaVu Sans", 0.7f)};
        fonts.faces[kSymbols] = fonts.faces[kSfns];
        faceMetricsTable().clear();
        from = logCount();
    }
    void TearDown() override {
        setFontFiles(FontFiles());
        faceMetricsTable().clear();  // other tests draw "sans" unscaled
    }

    // The calibration text's advance at size 100 in a face of the context.
    static float width(NVGcontext* vg, const char* face, float size = 100) {
        nvgFontFace(vg, face);
        nvgFontSize(vg, size);
        return nvgTextBounds(vg, 0, 0, kCalibrationText, nullptr, nullptr);
    }
    // The same in a face loaded anew from a file.
    static float widthOfFile(NVGcontext* vg, const std::string& file, int index = 0) {
        const std::string name = "probe " + file + std::to_string(index);
        nvgCreateFontAtIndex(vg, name.c_str(), file.c_str(), index);
        return width(vg, name.c_str());
    }
    std::vector<std::string> lines(const char* tag) const {
        std::vector<std::string> out;
        for (const LogEntry& e : logLinesSince(std::size_t(logCount() - from)))
            if (e.tag == tag) out.push_back(e.text);
        return out;
    }

    FakeFonts fonts;
    std::string avenir;
    std::uint64_t from = 0;
};

TEST_F(InterfaceFontsTest, AvenirFacesAreMatchedInWidthToTheReferenceFace) {
    fonts.install();
    uitest::Recording rec(false);
    InterfaceFonts out;
    ASSERT_TRUE(loadInterfaceFonts(rec.vg, out));
    EXPECT_STREQ(out.textFont, kAvenir);
    EXPECT_STREQ(out.monoFont, kMenlo);
    // "sans" is the collection's face 2, "sans-bold" its face 3.
    EXPECT_FLOAT_EQ(width(rec.vg, "sans"), widthOfFile(rec.vg, avenir, 2));
    EXPECT_FLOAT_EQ(width(rec.vg, "sans-bold"), widthOfFile(rec.vg, avenir, 3));
    const float sf = width(rec.vg, "sf");
    EXPECT_FLOAT_EQ(sf, widthOfFile(rec.vg, kDejaVu + "DejaVuSans.ttf"));
    // Drawn at their scales, both measure the calibration text as "sf" does.
    for (const char* name : {"sans", "sans-bold"}) {
        ASSERT_TRUE(faceMetricsTable().count(name)) << name;
        const FaceMetrics m = faceMetricsTable()[name];
        EXPECT_NE(m.scale, 1.0f) << name;
        EXPECT_NEAR(width(rec.vg, name, 100 * m.scale), sf, sf * 0.005f) << name;
    }
    const std::vector<std::string> ui = lines("ui");
    ASSERT_FALSE(ui.empty());
    EXPECT_NE(ui[0].find("fonts: the text Nunito Sans Regular (for the Mac's Avenir Roman) (face 2 of " + avenir),
              std::string::npos)
        << ui[0];
    EXPECT_NE(ui[0].find("the headers and accent labels Avenir Medium (face 3)"), std::string::npos) << ui[0];
}

TEST_F(InterfaceFontsTest, WithoutTheCollectionBothSansFacesAreTheReferenceFace) {
    struct Case {
        const char* what;
        std::function<void(FakeFonts&)> change;
        const char* textFont;
    };
    const Case cases[] = {
        {"no Avenir", [](FakeFonts& f) { f.served.erase(kAvenir); }, kSfns},
        {"no Medium or Heavy", [](FakeFonts& f) { f.faces[kAvenir].pop_back(); }, kSfns},
        {"Arial as the reference",
         [](FakeFonts& f) {
             f.served.erase(kAvenir);
             f.served[kArial] = f.served[kSfns];
             f.served.erase(kSfns);
         },
         kArial},
    };
    for (const Case& c : cases) {
        SetUp();
        c.change(fonts);
        fonts.install();
        uitest::Recording rec(false);
        InterfaceFonts out;
        ASSERT_TRUE(loadInterfaceFonts(rec.vg, out)) << c.what;
        EXPECT_STREQ(out.textFont, c.textFont) << c.what;
        const float reference = widthOfFile(rec.vg, kDejaVu + "DejaVuSans.ttf");
        EXPECT_FLOAT_EQ(width(rec.vg, "sans"), reference) << c.what;
        EXPECT_FLOAT_EQ(width(rec.vg, "sans-bold"), reference) << c.what;
        EXPECT_TRUE(faceMetricsTable().empty()) << c.what;
        if (fonts.served.count(kAvenir) == 0) EXPECT_LT(nvgFindFont(rec.vg, "sf"), 0) << c.what;
        const std::vector<std::string> ui = lines("ui");
        ASSERT_FALSE(ui.empty()) << c.what;
        EXPECT_NE(ui[0].find("(Nunito Sans, for the Mac's Avenir, not found in "), std::string::npos) << ui[0];
    }
}

TEST_F(InterfaceFontsTest, NoReferenceFaceMakesNoFonts) {
    fonts.served.erase(kSfns);  // the Avenir substitute alone is not enough
    fonts.install();
    uitest::Recording rec(false);
    const int before = nvgFindFont(rec.vg, "mono");
    InterfaceFonts out;
    EXPECT_FALSE(loadInterfaceFonts(rec.vg, out));
    EXPECT_EQ(out.textFont, nullptr);
    EXPECT_EQ(nvgFindFont(rec.vg, "mono"), before);
    EXPECT_LT(nvgFindFont(rec.vg, "symbols"), 0);
    bool logged = false;
    for (const LogEntry& e : logLinesSince(std::size_t(logCount() - from)))
        logged |= e.text.find("no usable UI font found (Avenir.ttc, SFNS.ttf or Arial.ttf)") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(InterfaceFontsTest, AFaceWithoutAdvanceKeepsScaleOne) {
    // DejaVu Sans with every advance 0: one horizontal metric, of width 0.
    std::string font = readAll(kDejaVu + "DejaVuSans.ttf");
    const unsigned tables = static_cast<unsigned char>(font[4]) << 8 | static_cast<unsigned char>(font[5]);
    for (unsigned t = 0; t < tables; ++t) {
        const std::string tag = font.substr(12 + 16 * t, 4);
        const std::uint32_t at = get32(font, 12 + 16 * t + 8);
        if (tag == "hhea") font[at + 34] = 0, font[at + 35] = 1;
        if (tag == "hmtx") font[at] = 0, font[at + 1] = 0;
        if (tag == "kern" || tag == "GPOS") font.replace(12 + 16 * t, 4, "zzzz");  // no kerning either
    }
    const std::string flat = scratch("flat.ttf", font);
    fonts.served[kAvenir] = scratch("FlatAvenir.ttc", collectionOf({flat, flat, flat, kDejaVu + "DejaVuSans-Bold.ttf"}));
    fonts.install();
    uitest::Recording rec(false);
    InterfaceFonts out;
    ASSERT_TRUE(loadInterfaceFonts(rec.vg, out));
    EXPECT_EQ(width(rec.vg, "sans"), 0.0f);
    EXPECT_EQ(faceMetricsTable()["sans"].scale, 1.0f);
    EXPECT_NE(faceMetricsTable()["sans-bold"].scale, 1.0f);
}

TEST_F(InterfaceFontsTest, FallbacksAndCjkBytesReadOncePerProcess) {
    fonts.served["/cjk/a"] = kDejaVu + "DejaVuSerif.ttf";
    fonts.served["/cjk/b"] = kDejaVu + "DejaVuSans-Bold.ttf";
    fonts.cjk = {"/cjk/a", "/cjk/unreadable", "/cjk/b"};
    fonts.install();
    for (int window = 0; window < 2; ++window) {
        uitest::Recording rec(false);
        InterfaceFonts out;
        ASSERT_TRUE(loadInterfaceFonts(rec.vg, out));
        EXPECT_GE(nvgFindFont(rec.vg, "cjk0"), 0);
        EXPECT_LT(nvgFindFont(rec.vg, "cjk1"), 0);  // its file could not be read
        EXPECT_GE(nvgFindFont(rec.vg, "cjk2"), 0);
        EXPECT_GE(nvgFindFont(rec.vg, "symbols"), 0);
        EXPECT_EQ(fonts.reads["/cjk/a"], 1) << window;
        EXPECT_EQ(fonts.reads["/cjk/b"], 1) << window;
        EXPECT_EQ(fonts.reads["/cjk/unreadable"], window + 1);  // tried again for each context
        EXPECT_EQ(fonts.reads[kSfns], window + 1);              // other faces are read per context
    }
    const std::vector<std::string> ui = lines("ui");
    std::size_t symbols = 0, cjk = 0;
    for (const std::string& l : ui) {
        symbols += l.find("for the signs the UI's faces have not, behind 4 face(s)") != std::string::npos;
        cjk += l.find("fonts: /cjk/a, /cjk/b for the Chinese, Japanese and Korean characters the UI's faces have "
                      "not (8 fallback(s) added)") != std::string::npos;
    }
    EXPECT_EQ(symbols, 2u);
    EXPECT_EQ(cjk, 2u);
}

}  // namespace
}  // namespace dravkit::ui
