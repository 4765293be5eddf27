#include "cq/app/menu_states.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "cq/app/app_host.h"
#include "cq/app/doc_input.h"
#include "cq/app/doc_window.h"
#include "cq/app/menu_rows.h"
#include "cq/app/settings_file.h"
#include "cq/app/video_window.h"
#include "quor/app/tool_window_owners.h"
#include "dravkit/folders.h"
#include "quor/app/quor_app.h"

namespace cq::app {

namespace {

quor::QuorApp* appOf(DocWindow* window) {
    if (!window) return nullptr;
    AppHost* host = window->app();
    return host ? host->quorApp() : nullptr;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string lastComponent(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string lowered(const std::string& text) {
    std::string out;
    for (char c : text) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Names of menus compare by their shown text, without case or spaces around.
std::string normalisedName(const std::string& name) {
    std::string text = lowered(stripAccessMarks(name));
    const std::size_t a = text.find_first_not_of(' ');
    const std::size_t b = text.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
}

std::string withoutEllipsis(std::string text) {
    static const std::string ellipsis = "\u2026";
    for (std::size_t at; (at = text.find(ellipsis)) != std::string::npos;) text.erase(at, ellipsis.size());
    return text;
}

}  // namespace

CommandState commandState(DocWindow* window, const std::string& command) {
    CommandState state;
    quor::QuorApp* app = appOf(window);
    if (command.rfind("motion.layer.", 0) == 0) {
        // The active Motion Editor decides; an export holds the window.
        quor::ToolWindowOwners* owners = window ? toolWindowOwners(window) : nullptr;
        if (owners && owners->motionEditors.layerCommandEnabled) {
            state.enabled = owners->motionEditors.layerCommandEnabled(command) && !(app && app->exportRunning());
            return state;
        }
    }
    if (command.rfind("app:", 0) != 0) {
        if (!app) {
            state.enabled = false;
            return state;
        }
        state.enabled = app->commandEnabled(command);
        state.checked = app->commandChecked(command);
        return state;
    }
    const std::string name = command.substr(4);
    const bool interactive = !automationRun();
    if (name == "duplicate" || name == "rename" || name == "moveTo") {
        const bool hasProject = app && (!app->document.filePath.empty() || !app->document.sourcePath.empty() ||
                                        app->document.revision > 0);
        if (!hasProject) state = {false, false, "no project in this window"};
    } else if (name == "musicSounds" || name == "welcome") {
        state.enabled = interactive;
    } else if (name == "feedback") {
        if (!(app && interactive)) state = {false, false, "the feedback chat is a project window's"};
    } else if (name == "undo") {
        state.enabled = app && !app->document.lastStepLabel().empty();
    } else if (name == "redo") {
        state.enabled = app && !app->document.lastRedoLabel().empty();
    } else if (name == "fullscreen") {
        state.checked = window && shell() && shell()->isFullScreen(*window);
    } else if (name == "close" || name == "save" || name == "saveAs" || name == "exportMovie") {
        state.enabled = app != nullptr;
    }
    if ((name == "undo" || name == "redo" || name == "close") && app && app->exportRunning())
        state = {false, false, "its export holds the window"};
    return state;
}

std::vector<std::string> sequenceTemplateNames() {
    std::vector<std::string> names;
    const std::string folder = dravkit::appFolderName(automationRun());
    if (folder.empty()) return names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/Templates", ec)) {
        const std::string file = entry.path().filename().string();
        if (file.empty() || file[0] == '.' || !entry.is_regular_file(ec)) continue;
        names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<DynamicMenuItem> dynamicMenuItems(DocWindow* window, const std::string& list) {
    std::vector<DynamicMenuItem> items;
    quor::QuorApp* app = appOf(window);
    auto informing = [&items](const char* label) { items.push_back({label, "", false}); };
    if (list == "dyn:recent") {
        for (const std::string& path : settings().recent)
            if (exists(path)) items.push_back({lastComponent(path), "app:openRecent=" + path});
        if (items.empty()) {
            informing("No Recent Documents");
        } else {
            DynamicMenuItem clear{"Clear Menu", "app:clearRecent"};
            clear.separatorBefore = true;
            items.push_back(clear);
        }
    } else if (list == "dyn:templates") {
        for (const std::string& name : sequenceTemplateNames()) items.push_back({name, "app:newTemplate=" + name});
        if (items.empty()) informing("No Templates: File \u25b8 Save as Template\u2026");
    } else if (list == "dyn:videowindow") {
        items = videoWindowMenuItems(window);
    } else if (list == "dyn:group") {
        if (app) {
            // Groups of the project come with the group commands; the two
            // fixed entries are always there.
            items.push_back({"None", "group.assign=", app->commandEnabled("group.assign="),
                             app->commandChecked("group.assign=")});
            DynamicMenuItem add{"New Group\u2026", "group.new", app->commandEnabled("group.new")};
            add.separatorBefore = true;
            items.push_back(add);
        } else {
            informing("No Groups");
        }
    } else if (list == "dyn:cutto") {
        // Cut To lists the cuts of one selected Auto Cadrell item.
        informing("No Auto Cadrell Selected");
    }
    return items;
}

std::vector<dravkit::ui::MenuBarEntry> menuBarEntries() {
    std::vector<dravkit::ui::MenuBarEntry> entries;
    std::vector<std::string> stack;
    auto commandsOf = [](dravkit::ui::MenuBarEntry& e, const std::string& command) {
        e.command = publicCommandName(command);
        if (e.command.empty()) e.shellCommand = command;
    };
    for (const MenuRow& row : menuBarRows()) {
        stack.resize(std::min<std::size_t>(stack.size(), static_cast<std::size_t>(row.level)));
        const std::string name = stripAccessMarks(row.label);
        std::string prefix;
        for (const std::string& s : stack) prefix += s + ">";
        switch (row.kind) {
        case MenuRowKind::Submenu: stack.push_back(name); break;
        case MenuRowKind::Item: {
            dravkit::ui::MenuBarEntry e;
            e.path = prefix + name;
            e.shortcut = row.shortcut;
            commandsOf(e, row.command);
            entries.push_back(std::move(e));
            break;
        }
        case MenuRowKind::Dynamic:
            for (const DynamicMenuItem& d : dynamicMenuItems(currentWindow(), row.command)) {
                dravkit::ui::MenuBarEntry e;
                e.path = prefix + name + ">" + d.label;
                commandsOf(e, d.command);
                e.dynamic = true;
                entries.push_back(std::move(e));
            }
            break;
        default: break;
        }
    }
    return entries;
}

bool menuBarMenu(const std::string& name, int firstId, dravkit::ui::Menu& menu, std::vector<std::string>& commands) {
    const std::vector<MenuRow>& rows = menuBarRows();
    const std::string wanted = normalisedName(name);
    std::size_t at = 0;
    while (at < rows.size() && !(rows[at].level == 0 && normalisedName(menuLabel(rows[at].label)) == wanted)) ++at;
    if (at == rows.size()) return false;
    menu.items.clear();
    menu.title = "menu bar " + name;
    commands.clear();
    std::vector<std::vector<dravkit::ui::MenuItem>*> stack{&menu.items};
    bool separatorPending = false;
    for (std::size_t i = at + 1; i < rows.size() && rows[i].level > 0; ++i) {
        const MenuRow& row = rows[i];
        stack.resize(std::min<std::size_t>(stack.size(), static_cast<std::size_t>(row.level)));
        std::vector<dravkit::ui::MenuItem>& into = *stack.back();
        if (row.kind == MenuRowKind::Separator) {
            separatorPending = true;
            continue;
        }
        if (separatorPending && !into.empty()) {
            dravkit::ui::MenuItem line;
            line.separator = true;
            into.push_back(line);
        }
        separatorPending = false;
        dravkit::ui::MenuItem item;
        item.label = menuLabel(row.label);
        item.shortcut = row.shortcut;
        switch (row.kind) {
        case MenuRowKind::Submenu:
            into.push_back(std::move(item));
            stack.push_back(&into.back().submenu);
            break;
        case MenuRowKind::Heading:
        case MenuRowKind::Dynamic:
            item.enabled = false;
            into.push_back(std::move(item));
            break;
        default: {
            const CommandState state = commandState(currentWindow(), row.command);
            item.id = firstId + static_cast<int>(commands.size());
            item.enabled = state.enabled;
            item.checked = state.checked;
            item.command = row.command;
            commands.push_back(publicCommandName(row.command));
            into.push_back(std::move(item));
            break;
        }
        }
    }
    return true;
}

std::string findMenuCommand(const std::string& path, std::string& title) {
    const std::string wanted = withoutEllipsis(path);
    for (const dravkit::ui::MenuBarEntry& e : menuBarEntries()) {
        if (withoutEllipsis(e.path) != wanted) continue;
        const std::size_t gt = e.path.find('>');
        title = gt == std::string::npos ? e.path : e.path.substr(gt + 1);
        return e.command;
    }
    return {};
}

void installMenuShortcuts() {
    std::vector<Shortcut>& table = menuAccelerators();
    table.clear();
    for (const MenuRow& row : menuBarRows()) {
        const std::string command = row.command;
        if (row.kind != MenuRowKind::Item || !*row.shortcut || command == "app:exit" ||
            command.rfind("viewer.zoom=", 0) == 0)
            continue;
        const KeyChord chord = parseShortcut(row.shortcut);
        if (chord.virtualKey == 0 || !(chord.ctrl || chord.alt)) continue;
        table.push_back({chord, command});
    }
    table.push_back({parseShortcut("Ctrl+Y"), "app:redo"});
    menuAccessKeyCheck() = [](char letter) {
        for (const MenuRow& row : menuBarRows()) {
            if (row.level != 0) continue;
            const std::string key = accessKeyOf(row.label);
            if (key.size() == 1 && std::toupper(static_cast<unsigned char>(key[0])) == letter) return true;
        }
        return false;
    };
}

bool samePath(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ec;
    const auto na = std::filesystem::absolute(a, ec).lexically_normal();
    const auto nb = std::filesystem::absolute(b, ec).lexically_normal();
    return na == nb;
}

}  // namespace cq::app
