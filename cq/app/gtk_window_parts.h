#pragma once
// The GTK pieces of document windows beside the GTK shell: context menus as
// GtkMenu popups, alerts as GtkMessageDialogs owned by the front window, and
// file drops of "text/uri-list". This header keeps GTK out of its includers.

#include <functional>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkEventScroll GdkEventScroll;

namespace cq::app {

struct ContextItem;
struct ContextMenu;
struct WheelNotches;

// The notches of a scroll event, towards the user negative.
WheelNotches scrollNotches(const GdkEventScroll* event);

// Pops a menu of the entries up at (x, y) in the widget's coordinates (its
// top-right there when `rightAligned`); `done` hears the chosen id (0 for
// none) once, after the menu closed. False when it could not be shown.
bool popupGtkMenu(GtkWidget* widget, const std::vector<ContextItem>& items, int x, int y, bool rightAligned,
                  std::function<void(int)> done);

// Pops the menu up at (x, y) in the area's coordinates; once the menu has
// closed, the chosen id (0 for none) reaches the window with `windowId`.
void showGtkContextMenu(GtkWidget* area, int windowId, const ContextMenu& menu, float x, float y);

// Makes the area take file drops for the shell record `recordId`.
void wireFileDrops(GtkWidget* area, int recordId);

// Alerts shown as dialogs owned by the front document window, and the
// keyboard layout's symbols of keys; `uninstallGtkParts` takes both away.
void installGtkParts();
void uninstallGtkParts();

}  // namespace cq::app
