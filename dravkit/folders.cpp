#include "dravkit/folders.h"

#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace dravkit {
namespace {

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

std::string dataHome() {
    // A relative XDG_DATA_HOME is invalid and ignored, as the base-folder rules say.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    std::string home = homeFolder();
    if (home.empty()) return {};
    if (home.back() == '/') home.pop_back();
    return home + "/.local/share";
}

}  // namespace

const std::string& localAppDataFolder() {
    static const std::string* folder = new std::string(dataHome());  // never destroyed
    return *folder;
}

}  // namespace dravkit
