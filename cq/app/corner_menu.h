#pragma once
// An effect palette's corner menu (the "≡▾" of its title row) shown as a
// native popup beside the corner, its choice handed back to the app like a
// context-menu choice; and the toolkit's menu items as popup entries.

#include "cq/app/shell.h"
#include "cq/app/tool_windows.h"
#include "dravkit/ui/menu.h"

namespace cq::app {

// The same label, shortcut, id and flags, submenus included; the command
// and colour tag stay behind.
ContextItem contextItemFrom(const dravkit::ui::MenuItem& item);

// Where the corner menu opens over a frame whose client area is
// `clientWidth` pixels wide at `scale`: its top-right 8 pt in from the
// right edge and 26 pt down.
PopupAnchor cornerMenuAnchor(int clientWidth, float scale);

// Opens the corner menu of an effect palette's window; nothing for another
// kind, a window without a frame or app, or a palette with no menu.
void showCornerMenu(ToolWindow& window);

}  // namespace cq::app
