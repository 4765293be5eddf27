#pragma once
// What the menus of a document window show at the moment they open: the
// state of each command, the entries of the dynamic submenus, the flat list
// of the bar's entries that scripts and agents read, and a menu of the bar
// in the toolkit's own form. GTK-free.

#include <functional>
#include <string>
#include <vector>

#include "dravkit/ui/menu.h"

namespace cq::app {

class DocWindow;

struct CommandState {
    bool enabled = true;
    bool checked = false;
    std::string reason;  // why it cannot run; empty when none
};

// The state of a command for a window (null: no window). Changes nothing.
CommandState commandState(DocWindow* window, const std::string& command);

struct DynamicMenuItem {
    std::string label;
    std::string command;  // empty: the entry only informs
    bool enabled = true;
    bool checked = false;
    bool separatorBefore = false;
};

// The entries of "dyn:recent", "dyn:templates", "dyn:videowindow",
// "dyn:group" or "dyn:cutto"; empty for any other name.
std::vector<DynamicMenuItem> dynamicMenuItems(DocWindow* window, const std::string& list);

// The sequence template names of the Templates folder, sorted.
std::vector<std::string> sequenceTemplateNames();

// The bar's entries for the current window.
std::vector<dravkit::ui::MenuBarEntry> menuBarEntries();

// One menu of the bar, by its shown name, as toolkit items numbered from
// `firstId`, with the public name of each item's command in `commands` at
// (id - firstId). False, leaving both alone, for a name that is no menu.
bool menuBarMenu(const std::string& name, int firstId, dravkit::ui::Menu& menu, std::vector<std::string>& commands);

// The command of the bar's entry whose path ("File>Save As") matches, "…"
// ignored; `title` gets the path after its first ">". Empty when none.
std::string findMenuCommand(const std::string& path, std::string& title);

// Whether a chord of the bar's shortcuts ("Ctrl+S") is a menu accelerator,
// and the accelerator table made from the rows: chords with Ctrl or Alt,
// then Ctrl+Y for Redo.
void installMenuShortcuts();

// Two paths name one file: the same existing file (device and inode), or
// the same normalised absolute path.
bool samePath(const std::string& a, const std::string& b);

}  // namespace cq::app
