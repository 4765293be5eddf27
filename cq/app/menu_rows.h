#pragma once
// The menu bar of a document window and the Motion Editor's Layer menu as
// fixed tables of rows, and the texts shown for them. Data only, free of any
// window system, so scripted runs read the same menus as the GTK bar.

#include <string>
#include <vector>

namespace cq::app {

enum class MenuRowKind : int { Item = 0, Separator = 1, Submenu = 2, Heading = 3, Dynamic = 4 };

struct MenuRow {
    int level = 0;
    MenuRowKind kind = MenuRowKind::Item;
    const char* label = "";     // English, with "&" access-key marks
    const char* command = "";   // an item's command, a dynamic row's list name
    const char* shortcut = "";  // "Ctrl+Shift+S"; empty for none
};

const std::vector<MenuRow>& menuBarRows();
const std::vector<MenuRow>& layerMenuRows();

// The label in the interface language, marks kept.
std::string translatedLabel(const std::string& label);
// The text shown for a row: translated, a trailing "(&X)" dropped, marks removed.
std::string menuLabel(const std::string& label);
// The same for a text that is already translated.
std::string shownTitle(const std::string& translated);
// The access key (one UTF-8 character) of a label, empty when none.
std::string accessKeyOf(const std::string& label);
std::string accessKeyOfText(const std::string& translated);
// "&&" becomes "&", any other "&" goes.
std::string stripAccessMarks(const std::string& text);

// The label under which a menu command is logged ("key:cmd+shift+z" gives
// "key Ctrl+Shift+Z"; other commands unchanged).
std::string menuCommandLabel(const std::string& command);
// The name a menu command is offered under outside the shell: "app:sample"
// is "sample.open", "app:videoWindow=toggle" "view.videowindow", other
// "app:" and "dyn:" commands have none (empty).
std::string publicCommandName(const std::string& command);

}  // namespace cq::app
