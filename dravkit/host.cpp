#include "dravkit/host.h"

#include "dravkit/ui/menu.h"

namespace dravkit {

PlatformHooks& platformHooks() {
    static PlatformHooks* hooks = new PlatformHooks;  // never destroyed
    return *hooks;
}

void setPlatformHooks(PlatformHooks hooks) { platformHooks() = std::move(hooks); }

std::string& localClipboard() {
    static std::string clipboard;
    return clipboard;
}

void wakeHost() {
    if (auto& hook = platformHooks().wake) hook();
}

void focusHostWindow() {
    if (auto& hook = platformHooks().focusWindow) hook();
}

void setWindowTitle(const std::string& title) {
    if (auto& hook = platformHooks().setTitle) hook(title);
}

void setCursor(int cursor) {
    if (auto& hook = platformHooks().setCursor) hook(cursor);
}

double displayRefreshRate() {
    auto& hook = platformHooks().refreshRate;
    double rate = hook ? hook() : 0.0;
    return rate > 0 ? rate : 60.0;
}

bool callHook(const std::string& command) {
    auto& hook = platformHooks().hostCommand;
    return hook ? hook(command) : false;
}

bool hasPluginPalettes() { return static_cast<bool>(platformHooks().pluginPalettes); }

bool showContextMenu(const ui::Menu& menu, float x, float y) {
    auto& hook = platformHooks().contextMenu;
    return hook ? hook(menu, x, y) : false;
}

void noteUndoStep(const std::string& label) {
    if (auto& hook = platformHooks().undoStepCommitted) hook(label);
}

void noteDocumentOpened() {
    if (auto& hook = platformHooks().documentOpened) hook();
}

std::string clipboardText() {
    auto& hook = platformHooks().clipboardText;
    return hook ? hook() : localClipboard();
}

void setClipboardText(const std::string& text) {
    if (auto& hook = platformHooks().setClipboardText)
        hook(text);
    else
        localClipboard() = text;
}

std::string findMenuCommand(const std::string& path, std::string& title) {
    title.clear();
    auto& hook = platformHooks().findMenuCommand;
    return hook ? hook(path, title) : std::string();
}

bool menuBarMenu(const std::string& name, int firstId, ui::Menu& menu,
                 std::vector<std::string>& commands) {
    commands.clear();
    auto& hook = platformHooks().menuBarMenu;
    return hook ? hook(name, firstId, menu, commands) : false;
}

std::vector<ui::MenuBarEntry> menuBarEntries() {
    auto& hook = platformHooks().menuBarEntries;
    return hook ? hook() : std::vector<ui::MenuBarEntry>();
}

const char* cursorName(int cursor) {
    switch (cursor) {
    case 0x36002: return "iBeam";
    case 0x36003: return "crosshair";
    case 0x36004: return "pointingHand";
    case 0x36005: return "resizeLeftRight";
    case 0x36006: return "resizeUpDown";
    case 0x36009: return "openHand";
    case 0x3600A: return "operationNotAllowed";
    case 0x37001: return "resizeLeft";
    case 0x37002: return "resizeRight";
    case 0x37003: return "slip";
    case 0x37004: return "slide";
    case 0x37005: return "dragCopy";
    case 0x37006: return "closedHand";
    case 0x37007: return "openHand";
    case 0x37008: return "zoomIn";
    case 0x37009: return "zoomOut";
    case 0x3700A: return "blade";
    case 0x3700B: return "roll";
    default: return "arrow";
    }
}

}  // namespace dravkit
