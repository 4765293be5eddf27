#include "cq/app/settings_changes.h"

#include "cq/app/doc_window.h"
#include "cq/app/settings_file.h"
#include "dravkit/log.h"
#include "dravkit/translation.h"
#include "quor/anim/utf8.h"
#include "quor/app/memory_watchdog.h"
#include "quor/beats/beat_grid.h"

namespace cq::app {

namespace {

// Stores `value` and rewrites the file; false when it was already stored.
template <typename T>
bool store(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    writeSettings();
    return true;
}

std::string languageInUse() {
    const int index = dravkit::uiLanguageIndex(dravkit::uiLanguage());
    if (index < 0) return dravkit::uiLanguage();
    std::vector<std::uint32_t> points;
    for (const char16_t* p = dravkit::uiLanguageNativeName(index); p && *p; ++p) points.push_back(*p);
    return quor::utf8FromCodePoints(points);
}

}  // namespace

void applyInterfaceLanguage(const std::string& language) {
    if (!store(settings().uiLanguage, language)) return;
    dravkit::logMessage("app", "Settings > General > Language: %s (from the next start; now %s)",
                        language.empty() ? "automatic (Linux)" : language.c_str(), languageInUse().c_str());
}

void applyGraphicsEngine(const std::string& engine) {
    if (!store(settings().graphicsEngine, engine)) return;
    dravkit::logMessage("app", "Settings > Graphics: the graphics engine set to %s (from the next start)",
                        engine.c_str());
}

void applyMemoryBudget(std::int64_t megabytes) {
    if (!store(settings().memoryBudgetMb, megabytes)) return;
    quor::setMemoryBudget(static_cast<int>(megabytes));
    dravkit::logMessage("app", "Settings > General > Memory budget: %lld MB (the hard limit 1.5x it)",
                        static_cast<long long>(megabytes));
}

void applyAutoBeatGrid(bool on) {
    quor::setAutoBeatGrid(on);
    if (!store(settings().autoBeatGrid, on)) return;
    dravkit::logMessage("beats", "Settings > General > Beat grid: the first music clip the grid %s",
                        on ? "automatically while none is chosen" : "only by Use as Grid");
    for (DocWindow* w : documentWindows()) w->dirty = true;
}

void applyDefaultTemplate(const std::string& name) {
    if (!store(settings().defaultTemplate, name)) return;
    if (name.empty())
        dravkit::logMessage("template", "%s", "Settings > Templates: New makes a sequence as it is");
    else
        dravkit::logMessage("template", "Settings > Templates: New makes a sequence from \"%s\"", name.c_str());
}

void applyMcpServer(bool on) { store(settings().mcpServer, on); }

void applySendDiagnosticLogs(bool on) { store(settings().sendDiagnosticLogs, on); }

void applyUpdateCheck(bool on) {
    settings().updateAutoCheck = on ? 1 : 0;
    writeSettings();
    dravkit::logMessage("app", "Settings > General > Automatically check for updates: %s", on ? "on" : "off");
}

}  // namespace cq::app
