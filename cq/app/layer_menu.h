#pragma once
// The Motion Editor window's Layer menu: its item ids, the items' states
// taken when it opens, and a chosen item run for the editor it belongs to.
// GTK-free; the GTK frame builds the menu bar from these.

#include <string>
#include <vector>

#include "cq/app/tool_windows.h"

namespace cq::app {

// Ids of the Layer menu's items: this plus the row's index in the Layer rows.
inline constexpr int kLayerMenuFirstId = 0x7A00;

struct LayerMenuItem {
    int id = 0;
    std::string label;     // shown text, translated, tab and shortcut after it
    std::string command;
    bool enabled = true;
    bool checked = false;
};

// The items in row order, with their states for the window's document; the
// opening is logged under "motion-editor" and makes this editor the active one.
std::vector<LayerMenuItem> layerMenuOpened(ToolWindow& window);
// Runs the item with `id` for the window's editor (made the active one
// first); false for an id outside the Layer rows.
bool chooseLayerItem(ToolWindow& window, int id);

}  // namespace cq::app
