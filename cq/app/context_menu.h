#pragma once
// Context menus of document windows: the choice of one shown menu is kept
// while the menu is open and handed to its window once, after the menu
// closed (0 when it was dismissed). GTK-free.

#include "cq/app/shell.h"

namespace cq::app {

// Whether an entry can be chosen: enabled, not a separator nor a submenu,
// and an id of 1 or more.
bool contextItemChoosable(const ContextItem& item);

// The choice of one shown menu, shared by its items and its close handler.
struct ContextChoice {
    int chosen = 0;
    bool delivered = false;
    void choose(int id) { chosen = id; }
    // The id to hand over after the menu closed; false once it was.
    bool take(int& id);
};

// Hands the chosen id to the window with that id, when it is still open,
// then lets the main loop run.
void deliverContextChoice(int windowId, int id);

}  // namespace cq::app
