#pragma once
// The file panels of dravkit::ui::platform shown as GTK file choosers,
// modally on the UI thread, owned by the window that owns system dialogs
// and counted as open system dialogs. Installed by the windowed shell only:
// headless runs have no panels, which then answer as cancelled.

#include <optional>
#include <string>
#include <vector>

#include "dravkit/ui/platform/file_panels.h"

namespace cq::platform {

void installFilePanels();
void uninstallFilePanels();

std::vector<std::string> showOpenPanel(const dravkit::ui::platform::OpenRequest& request);
std::optional<std::string> showSavePanel(const dravkit::ui::platform::SaveRequest& request,
                                         dravkit::ui::platform::SaveOptions* options);

// The response of the open panel's "Choose Folder…" button; the panel's own
// widgets are named "cq-panel-" and their control id.
constexpr int kChooseFolderResponse = 900;

}  // namespace cq::platform
