#pragma once
// A fontconfig configuration of the tests' own: a temporary fonts folder
// with links to a few installed faces, never the machine's configuration.
// A binary whose code asks fontconfig sets FONTCONFIG_FILE before main
// with CQ_TEST_FONT_CONFIG.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fonttest {

inline const char* const kNotoSans = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
inline const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// Writes the folder and its fonts.conf ("sans-serif" prefers `sansFamily`)
// under $HOME and answers the configuration file's path.
inline std::string makeFontConfig(const std::string& name, const std::vector<std::string>& files,
                                  const std::string& sansFamily) {
    namespace fs = std::filesystem;
    const char* home = std::getenv("HOME");
    const fs::path dir = fs::path(home ? home : fs::temp_directory_path().c_str()) / "fontconfig" / name;
    fs::remove_all(dir);
    fs::create_directories(dir / "fonts");
    for (const std::string& f : files) fs::create_symlink(f, dir / "fonts" / fs::path(f).filename());
    const fs::path conf = dir / "fonts.conf";
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                        << "  <dir>" << (dir / "fonts").string() << "</dir>\n"
                        << "  <cachedir>" << (dir / "cache").string() << "</cachedir>\n"
                        << "  <alias><family>sans-serif</family><prefer><family>" << sansFamily
                        << "</family></prefer></alias>\n</fontconfig>\n";
    return conf.string();
}

// The process's configuration: Noto Sans as the interface sans (it has
// neither check mark nor triangle), DejaVu Sans for the signs, Noto Sans CJK.
inline bool useTestFontConfig() {
    const std::string conf = makeFontConfig("process", {kNotoSans, kDejaVuSans, kNotoCjk}, "Noto Sans");
    return setenv("FONTCONFIG_FILE", conf.c_str(), 1) == 0;
}

}  // namespace fonttest

// Set before main, while no other thread runs.
#define CQ_TEST_FONT_CONFIG \
    [[maybe_unused]] static const bool cqTestFontConfig = fonttest::useTestFontConfig()
