// settings.json as found on disk: it reads into values the editor can use,
// and what is written from them reads back to the same file.
#include "cq/app/settings_file.h"
#include "fuzz/fuzz_input.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> gKeyring;
bool gKeyringRefuses = false;
fs::path gFolder;

void removeFolder() {
    std::error_code ec;
    fs::remove_all(gFolder, ec);
}

// A data folder of the run's own and a keyring in memory, once per process.
void setUp() {
    static const bool done = [] {
        std::string pattern = (fs::temp_directory_path() / "cq-fuzz-settings-XXXXXX").string();
        fuzz::check(::mkdtemp(pattern.data()) != nullptr, "a scratch folder is made");
        gFolder = pattern;
        ::setenv("XDG_DATA_HOME", pattern.c_str(), 1);
        std::atexit(removeFolder);
        cq::app::setMusicKeyStore({
            [](const std::string& service, const std::string& key) -> std::string {
                if (gKeyringRefuses) return "the keyring is locked";
                if (key.empty()) gKeyring.erase(service);
                else gKeyring[service] = key;
                return {};
            },
            [](const std::string& service, std::string& key, std::string&) {
                auto it = gKeyring.find(service);
                key = it == gKeyring.end() ? std::string() : it->second;
                return true;
            },
        });
        return true;
    }();
    (void)done;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reads the file into fresh values, checks them and writes them back.
std::string readAndWrite(const std::string& path) {
    cq::app::settings() = cq::app::Settings();
    cq::app::pendingMusicKeys().clear();
    cq::app::readSettings();
    const cq::app::Settings& s = cq::app::settings();
    fuzz::check(s.graphicsEngine == "auto" || s.graphicsEngine == "d3d11" || s.graphicsEngine == "d3d12" ||
                    s.graphicsEngine == "warp",
                "the graphics engine is one the editor knows", s.graphicsEngine);
    fuzz::check(s.memoryBudgetMb >= 256, "the memory budget is usable");
    fuzz::check(s.updateAutoCheck >= -1 && s.updateAutoCheck <= 1, "the update choice is one of three");
    for (const std::string& r : s.recent) fuzz::check(!r.empty(), "no recent file is empty");
    cq::app::writeSettings();
    return fileText(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    setUp();
    fuzz::Input input(data, size);
    gKeyringRefuses = input.take<std::uint8_t>() & 1;
    gKeyring.clear();
    const std::string path = cq::app::settingsPath();
    fuzz::check(!path.empty(), "settings.json has a place");
    fs::create_directories(fs::path(path).parent_path());
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << input.rest();
    }
    const std::string written = readAndWrite(path);
    fuzz::check(readAndWrite(path) == written, "written settings read back to the same file", written);
    return 0;
}
