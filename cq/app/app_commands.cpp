#include "cq/app/app_commands.h"
#include "cq/app/video_window.h"
#include "cq/app/interface_start.h"
#include "cq/app/service_openers.h"
#include "cq/app/service_slots.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "cq/app/app_host.h"
#include "cq/app/doc_window.h"
#include "cq/app/document_files.h"
#include "cq/app/duplicate_document.h"
#include "cq/app/menu_rows.h"
#include "cq/app/menu_states.h"
#include "cq/app/sample_project.h"
#include "cq/app/settings_file.h"
#include "dravkit/log.h"
#include "dravkit/ui/platform/file_panels.h"
#include "quor/app/args.h"
#include "quor/viewer/video_window_state.h"
#include "quor/app/quor_app.h"

namespace cq::app {

namespace {

bool listed(DocWindow* w) {
    const auto& all = documentWindows();
    return w && std::find(all.begin(), all.end(), w) != all.end();
}

quor::QuorApp* appOf(DocWindow* w) {
    AppHost* host = w ? w->app() : nullptr;
    return host ? host->quorApp() : nullptr;
}

bool startsWith(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }

bool emptyWindow(DocWindow* w) {
    quor::QuorApp* app = appOf(w);
    return app && app->document.filePath.empty() && app->document.revision == 0;
}

void focus(DocWindow* w) {
    if (w && shell()) shell()->focusWindow(*w);
}

void openInto(DocWindow* w, const std::string& path) {
    quor::QuorApp* app = appOf(w);
    if (!app) return;
    std::string why;
    if (!app->document.openFile(path, why))
        dravkit::logMessage("app", "%s: %s", path.c_str(), why.c_str());
    w->dirty = true;
}

void closeWindow(DocWindow* w) {
    if (!listed(w)) return;
    w->close();
}

void newProject() {
    const std::string wanted = settings().defaultTemplate;
    if (!wanted.empty()) {
        const std::vector<std::string> names = sequenceTemplateNames();
        if (std::find(names.begin(), names.end(), wanted) != names.end()) {
            nextWindowOptions() = quor::QuorOptions();
            nextWindowOptions().templateName = wanted;
            dravkit::logMessage("app", "New Project: from the template \"%s\" (Settings > Templates)", wanted.c_str());
        } else {
            dravkit::logMessage("app",
                                "New Project: the template \"%s\" of Settings > Templates is missing: a sequence as "
                                "it is",
                                wanted.c_str());
            nextWindowOptions() = quor::QuorOptions();
        }
    }
    focus(openWindow("", false));
}

// The app runs a shell menu item under its key chord.
void appKey(quor::QuorApp* app, DocWindow* w, const char* chord, const char* via) {
    const std::string answer = app ? app->command(chord, via) : w->app()->command(chord, via);
    if (!answer.empty()) dravkit::logMessage("app", "%s: %s", via, answer.c_str());
}

bool duplicateAndOpen() {
    quor::QuorApp* app = appOf(currentWindow());
    if (!app) return false;
    std::string copy;
    const std::string refusal = duplicateDocument(*app, copy);
    if (!refusal.empty()) {
        dravkit::logMessage("app", "duplicate_document: %s", refusal.c_str());
        return false;
    }
    queueLater([copy] {
        DocWindow* w = openWindow(copy, false);
        openInto(w, copy);
        focus(w);
    });
    return true;
}

bool anyUnsaved() {
    for (DocWindow* w : documentWindows())
        if (quor::QuorApp* app = appOf(w); app && app->document.unsaved()) return true;
    return false;
}

void closeDocumentTask(DocWindow* w) {
    if (!listed(w)) return;
    posterBeforeClose(*w);
    dravkit::logMessage("app", "close_document: %s closed (MCP)", w->graphics ? w->graphics->title.c_str() : "");
    closeWindow(w);
}

void closeAllTask() {
    dravkit::logMessage("app", "%s", "close_all: every document closed (MCP)");
    const std::vector<DocWindow*> all = documentWindows();
    for (DocWindow* w : all) {
        if (listed(w)) posterBeforeClose(*w);
        closeWindow(w);
    }
}

}  // namespace

HostWindows& hostWindows() {
    static HostWindows windows = [] {
        HostWindows made;
        made.showSettings = showSettings;
        made.showWelcome = showWelcome;
        made.showAbout = showAbout;
        made.copySampleProject = [] {
            copySampleProject();
            return true;
        };
        return made;
    }();
    return windows;
}

// The app reads the replies of its host commands from the same board.
static std::map<std::string, std::string>& answerBoard() { return quor::hostReplies(); }
void postAnswer(const std::string& name, const std::string& text) { answerBoard()[name] = text; }
std::string takeAnswer(const std::string& name) {
    auto& board = answerBoard();
    const auto it = board.find(name);
    if (it == board.end()) return {};
    std::string text = std::move(it->second);
    board.erase(it);
    return text;
}

void openDocument(const std::string& path) {
    if (path.empty()) return;
    DocWindow* w = currentWindow();
    if (!emptyWindow(w)) w = openWindow(path, false);
    else addRecent(path);
    openInto(w, path);
    focus(w);
}

void runCommand(DocWindow* w, const std::string& command) {
    if (w && listed(w)) setCurrentWindow(w);
    if (!w) w = currentWindow();
    if (w && !listed(w)) w = nullptr;
    quor::QuorApp* app = appOf(w);
    AppHost* host = w ? w->app() : nullptr;
    const HostWindows& windows = hostWindows();
    auto stateLine = [&] {
        const CommandState state = commandState(w, command);
        dravkit::logMessage("app", "%s: %s", command.c_str(),
                            state.reason.empty() ? "not available" : state.reason.c_str());
    };
    if (command == "app:welcome" && windows.showWelcome) {
        windows.showWelcome("Window > Welcome to Cadrell Quor");
    } else if (command == "app:duplicate" && app && commandState(w, command).enabled) {
        duplicateProject(*app);
    } else if ((command == "app:rename" || command == "app:moveTo") && app && commandState(w, command).enabled) {
        renameOrMove(*w, *app, command == "app:moveTo");
    } else if (startsWith(command, "app:newTemplate=")) {
        newFromTemplate(command.substr(16));
    } else if (command == "app:new") {
        newProject();
    } else if (command == "app:open") {
        if (const auto path = dravkit::ui::platform::chooseFile(
                "", "Open a Sequence, a Cadrell Project or a Timeline (FCPXML)",
                {"cquor", "cadrell", "tumbreo", "fcpxml", "fcpxmld"}))
            openDocument(*path);
    } else if (startsWith(command, "app:openRecent=")) {
        openDocument(command.substr(15));
    } else if (command == "app:clearRecent") {
        clearRecent();
    } else if (command == "app:close" && w) {
        if (host && !host->askToSave()) return;
        posterBeforeClose(*w);
        w->close();
        return;
    } else if (command == "app:exit") {
        closeAll();
        return;
    } else if (command == "app:save" && host) {
        appKey(app, w, "key:cmd+s", "File > Save");
    } else if (command == "app:saveAs" && host) {
        appKey(app, w, "key:cmd+shift+s", "File > Save As");
    } else if (command == "app:undo" && host && commandState(w, command).reason.empty()) {
        appKey(app, w, "key:cmd+z", "Edit > Undo");
    } else if (command == "app:redo" && host && commandState(w, command).reason.empty()) {
        appKey(app, w, "key:cmd+shift+z", "Edit > Redo");
    } else if (command == "app:exportMovie" && app) {
        app->deferredPanel = 4;
    } else if (command == "app:settings" && windows.showSettings) {
        windows.showSettings("");
    } else if (command == "app:about" && windows.showAbout) {
        windows.showAbout();
    } else if (command == "app:sample" && windows.copySampleProject) {
        windows.copySampleProject();
    } else if (command == "app:fullscreen" && w && shell()) {
        shell()->toggleFullScreen(*w);
    } else if (command == "app:minimize" && w && shell()) {
        shell()->minimize(*w);
    } else if (command == "app:zoom" && w && shell()) {
        shell()->zoom(*w);
    } else if (startsWith(command, "app:videoWindow=") && w && windows.videoWindow) {
        std::string state;
        windows.videoWindow(*w, command.substr(16), "View > Video Window", state);
    } else if (startsWith(command, "app:")) {
        stateLine();
    } else if (host) {
        const std::string result = host->command(command, "the menu bar");
        const char* empty = startsWith(command, "motion.layer.") ? "done (the Motion Editor's Layer menu)"
                                                                  : "nothing done";
        dravkit::logMessage("app", "menu %s: %s", menuCommandLabel(command).c_str(),
                            result.empty() ? empty : result.c_str());
    }
    if (w && listed(w)) w->dirty = true;
}

bool hostCommand(const std::string& command) {
    DocWindow* w = currentWindow();
    quor::QuorApp* app = appOf(w);
    const HostWindows& windows = hostWindows();
    if (startsWith(command, "open:")) {
        openDocument(command.substr(5));
        return true;
    }
    if (command == "settings" || command == "settings.ai" || command == "settings.music") {
        // Without the Settings panel in this build nothing would open.
        if (!windows.showSettings || !serviceSlots().openSettings) return false;
        windows.showSettings(command == "settings" ? "" : command.substr(9));
        return true;
    }
    if (command == "sample.open") {
        if (!windows.copySampleProject) return false;
        runCommand(w, "app:sample");
        return true;
    }
    if (command == "front") {
        if (!w) return false;
        focus(w);
        return true;
    }
    if (startsWith(command, "videowindow.key:")) {
        int key = 0, modifiers = 0;
        char tail = 0;
        if (!app || std::sscanf(command.c_str() + 16, "%d:%d%c", &key, &modifiers, &tail) != 2) return false;
        // The Video Window takes keys only while it is open.
        if (videoWindowMode(w).empty()) return false;
        dravkit::ui::KeyEvent event;
        event.key = key;
        event.modifiers = unsigned(modifiers);
        app->videoWindowKey(event);
        return true;
    }
    if (startsWith(command, "videowindow.")) {
        const std::string action = command.substr(12);
        if (!w || !windows.videoWindow) return false;
        std::string label = "the App's view.videowindow";
        if (action != "toggle") label += "=" + action;
        std::string state;
        const bool answer = windows.videoWindow(*w, action, label, state);
        postAnswer("videowindow.state", state);
        return answer;
    }
    if (command == "close" || command == "close:discard") {
        if (!app) return false;
        if (command == "close" && app->document.unsaved()) return false;
        queueLater([w] { closeDocumentTask(w); });
        return true;
    }
    if (command == "closeall" || command == "closeall:discard") {
        if (command == "closeall" && anyUnsaved()) return false;
        queueLater([] { closeAllTask(); });
        return true;
    }
    if (command == "new" || startsWith(command, "new:")) {
        const std::string name = command.size() > 4 ? command.substr(4) : std::string();
        queueLater([name] {
            if (name.empty()) {
                runCommand(currentWindow(), "app:new");
                return;
            }
            nextWindowOptions() = quor::QuorOptions();
            nextWindowOptions().templateName = name;
            focus(openWindow("", false));
        });
        return true;
    }
    if (startsWith(command, "mcp-open:")) {
        const std::string path = command.substr(9);
        queueLater([path] { openDocument(path); });
        return true;
    }
    if (command == "duplicate") return duplicateAndOpen();
    if (startsWith(command, "move:")) {
        const std::size_t tab = command.find('\t');
        if (!app || app->document.filePath.empty() || tab == std::string::npos) return false;
        const std::string target = command.substr(tab + 1);
        namespace fs = std::filesystem;
        const bool moveTo = fs::absolute(target).parent_path().lexically_normal() !=
                            fs::absolute(app->document.filePath).parent_path().lexically_normal();
        const std::string refusal = relocateProject(w, *app, target, moveTo);
        postAnswer(command.substr(5, tab - 5), refusal.empty() ? target : "error: " + refusal);
        return true;
    }
    return false;
}

}  // namespace cq::app
