#include "cq/app/service_openers.h"

#include <cstdlib>
#include <filesystem>

#include "cq/app/app_commands.h"
#include "cq/app/app_host.h"
#include "cq/app/doc_window.h"
#include "cq/app/document_files.h"
#include "cq/app/menu_states.h"
#include "cq/app/posters.h"
#include "cq/app/sample_project.h"
#include "cq/app/service_slots.h"
#include "cq/app/settings_changes.h"
#include "cq/app/settings_file.h"
#include "cq/gpu/gpu.h"
#include "dravkit/log.h"
#include "dravkit/ui/platform/owner_window.h"
#include "quor/app/quor_app.h"

namespace cq::app {
namespace {

quor::QuorApp* appOfWindow(DocWindow* w) {
    return w && w->hasApp() ? w->app()->quorApp() : nullptr;
}

std::string currentProjectPath() {
    quor::QuorApp* app = appOfWindow(currentWindow());
    return app ? app->document.filePath : std::string();
}

// Stores a value the updater keeps and rewrites the file every time.
template <typename T>
std::function<void(T)> storeAndWrite(T Settings::*field) {
    return [field](T value) {
        settings().*field = value;
        writeSettings();
    };
}

}  // namespace

std::vector<std::string> existingRecent() {
    std::vector<std::string> out;
    for (const std::string& path : settings().recent) {
        std::error_code ec;
        const auto type = std::filesystem::status(path, ec).type();
        if (type != std::filesystem::file_type::none && type != std::filesystem::file_type::not_found)
            out.push_back(path);
    }
    return out;
}

SettingsCallbacks settingsCallbacks() {
    SettingsCallbacks c;
    c.graphicsEngine = [] { return settings().graphicsEngine; };
    c.setGraphicsEngine = applyGraphicsEngine;
    c.memoryBudgetMb = [] { return std::int32_t(settings().memoryBudgetMb); };
    c.setMemoryBudgetMb = [](std::int32_t mb) { applyMemoryBudget(mb); };
    c.autoBeatGrid = [] { return settings().autoBeatGrid; };
    c.setAutoBeatGrid = applyAutoBeatGrid;
    c.defaultTemplate = [] { return settings().defaultTemplate; };
    c.setDefaultTemplate = applyDefaultTemplate;
    c.musicKey = [](const std::string& service) { return musicKey(service); };
    c.setMusicKey = [](const std::string& service, const std::string& key) {
        const std::string error = setMusicKey(service, key);
        if (!error.empty())
            dravkit::logMessage("app", "Settings > Music: the key of %s was not kept: %s", service.c_str(),
                                error.c_str());
        writeSettings();
    };
    c.graphicsDevice = [] { return cq::gpu::describeDevice(); };
    c.mcpServer = [] { return settings().mcpServer; };
    c.setMcpServer = [](bool on) {
        if (settings().mcpServer == on) return;
        applyMcpServer(on);
        if (serviceSlots().applyMcpSetting) serviceSlots().applyMcpSetting(on);
    };
    c.mcpDescription = [] { return serviceSlots().mcpDescription ? serviceSlots().mcpDescription() : std::string(); };
    c.uiLanguage = [] { return settings().uiLanguage; };
    c.setUiLanguage = applyInterfaceLanguage;
    c.updateAutoCheck = [] { return settings().updateAutoCheck != 0; };
    c.setUpdateAutoCheck = applyUpdateCheck;
    c.sendDiagnosticLogs = [] { return settings().sendDiagnosticLogs; };
    c.setSendDiagnosticLogs = [](bool on) {
        if (settings().sendDiagnosticLogs == on) return;
        applySendDiagnosticLogs(on);
        if (serviceSlots().setSendDiagnosticLogs) serviceSlots().setSendDiagnosticLogs(on);
    };
    return c;
}

WelcomeCallbacks welcomeCallbacks() {
    WelcomeCallbacks c;
    c.newProject = [] {
        DocWindow* w = newProjectWindow();
        if (w && shell()) shell()->focusWindow(*w);
    };
    c.open = [] { runCommand(currentWindow(), "app:open"); };
    c.openPath = [](const std::string& path) { openDocument(path); };
    c.openSample = [] {
        if (hostWindows().copySampleProject) hostWindows().copySampleProject();
    };
    c.newProjectOfSize = [](int width, int height, const std::string& preset) {
        if (serviceSlots().newProjectOfSize) serviceSlots().newProjectOfSize(width, height, preset);
    };
    c.newFromTemplate = [](const std::string& name) { newFromTemplate(name); };
    c.importTimeline = [] { runCommand(currentWindow(), "app:importTimeline"); };
    c.openCadrell = [] { runCommand(currentWindow(), "app:openCadrell"); };
    c.recentPaths = existingRecent;
    c.templateNames = sequenceTemplateNames;
    c.installedSample = installedSampleProject;
    c.copiedSample = copiedSampleProject;
    return c;
}

UpdaterHooks updaterHooks() {
    UpdaterHooks h;
    h.mayQuit = mayQuitForUpdate;
    h.currentProjectPath = currentProjectPath;
    h.quit = quitForUpdate;
    h.launchedBefore = [] { return settings().updateLaunchedBefore; };
    h.setLaunchedBefore = storeAndWrite(&Settings::updateLaunchedBefore);
    h.autoCheck = [] { return std::int32_t(settings().updateAutoCheck); };
    h.setAutoCheck = [](std::int32_t value) { storeAndWrite(&Settings::updateAutoCheck)(int(value)); };
    h.lastCheck = [] { return settings().updateLastCheck; };
    h.setLastCheck = storeAndWrite(&Settings::updateLastCheck);
    return h;
}

void showSettings(const std::string& page) {
    if (serviceSlots().openSettings)
        serviceSlots().openSettings(dravkit::ui::platform::ownerWindow(), settingsCallbacks(), page);
}

void showWelcome(const std::string& reason) {
    if (automationRun() || !shell()) return;
    DocWindow* w = currentWindow();
    void* owner = w ? shell()->nativeWindow(*w) : nullptr;
    if (serviceSlots().openWelcome) serviceSlots().openWelcome(owner, welcomeCallbacks(), reason);
}

void startUpdater(DocWindow& window) {
    const ServiceSlots& slots = serviceSlots();
    if (slots.setUpdaterHooks) slots.setUpdaterHooks(updaterHooks());
    scheduleUpdateCheck(shell() ? shell()->nativeWindow(window) : nullptr);
    const std::string feed = slots.updateFeed ? slots.updateFeed() : std::string();
    const std::string folder = slots.updateWorkFolder ? slots.updateWorkFolder() : std::string();
    dravkit::logMessage("app", "updater: feed %s, work folder %s (updater.log, apply.log)",
                        feed.empty() ? "(none)" : feed.c_str(), folder.empty() ? "(none)" : folder.c_str());
}

bool updateCheckAllowed(const char* noSplash) { return !noSplash || noSplash[0] == '\0' || noSplash[0] == '0'; }

void scheduleUpdateCheck(void* nativeWindow) {
    if (serviceSlots().cleanUpdateLeftovers) serviceSlots().cleanUpdateLeftovers();
    if (!nativeWindow || !updateCheckAllowed(std::getenv("CQ_NO_SPLASH"))) return;
    // The updater's messages reach it on the UI thread as run-later callbacks.
    queueLater([] {
        if (serviceSlots().updaterMessage) serviceSlots().updaterMessage(dravkit::ui::platform::ownerWindow(), 0, 0);
    });
}

bool mayQuitForUpdate() {
    const std::vector<DocWindow*> windows = documentWindows();
    for (DocWindow* w : windows) {
        if (!w->hasApp()) continue;
        setCurrentWindow(w);
        if (!w->app()->askToSave()) {
            dravkit::logMessage("app", "%s", "Install and Relaunch: postponed (Cancel in a window's save question)");
            return false;
        }
    }
    return true;
}

void quitForUpdate() {
    dravkit::logMessage("app", "%s", "Install and Relaunch: the app quits so the update helper can replace it");
    const std::vector<DocWindow*> windows = documentWindows();
    for (DocWindow* w : windows) {
        const auto& list = documentWindows();
        if (std::find(list.begin(), list.end(), w) == list.end()) continue;
        if (quor::QuorApp* app = appOfWindow(w); app && !app->document.filePath.empty())
            writePoster(*app, app->document.filePath);
        w->close();
    }
}

void greetAtLaunch(bool fileOrTemplate, bool reopened) {
    if (fileOrTemplate || reopened) return;
    if (settings().sampleOpened) {
        showWelcome("the launch");
        return;
    }
    settings().sampleOpened = true;
    writeSettings();
    dravkit::logMessage("app", "%s", "the first launch: the sample project opened (cq_sample_opened)");
    if (hostWindows().copySampleProject) hostWindows().copySampleProject();
}

}  // namespace cq::app
