#include "dravkit/folders.h"

#include "dravkit/translation.h"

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

// An XDG base folder: the variable when it holds an absolute path (a
// relative one is invalid and ignored, as the base-folder rules say), else
// the fallback below the home folder.
std::string xdgFolder(const char* variable, const char* underHome) {
    const char* xdg = std::getenv(variable);
    if (xdg && xdg[0] == '/') return xdg;
    std::string home = homeFolder();
    if (home.empty()) return {};
    if (home.back() == '/') home.pop_back();
    return home + "/" + underHome;
}

std::string dataHome() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }

std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return {};
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace

const std::string& localAppDataFolder() {
    static const std::string* folder = new std::string(dataHome());  // never destroyed
    return *folder;
}

std::string localAppDataSubfolder(const std::string& name) { return join(localAppDataFolder(), name); }

std::string appFolderName(bool automation) {
    return localAppDataSubfolder(automation ? "CadrellQuor.automation" : "CadrellQuor");
}

std::string cachesFolder() {
    static const std::string* base = new std::string(xdgFolder("XDG_CACHE_HOME", ".cache"));
    if (base->empty()) return {};
    return join(join(*base, "CadrellQuor"), "Caches");
}

std::u16string uiFontFamily(bool semibold) {
    // The installed counterparts of the interface fonts, by script.
    const std::string& code = uiLanguage();
    if (code == "ja") return u"Noto Sans CJK JP";
    if (code == "ko") return u"Noto Sans CJK KR";
    if (code == "zh-Hans") return u"Noto Sans CJK SC";
    if (code == "zh-Hant") return u"Noto Sans CJK TC";
    return semibold ? u"Noto Sans SemiBold" : u"Noto Sans";
}

double textWidthFactor() {
    const std::string& code = uiLanguage();
    if (code == "de" || code == "ru") return 1.3;
    if (code == "fr" || code == "es" || code == "it" || code == "pt-BR" || code == "nl") return 1.15;
    return 1.0;
}

int lockPixelBufferBase(void*, unsigned long long) { return -6660; }

}  // namespace dravkit
