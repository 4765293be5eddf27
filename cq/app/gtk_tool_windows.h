#pragma once
// Tool windows of the GTK shell: palette frames are undecorated utility
// windows transient for their document, their chrome painted with cairo and
// Pango, moved and sized from its zones and following the document; Motion
// Editor windows are decorated windows. Each body is a native X11 child
// window with a surface of its own on the one device.

#include <functional>
#include <memory>

#include "cq/app/tool_windows.h"

typedef struct _GtkWidget GtkWidget;

namespace cq::app {

// The document's top-level window and drawing area; null when it has none.
using GtkDocumentWidgets = std::function<bool(const DocWindow& document, GtkWidget*& window, GtkWidget*& area)>;

std::unique_ptr<ToolWindowPlatform> makeGtkToolWindows(GtkDocumentWidgets widgets);

}  // namespace cq::app
