// Font paths of documents served by the own collections or installed faces,
// and the interface faces those give a window's vector context.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "compat/nanovg/nanovg.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "cq/text/font_faces.h"
#include "cq/text/font_paths.h"
#include "cq/text/interface_fonts.h"
#include "dravkit/ui/interface_fonts.h"
#include "tests/font_env.h"

namespace cq::text {
namespace {

namespace fs = std::filesystem;

fs::path scratch(const std::string& name) {
    const fs::path dir = fs::path(std::getenv("HOME")) / "font-paths" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void touch(const fs::path& file, const std::string& bytes = "x") {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST(FontPaths, OwnFontsFolderBesideOrAboveTheExecutable) {
    const fs::path root = scratch("own");
    touch(root / "third_party/fonts/nunito-sans/NunitoSans.ttc");
    touch(root / "beside/bin/fonts/nunito-sans/NunitoSans.ttc");
    touch(root / "beside/third_party/fonts/nunito-sans/NunitoSans.ttc");
    fs::create_directories(root / "folder/fonts/nunito-sans/NunitoSans.ttc");  // a folder is not the probe
    struct Case {
        const char* exe;
        std::string folder;
    };
    const Case cases[] = {
        {"a/b/cq", (root / "third_party/fonts").string()},      // two folders up
        {"a/b/c/d/cq", (root / "third_party/fonts").string()},  // the fifth folder, counting its own
        {"a/b/c/d/e/cq", ""},                                   // too far
        {"beside/bin/cq", (root / "beside/bin/fonts").string()},
        {"folder/cq", (root / "third_party/fonts").string()},
    };
    for (const Case& c : cases) EXPECT_EQ(findOwnFontsFolder((root / c.exe).string()), c.folder) << c.exe;
    EXPECT_EQ(findOwnFontsFolder("cq"), "");
}

TEST(FontPaths, MacPathsAndNamesFindTheirRows) {
    EXPECT_NE(macFontFile("/System/Library/Fonts/Menlo.ttc"), nullptr);
    EXPECT_EQ(macFontFile("/System/Library/Fonts/menlo.ttc"), nullptr);  // paths: case matters
    EXPECT_EQ(fontFileFor("/System/Library/Fonts/menlo.ttc"), "/System/Library/Fonts/menlo.ttc");
    ASSERT_NE(macFaceByFullName("avenir ROMAN"), nullptr);  // names: it does not
    EXPECT_STREQ(macFaceByFullName("avenir ROMAN")->ownFace, "Nunito Sans Regular");
    EXPECT_STREQ(macFaceByPostScriptName("helveticaneue-condensedblack")->ownFace, "Archivo Condensed Black");
    EXPECT_EQ(macFaceByFullName("Avenir"), nullptr);
    EXPECT_EQ(macFacesOfFamily("gill sans").size(), 5u);

    using Faces = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(macFacesInFile("/System/Library/Fonts/Menlo.ttc"), (Faces{{0, "Menlo Regular"}, {1, "Menlo Bold"}}));
    EXPECT_TRUE(macFacesInFile("/System/Library/Fonts/SFNS.ttf").empty());      // a role row
    EXPECT_TRUE(macFacesInFile("/System/Library/Fonts/SFNSMono.ttf").empty());  // no face row names it
    EXPECT_EQ(macFamilies(), (std::vector<std::string>{"Avenir", "Avenir Next", "Didot", "Futura", "Gill Sans",
                                                       "Helvetica Neue", "Menlo"}));
}

TEST(FontPaths, WithoutTheOwnFolderMacPathsStayAndRolesAreServed) {
    ASSERT_EQ(ownFontsFolder(), "");  // nothing beside the test binary
    const std::string avenir = "/System/Library/Fonts/Avenir.ttc";
    EXPECT_EQ(fontFileFor(avenir), avenir);
    EXPECT_FALSE(fontFileExists(avenir));
    EXPECT_EQ(describeFace("Avenir Roman", avenir), "Avenir Roman (" + avenir + ")");
    // SF is the interface sans of the test's configuration either way.
    const std::string sf = fontFileFor("/System/Library/Fonts/SFNS.ttf");
    EXPECT_EQ(fs::path(sf).filename(), "NotoSans-Regular.ttf");
    EXPECT_EQ(describeFace("SF", "/System/Library/Fonts/SFNS.ttf"), "SF (" + sf + ")");
    const std::string table = describeMacFaces();
    EXPECT_EQ(table.rfind("Avenir Light = Nunito Sans Light, Avenir Book = Nunito Sans Regular", 0), 0u);
    EXPECT_NE(table.find("(OFL, included: their folder NOT found); SF = Noto Sans, "), std::string::npos) << table;
}

TEST(FontPaths, FontconfigAnswersTheRoles) {
    using fonttest::kDejaVuSans, fonttest::kNotoCjk, fonttest::kNotoSans;
    const FontRoles all = findFontRoles(
        fonttest::makeFontConfig("all", {kNotoSans, kDejaVuSans, kNotoCjk}, "Noto Sans"));
    auto name = [](const std::string& p) { return fs::path(p).filename().string(); };
    EXPECT_EQ(name(all.interfaceSans), "NotoSans-Regular.ttf");
    EXPECT_EQ(all.interfaceSansFamily, "Noto Sans");
    EXPECT_FALSE(all.arial.empty());
    // Noto Sans has neither sign: the symbols come from a face that has both.
    EXPECT_NE(name(all.symbols), "NotoSans-Regular.ttf");
    EXPECT_FALSE(all.symbols.empty());
    ASSERT_EQ(all.cjk.size(), 1u);  // one collection serves the three languages
    EXPECT_EQ(name(all.cjk[0]), "NotoSansCJK-Regular.ttc");
    ASSERT_FALSE(all.fallback.empty());
    EXPECT_EQ(all.fallback[0], all.cjk[0]);

    const FontRoles latin = findFontRoles(fonttest::makeFontConfig("latin", {kDejaVuSans}, "DejaVu Sans"));
    EXPECT_EQ(name(latin.interfaceSans), "DejaVuSans.ttf");
    EXPECT_EQ(latin.symbols, latin.interfaceSans);
    EXPECT_TRUE(latin.cjk.empty());  // no face covers the languages
    EXPECT_EQ(latin.fallback, std::vector<std::string>{latin.interfaceSans});

    const FontRoles none = findFontRoles((scratch("none") / "missing.conf").string());
    EXPECT_TRUE(none.interfaceSans.empty());
    EXPECT_TRUE(none.fallback.empty());
}

TEST(FontPaths, OnlyRegularFilesAreRead) {
    const fs::path dir = scratch("bytes");
    touch(dir / "empty.ttf", "");
    touch(dir / "four.ttf", "abcd");
    const std::string fifo = (dir / "pipe.ttf").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int length = -1;
    EXPECT_EQ(fontFileData((dir / "empty.ttf").string(), length), nullptr);
    EXPECT_EQ(length, 0);
    unsigned char* four = fontFileData((dir / "four.ttf").string(), length);
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(four), 4), "abcd");
    std::free(four);
    // Neither a FIFO (no writer: opening it would block) nor a folder.
    for (const std::string& p : {fifo, dir.string(), std::string("/dev/zero")}) {
        EXPECT_TRUE(fontFileBytes(p).empty()) << p;
        EXPECT_EQ(fontFileData(p, length), nullptr) << p;
        EXPECT_TRUE(fontFileFaces(p).empty()) << p;
    }
}

TEST(FontPaths, TheBuiltCollectionsHoldTheFacesAtTheirIndices) {
    if (!fs::is_directory(CQ_OWN_FONTS)) GTEST_SKIP() << "no collections were built";
    const fs::path program = fs::path(CQ_OWN_FONTS).parent_path() / "cadrell-quor";
    ASSERT_EQ(findOwnFontsFolder(program.string()), CQ_OWN_FONTS);  // the program finds them
    for (const MacFace& row : macFaces()) {
        const std::vector<FontFace> faces = fontFileFaces(std::string(CQ_OWN_FONTS) + "/" + row.ownFile);
        ASSERT_GT(faces.size(), std::size_t(row.ownIndex)) << row.ownFile;
        EXPECT_EQ(faces[std::size_t(row.ownIndex)].name, row.ownFace) << row.fullName;
    }
}

// --- the interface faces on the GPU ---------------------------------------------------

struct Drawn {
    std::vector<std::uint8_t> px;
    int ink = 0;  // pixels the text touched
};

// `text` drawn white in "sans" at 40 px on black, read back.
Drawn draw(NVGcontext* vg, cq::gpu::Target* target, const char* text) {
    constexpr int w = 256, h = 64;
    Drawn d;
    cq::gpu::useTarget(target);
    cq::gpu::beginFrame(w, h, 0, 0, 0);
    nvgBeginFrame(vg, float(w), float(h), 1);
    nvgFontFace(vg, "sans");
    nvgFontSize(vg, 40);
    nvgFillColor(vg, nvgRGBA(255, 255, 255, 255));
    nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    nvgText(vg, 8, 32, text, nullptr);
    nvgEndFrame(vg);
    cq::gpu::endFrame();
    cq::gpu::present();
    d.px.assign(std::size_t(w) * h * 4, 0);
    EXPECT_TRUE(cq::gpu::readTexturePixels(cq::gpu::targetTexture(target), 0, 0, w, h, cq::gpu::ReadRGBA8,
                                           d.px.data(), w * 4));
    for (std::size_t i = 0; i < d.px.size(); i += 4) d.ink += d.px[i] > 128;
    return d;
}

std::size_t differing(const Drawn& a, const Drawn& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.px.size(); i += 4) n += (a.px[i] > 128) != (b.px[i] > 128);
    return n;
}

TEST(InterfaceGlyphs, SignsAndCjkComeFromTheFallbacksNotAsBoxes) {
    ASSERT_TRUE(cq::gpu::ensureRunning()) << cq::gpu::lastError();
    installInterfaceFontFiles();
    NVGcontext* vg = cq::gpu::createVgContext();
    ASSERT_NE(vg, nullptr);
    cq::gpu::Target* target = cq::gpu::offscreenFrameBuffer(256, 64);
    ASSERT_NE(target, nullptr);
    dravkit::ui::InterfaceFonts fonts;
    ASSERT_TRUE(dravkit::ui::loadInterfaceFonts(vg, fonts));
    EXPECT_STREQ(fonts.textFont, "/System/Library/Fonts/SFNS.ttf");  // no own collections here
    EXPECT_GE(nvgFindFont(vg, "symbols"), 0);
    EXPECT_GE(nvgFindFont(vg, "cjk0"), 0);
    struct Case {
        const char* text;
        const char* boxes;  // as many characters that no face has
    };
    const Case cases[] = {
        {"日本語", "\U0010FFFD\U0010FFFD\U0010FFFD"},
        {"✓", "\U0010FFFD"},
        {"▾", "\U0010FFFD"},
    };
    for (const Case& c : cases) {
        const Drawn text = draw(vg, target, c.text);
        const Drawn boxes = draw(vg, target, c.boxes);
        EXPECT_GT(text.ink, 20) << c.text;
        EXPECT_GT(differing(text, boxes), std::size_t(text.ink / 3)) << c.text;
    }
    cq::gpu::releaseTarget(target);
    cq::gpu::deleteVgContext(vg);
}

}  // namespace
}  // namespace cq::text
