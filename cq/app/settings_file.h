#pragma once
// The user's preferences: settings.json in the data folder of the
// interactive instance, read once at start into process-wide values and
// rewritten whole after each change. The music services' keys live in the
// user's keyring, never in the file.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace cq::app {

struct Settings {
    std::string graphicsEngine = "auto";  // "auto", "d3d11", "d3d12" or "warp"
    std::vector<std::string> recent;
    bool sampleOpened = false;
    std::int64_t memoryBudgetMb = 5120;
    bool autoBeatGrid = true;
    std::string defaultTemplate;
    bool mcpServer = true;
    bool sendDiagnosticLogs = true;
    std::string uiLanguage;  // empty: the system's language
    bool updateLaunchedBefore = false;
    int updateAutoCheck = -1;  // -1 not asked yet, 0 off, 1 on
    std::int64_t updateLastCheck = 0;
};

// The process-wide values (UI thread).
Settings& settings();

// <data folder>/CadrellQuor/settings.json, for automation runs too; empty
// when the data folder is unknown.
std::string settingsPath();

// Reads the file into settings(); missing keys leave their values as they
// are. Keys found under "cq_music_keys" are moved into the keyring; those the
// keyring did not take and give back stay in the file.
void readSettings();
// Writes every value, keeping members the editor does not know. The text
// goes to a temporary file beside settings.json that then replaces it, so a
// failed write leaves the previous file whole; a failure is logged.
void writeSettings();

// Music keys waiting in the file because the keyring refused them, as
// (service, key) in file order.
std::vector<std::pair<std::string, std::string>>& pendingMusicKeys();

// The music services' keys. A missing key reads as empty; an empty key
// deletes the service's entry. Both go through the installed store.
std::string musicKey(const std::string& service);
// Empty on success, else the reason.
std::string setMusicKey(const std::string& service, const std::string& key);

// Where the music keys are kept: the Secret Service unless replaced (tests).
struct MusicKeyStore {
    // Empty on success, else the reason; an empty key removes the entry.
    std::function<std::string(const std::string& service, const std::string& key)> write;
    // False with the reason when the store could not be read.
    std::function<bool(const std::string& service, std::string& key, std::string& error)> read;
};
// An empty store (no functions) restores the Secret Service.
void setMusicKeyStore(MusicKeyStore store);
// The keyring target of a music service's key.
std::string musicKeyTarget(const std::string& service);

// Writes `text` to a temporary file in the target's folder, flushes it to
// disk and moves it over the target. On failure the target is untouched,
// the temporary file removed and the reason given.
bool replaceFileContents(const std::string& path, const std::string& text, std::string& error);

}  // namespace cq::app
