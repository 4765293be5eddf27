#include "cq/app/document_files.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "cq/app/app_host.h"
#include "cq/app/desktop_files.h"
#include "cq/app/doc_window.h"
#include "cq/app/menu_states.h"
#include "cq/app/posters.h"
#include "cq/app/recovery_copies.h"
#include "cq/app/settings_file.h"
#include "cq/platform/alert.h"
#include "dravkit/log.h"
#include "dravkit/ui/platform/file_panels.h"
#include "dravkit/ui/platform/save_dialogs.h"
#include "quor/app/args.h"
#include "quor/app/quor_app.h"

namespace cq::app {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kRecentLimit = 20;

bool entryExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string folderOf(const std::string& path) {
    std::string folder = fs::path(path).parent_path().string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

void focus(DocWindow* w) {
    if (w && shell()) shell()->focusWindow(*w);
}

quor::QuorApp* appOf(DocWindow* w) {
    AppHost* host = w ? w->app() : nullptr;
    return host ? host->quorApp() : nullptr;
}

// The panels take the name as typed; the fixed name may be another file,
// which is replaced only when the user says so.
bool fixedNameAccepted(const std::string& chosen, const std::string& fixed) {
    if (fixed == chosen || !entryExists(fixed)) return true;
    return cq::platform::confirm("\"" + fs::path(fixed).filename().string() + "\" already exists",
                                 "Do you want to replace it?", "Replace");
}

struct WindowFiles {
    std::string path;
    bool unsaved = false;
    bool seen = false;
};

std::map<int, WindowFiles>& windowFiles() {
    static std::map<int, WindowFiles> map;
    return map;
}

}  // namespace

DocWindow* openInNewWindow(const std::string& path) {
    DocWindow* w = openWindow(path, false);
    if (quor::QuorApp* app = appOf(w)) {
        std::string why;
        if (!app->document.openFile(path, why)) dravkit::logMessage("app", "%s: %s", path.c_str(), why.c_str());
        w->dirty = true;
    }
    return w;
}

bool writeProjectFile(const std::string& path, const std::string& text) {
    std::string error;
    if (replaceFileContents(path, text, error)) return true;
    dravkit::logMessage("app", "cannot write %s", error.c_str());
    return false;
}

std::string withProjectExtension(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && name.compare(dot, std::string::npos, ".cquor") == 0) return path;
    return path + ".cquor";
}

void duplicateProject(quor::QuorApp& app) {
    const quor::Document& doc = app.document;
    const std::string folder = doc.filePath.empty() ? std::string() : folderOf(doc.filePath);
    const std::optional<std::string> chosen =
        dravkit::ui::platform::chooseSaveFile(folder, doc.displayName() + " copy.cquor", "Duplicate", "cquor");
    if (!chosen) return;
    const std::string path = withProjectExtension(*chosen);
    if (!doc.filePath.empty() && samePath(path, doc.filePath)) {
        dravkit::logMessage("app", "Duplicate: the copy cannot be the project itself (%s)", path.c_str());
        return;
    }
    if (!fixedNameAccepted(*chosen, path)) return;
    if (!writeProjectFile(path, doc.projectText(path))) return;
    dravkit::logMessage("app", "Duplicate: \"%s\" copied to %s", doc.displayName().c_str(), path.c_str());
    focus(openInNewWindow(path));
}

void renameOrMove(DocWindow& window, quor::QuorApp& app, bool moveTo) {
    const std::string current = app.document.filePath;
    if (current.empty()) {
        app.command("key:cmd+shift+s",
                    moveTo ? "File > Move To (no file yet: Save As)" : "File > Rename (no file yet: Save As)");
        return;
    }
    const std::string folder = folderOf(current);
    const std::string fileName = fs::path(current).filename().string();
    if (moveTo) {
        const std::optional<std::string> chosen = dravkit::ui::platform::chooseFolder(folder, "Move To");
        if (!chosen) return;
        const std::string target = (fs::path(*chosen) / fileName).string();
        if (samePath(target, current)) return;
        if (entryExists(target)) {
            cq::platform::AlertRequest alert;
            alert.title = "\"" + fileName + "\" is already in that folder";
            alert.message = "Move To does not replace another file: rename one of them first.";
            alert.buttons = {"OK"};
            cq::platform::alert(alert);
            return;
        }
        relocateProject(&window, app, target, true);
        return;
    }
    const std::optional<std::string> chosen =
        dravkit::ui::platform::chooseSaveFile(folder, fileName, "Rename", "cquor");
    if (!chosen) return;
    const std::string target = withProjectExtension(*chosen);
    if (samePath(target, current)) return;
    if (!fixedNameAccepted(*chosen, target)) return;
    relocateProject(&window, app, target, false);
}

