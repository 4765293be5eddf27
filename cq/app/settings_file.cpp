#include "cq/app/settings_file.h"

#include "cq/keys/ai_keys.h"
#include "dravkit/folders.h"
#include "dravkit/log.h"
#include "dravkit/sequence/json.h"

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace cq::app {
namespace {

using dravkit::sequence::Json;

// Nearest whole number, halves to even; `fallback` when it does not fit.
std::int64_t wholeNumber(const Json& value, std::int64_t fallback) {
    const std::string& t = value.text;
    bool integerText = !t.empty() && t.find_first_of(".eE") == std::string::npos;
    if (integerText) return value.integer(fallback);
    double d = value.number;
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return fallback;
    int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    double r = std::nearbyint(d);
    std::fesetround(mode);
    return static_cast<std::int64_t>(r);
}

bool boolOr(const Json& v, bool fallback) { return v.kind == Json::Bool ? v.boolean : fallback; }
std::string stringOr(const Json& v, const std::string& fallback) {
    return v.kind == Json::String ? v.text : fallback;
}

bool readWhole(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

MusicKeyStore& installedStore() {
    static MusicKeyStore store;
    return store;
}

std::string storeWrite(const std::string& service, const std::string& key) {
    MusicKeyStore& s = installedStore();
    if (s.write) return s.write(service, key);
    if (key.empty()) return dravkit::clearCredential(musicKeyTarget(service), service);
    return dravkit::writeCredential(musicKeyTarget(service), service, key);
}

bool storeRead(const std::string& service, std::string& key, std::string& error) {
    MusicKeyStore& s = installedStore();
    if (s.read) return s.read(service, key, error);
    return dravkit::readCredential(musicKeyTarget(service), service, key, error);
}

// Moves keys found in the file into the store; only a key that the store
// took and gives back the same leaves the file.
bool moveMusicKeys(const std::vector<std::pair<std::string, std::string>>& found) {
    bool moved = false;
    auto& pending = pendingMusicKeys();
    pending.clear();
    std::vector<std::string> seen;
    for (const auto& [service, key] : found) {
        bool repeated = false;
        for (const auto& s : seen) repeated = repeated || s == service;
        if (repeated) continue;  // a service listed twice keeps its first key
        seen.push_back(service);
        std::string error = storeWrite(service, key);
        std::string back;
        if (error.empty() && storeRead(service, back, error) && back != key)
            error = "the keyring gave back a different key";
        if (error.empty()) {
            moved = true;
            dravkit::logMessage("app", "settings.json: the key of %s (%zu characters) moved to the keyring",
                                service.c_str(), key.size());
        } else {
            pending.emplace_back(service, key);
            dravkit::logMessage("app", "settings.json: the key of %s stays in the file: %s", service.c_str(),
                                error.c_str());
        }
    }
    return moved;
}

}  // namespace

Settings& settings() {
    static Settings values;
    return values;
}

std::vector<std::pair<std::string, std::string>>& pendingMusicKeys() {
    static std::vector<std::pair<std::string, std::string>> keys;
    return keys;
}

std::string settingsPath() {
    std::string folder = dravkit::appFolderName(false);
    if (folder.empty()) return {};
    return folder + "/settings.json";
}

void setMusicKeyStore(MusicKeyStore store) { installedStore() = std::move(store); }

std::string musicKeyTarget(const std::string& service) { return "CadrellQuor.music/" + service; }

std::string musicKey(const std::string& service) {
    std::string key, error;
    if (!storeRead(service, key, error)) return {};
    return key;
}

std::string setMusicKey(const std::string& service, const std::string& key) {
    return storeWrite(service, key);
}

void readSettings() {
    const std::string path = settingsPath();
    if (path.empty()) return;
    std::string text;
    if (!readWhole(path, text)) return;
    Json root;
    std::string error;
    if (!Json::parse(text, root, error) || root.kind != Json::Object) {
        dravkit::logMessage("app", "settings.json not read: %s", error.c_str());
        return;
    }
    Settings& s = settings();
    if (const Json* v = root.find("cq_graphics_engine")) {
        std::string e = stringOr(*v, "auto");
        s.graphicsEngine = (e == "d3d11" || e == "d3d12" || e == "warp") ? e : "auto";
    }
    if (const Json* v = root.find("cq_sample_opened")) s.sampleOpened = boolOr(*v, false);
    if (const Json* v = root.find("cq_memory_budget_mb")) {
        std::int64_t mb = v->kind == Json::Number ? wholeNumber(*v, 5120) : 5120;
        s.memoryBudgetMb = mb < 256 ? 5120 : mb;
    }
    if (const Json* v = root.find("cq_auto_beat_grid")) s.autoBeatGrid = boolOr(*v, true);
    if (const Json* v = root.find("cq_default_template")) s.defaultTemplate = stringOr(*v, "");
    if (const Json* v = root.find("cq_mcp_server")) s.mcpServer = boolOr(*v, true);
    if (const Json* v = root.find("cq_send_diagnostic_logs")) s.sendDiagnosticLogs = boolOr(*v, true);
    if (const Json* v = root.find("cq_ui_language")) s.uiLanguage = stringOr(*v, "");
    if (const Json* v = root.find("cq_update_launched_before")) s.updateLaunchedBefore = boolOr(*v, false);
    if (const Json* v = root.find("cq_update_auto_check")) {
        std::int64_t n = v->kind == Json::Number ? wholeNumber(*v, -1) : -1;
        s.updateAutoCheck = (n == 0 || n == 1) ? int(n) : -1;
    }
    if (const Json* v = root.find("cq_update_last_check"))
        s.updateLastCheck = v->kind == Json::Number ? wholeNumber(*v, 0) : 0;
    bool movedKeys = false;
    if (const Json* v = root.find("cq_music_keys"); v && v->kind == Json::Object) {
        std::vector<std::pair<std::string, std::string>> found;
        for (const auto& [name, value] : v->members)
            if (value.kind == Json::String && !value.text.empty()) found.emplace_back(name, value.text);
        movedKeys = moveMusicKeys(found);
    }
    if (const Json* v = root.find("cq_recent"); v && v->kind == Json::Array)
        for (const Json& e : v->elements)
            if (e.kind == Json::String && !e.text.empty()) s.recent.push_back(e.text);
    // A key that reached the keyring leaves the file now, not at some later
    // change: it is not to stay on disk in the clear.
    if (movedKeys) writeSettings();
}

void writeSettings() {
    const std::string path = settingsPath();
    if (path.empty()) return;
    Json root = Json::makeObject();
    std::string text, error;
    if (readWhole(path, text)) {
        Json old;
        if (Json::parse(text, old, error) && old.kind == Json::Object) root = std::move(old);
    }
    const Settings& s = settings();
    Json recent = Json::makeArray();
    for (const auto& p : s.recent) recent.push(Json::makeString(p));
    Json keys = Json::makeObject();
    for (const auto& [service, key] : pendingMusicKeys()) keys.set(service, Json::makeString(key));
    root.set("cq_graphics_engine", Json::makeString(s.graphicsEngine));
    root.set("cq_recent", std::move(recent));
    root.set("cq_sample_opened", Json::makeBool(s.sampleOpened));
    root.set("cq_memory_budget_mb", Json::makeInt(s.memoryBudgetMb));
    root.set("cq_auto_beat_grid", Json::makeBool(s.autoBeatGrid));
    root.set("cq_default_template", Json::makeString(s.defaultTemplate));
    root.set("cq_mcp_server", Json::makeBool(s.mcpServer));
    root.set("cq_send_diagnostic_logs", Json::makeBool(s.sendDiagnosticLogs));
    root.set("cq_ui_language", Json::makeString(s.uiLanguage));
    root.set("cq_update_launched_before", Json::makeBool(s.updateLaunchedBefore));
    root.set("cq_update_auto_check", Json::makeInt(s.updateAutoCheck));
    root.set("cq_update_last_check", Json::makeInt(s.updateLastCheck));
    root.set("cq_music_keys", std::move(keys));

    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (!replaceFileContents(path, root.pretty() + "\n", error))
        dravkit::logMessage("app", "settings.json not written: %s", error.c_str());
}

bool replaceFileContents(const std::string& path, const std::string& text, std::string& error) {
    const std::string temp = path + "." + std::to_string(::getpid()) + ".tmp";
    // Only the user reads it: the file may hold keys waiting for the keyring.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = temp + ": " + std::strerror(errno);
        return false;
    }
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= std::size_t(n);
    }
    int saved = left > 0 ? (errno ? errno : EIO) : 0;
    if (!saved && ::fsync(fd) != 0) saved = errno;
    if (::close(fd) != 0 && !saved) saved = errno;
    if (!saved && ::rename(temp.c_str(), path.c_str()) != 0) saved = errno;
    if (saved) {
        ::unlink(temp.c_str());
        error = path + ": " + std::strerror(saved);
        return false;
    }
    return true;
}

}  // namespace cq::app
