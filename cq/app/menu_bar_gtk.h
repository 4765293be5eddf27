#pragma once
// The document window's GtkMenuBar, built from the menu bar table: "&"
// access keys become mnemonics, shortcut texts are shown beside the items,
// and every item's state and the dynamic submenus are refreshed when a menu
// of the bar opens. A chosen item is run for its window on a later tick.

#include <string>

typedef struct _GtkWidget GtkWidget;

namespace cq::app {

// Fills `bar` for the document window `windowId` and takes the states once.
void buildGtkMenuBar(GtkWidget* bar, int windowId);
// Brings every item of the bar up to date.
void syncGtkMenuBar(GtkWidget* bar);

// A label with "&" marks as a GTK mnemonic label ("&File" is "_File").
std::string mnemonicLabel(const std::string& label);

// The GTK clipboard's text, and setting it (a display is needed).
std::string gtkClipboardText();
void setGtkClipboardText(const std::string& text);

}  // namespace cq::app
