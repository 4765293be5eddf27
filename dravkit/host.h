#pragma once
// How the portable code reaches the window system: one process-wide table
// of host hooks that the shell fills once at start-up. Every wrapper works
// with an empty hook too (it does nothing, answers false or empty, or falls
// back to a default), so the engine runs with no host at all.

#include <functional>
#include <string>
#include <vector>

namespace dravkit::ui {
struct Menu;
struct MenuBarEntry;
}  // namespace dravkit::ui

namespace dravkit {

struct PlatformHooks {
    std::function<void()> wake;  // any thread
    std::function<void()> focusWindow;
    std::function<void(const std::string& title)> setTitle;
    std::function<void(int cursor)> setCursor;
    std::function<double()> refreshRate;
    std::function<bool(const std::string& command)> hostCommand;
    std::function<void()> pluginPalettes;  // never called: only its presence counts
    std::function<bool(const ui::Menu& menu, float x, float y)> contextMenu;
    std::function<void(const std::string& label)> undoStepCommitted;
    std::function<void()> documentOpened;
    std::function<std::string()> clipboardText;
    std::function<void(const std::string& text)> setClipboardText;
    std::function<std::string(const std::string& path, std::string& title)> findMenuCommand;
    std::function<bool(const std::string& name, int firstId, ui::Menu& menu,
                       std::vector<std::string>& commands)>
        menuBarMenu;
    std::function<std::vector<ui::MenuBarEntry>()> menuBarEntries;
};

PlatformHooks& platformHooks();
// Replaces every field, so a hook the host leaves empty becomes empty. Called
// once during start-up, before other threads use the table.
void setPlatformHooks(PlatformHooks hooks);

// The clipboard within the process while no clipboard hooks are set (UI
// thread only).
std::string& localClipboard();

void wakeHost();
void focusHostWindow();
void setWindowTitle(const std::string& title);
void setCursor(int cursor);
double displayRefreshRate();  // 60 without an answer above 0
bool callHook(const std::string& command);
bool hasPluginPalettes();
bool showContextMenu(const ui::Menu& menu, float x, float y);
void noteUndoStep(const std::string& label);
void noteDocumentOpened();
std::string clipboardText();
void setClipboardText(const std::string& text);
std::string findMenuCommand(const std::string& path, std::string& title);
bool menuBarMenu(const std::string& name, int firstId, ui::Menu& menu,
                 std::vector<std::string>& commands);
std::vector<ui::MenuBarEntry> menuBarEntries();

// Cursor ids: the system's 0x36001 to 0x3600A and the app's own 0x37001 to
// 0x3700B. Every id without a name of its own is "arrow".
const char* cursorName(int cursor);

}  // namespace dravkit
