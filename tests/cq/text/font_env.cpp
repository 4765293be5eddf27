#include "tests/cq/text/font_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fonttest {

const char* const kNotoSans = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

std::string makeFontConfig(const std::string& name, const std::vector<std::string>& files,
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

namespace {
// The process's own answers (the interface's roles) come from this
// configuration: set before main, while no other thread runs.
[[maybe_unused]] const bool configured = [] {
    const std::string conf = makeFontConfig("process", {kNotoSans, kDejaVuSans, kNotoCjk}, "Noto Sans");
    return setenv("FONTCONFIG_FILE", conf.c_str(), 1) == 0;
}();
}  // namespace

}  // namespace fonttest
