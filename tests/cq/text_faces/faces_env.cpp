#include "tests/cq/text_faces/faces_env.h"

#include "tests/font_env.h"

#include <cstdlib>
#include <filesystem>

namespace facestest {

namespace {

std::string folder() {
    const char* home = std::getenv("HOME");
    return (std::filesystem::path(home ? home : "/tmp") / "test-fonts").string();
}

// Before main, while no other thread runs and fontconfig is not started.
bool makeConfig() {
    const char* data = std::getenv("CQ_TEST_DATA");
    const std::string script = std::string(data ? data : "tests/data") + "/fonts/make-test-fonts.py";
    std::filesystem::remove_all(folder());
    if (std::system(("/usr/bin/python3 '" + script + "' '" + folder() + "'").c_str()) != 0) return false;
    std::vector<std::string> files{fonttest::kNotoSans, fonttest::kDejaVuSans};
    for (const auto& entry : std::filesystem::directory_iterator(folder())) files.push_back(entry.path().string());
    const std::string conf = fonttest::makeFontConfig("faces", files, "Noto Sans");
    return setenv("FONTCONFIG_FILE", conf.c_str(), 1) == 0;
}

[[maybe_unused]] const bool configMade = makeConfig();

}  // namespace

std::string testFontsFolder() { return folder(); }

}  // namespace facestest
