#pragma once
// The panel that picks a folder. The shell installs what shows it; without
// it the panel answers none.

#include <optional>
#include <string>

namespace dravkit::ui::platform {

// True with the chosen folder; false when cancelled.
using FolderPanelPresenter = bool (*)(const std::string& folder, const std::string& title, std::string& chosen);

void setFolderPanel(FolderPanelPresenter panel);  // null removes it

// `folder` is where the panel starts and may be empty.
std::optional<std::string> chooseFolder(const std::string& folder, const std::string& title);

}  // namespace dravkit::ui::platform