std::string relocateProject(DocWindow* window, quor::QuorApp& app, const std::string& newPath, bool moveTo) {
    quor::Document& doc = app.document;
    const std::string old = doc.filePath;
    if (old.empty()) return "the project has no file yet (save it first)";
    if (samePath(newPath, old)) return {};
    // A write that fails leaves the document as it was, its identity too.
    const std::string cloudId = doc.cloudId;
    const std::string identityFile = app.docwin.cloudIdentityFile;
    app.settleCloudIdentity(newPath);
    app.storeViewState();
    if (!writeProjectFile(newPath, doc.projectText(newPath))) {
        doc.cloudId = cloudId;
        app.docwin.cloudIdentityFile = identityFile;
        return "the project could not be written to " + newPath;
    }
    app.adoptSavedFile(newPath);
    forgetRecent(old);
    std::string suffix;
    if (::unlink(old.c_str()) != 0) suffix = std::string(" (the old file stays: ") + std::strerror(errno) + ")";
    dravkit::logMessage("app", "%s%s -> %s%s", moveTo ? "Move To: " : "Rename: ", old.c_str(), newPath.c_str(),
                        suffix.c_str());
    if (window) window->dirty = true;
    return {};
}

void newFromTemplate(const std::string& templateName) {
    nextWindowOptions() = quor::QuorOptions();
    nextWindowOptions().templateName = templateName;
    dravkit::logMessage("app", "New from Template: %s", templateName.c_str());
    focus(openWindow("", false));
}

DocWindow* newProjectWindow() {
    DocWindow* w = currentWindow();
    if (quor::QuorApp* app = appOf(w)) {
        const quor::Document& doc = app->document;
        if (doc.filePath.empty() && doc.sourcePath.empty() && doc.generation == 0 && doc.savedGeneration == 0)
            return w;
    }
    return openWindow("", false);
}

std::string appFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

std::string videosFolder() {
    const char* videos = g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS);
    return videos ? std::string(videos) : std::string();
}

void addRecent(const std::string& path) {
    if (path.empty() || automationRun()) return;
    addToShellRecent(path);
    std::vector<std::string>& recent = settings().recent;
    recent.erase(std::remove(recent.begin(), recent.end(), path), recent.end());
    recent.insert(recent.begin(), path);
    if (recent.size() > kRecentLimit) recent.resize(kRecentLimit);
    writeSettings();
}

void forgetRecent(const std::string& path) {
    if (path.empty() || automationRun()) return;
    jumpListForget(path);
    std::vector<std::string>& recent = settings().recent;
    const std::size_t before = recent.size();
    recent.erase(std::remove_if(recent.begin(), recent.end(),
                                [&](const std::string& entry) { return samePath(entry, path); }),
                 recent.end());
    if (recent.size() == before) return;
    writeSettings();
    dravkit::logMessage("app", "Open Recent: %s taken off (renamed or moved)", path.c_str());
}

void clearRecent() {
    const std::size_t count = settings().recent.size();
    settings().recent.clear();
    writeSettings();
    jumpListClear();
    dravkit::logMessage("app", "Open Recent: Clear Menu (%zu project(s) forgotten, the desktop's recent files too)",
                        count);
}

void documentAfterFrame(DocWindow& window) {
    quor::QuorApp* app = appOf(&window);
    if (!app || automationRun()) return;
    recoveryTick(window.id, *app);
    WindowFiles& files = windowFiles()[window.id];
    const std::string& path = app->document.filePath;
    if (!files.seen || path != files.path) {
        files.seen = true;
        files.path = path;
        addRecent(path);
    } else if (files.unsaved && !app->document.unsaved() && !path.empty()) {
        writePoster(*app, path);
    }
    files.unsaved = app->document.unsaved();
}

void posterBeforeClose(DocWindow& window) {
    quor::QuorApp* app = appOf(&window);
    if (!app || automationRun() || app->document.filePath.empty()) return;
    writePoster(*app, app->document.filePath);
}

void forgetWindowFiles(int windowId) {
    windowFiles().erase(windowId);
    dropRecovery(windowId);
}

}  // namespace cq::app
