#pragma once
// The GTK clipboard behind the editor's own clipboard formats (copied clips,
// clip settings): each format under its own target.

namespace cq::app {

// Fills quor's system clipboard with the GTK clipboard of the default display.
void installGtkFormatClipboard();

}  // namespace cq::app
