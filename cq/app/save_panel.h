#pragma once
// Installs the save prompt and the save panel of document windows (GTK).

namespace cq::app {

void installSaveDialogs();
void uninstallSaveDialogs();

}  // namespace cq::app
