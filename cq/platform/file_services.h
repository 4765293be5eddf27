#pragma once
// The desktop's file services behind dravkit::ui::platform: revealing files
// through the file manager's D-Bus interface (org.freedesktop.FileManager1),
// opening with the default program through GIO, and the PNG writer. They
// need no display.

#include <string>
#include <vector>

namespace cq::platform {

void installFileServices();
void uninstallFileServices();

// The folder the file manager opens for `paths` and the URIs of the items it
// selects there (those that exist); an empty folder when it does not exist.
void revealTarget(const std::vector<std::string>& paths, std::string& folderUri, std::vector<std::string>& itemUris);

}  // namespace cq::platform
