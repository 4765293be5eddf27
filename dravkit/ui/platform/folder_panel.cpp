#include "dravkit/ui/platform/folder_panel.h"

#include <atomic>

namespace dravkit::ui::platform {
namespace {
std::atomic<FolderPanelPresenter> folderPanelShown{nullptr};
}  // namespace

void setFolderPanel(FolderPanelPresenter panel) { folderPanelShown.exchange(panel); }

std::optional<std::string> chooseFolder(const std::string& folder, const std::string& title) {
    const FolderPanelPresenter show = folderPanelShown.load();
    std::string chosen;
    if (!show || !show(folder, title, chosen) || chosen.empty()) return std::nullopt;
    return chosen;
}

}  // namespace dravkit::ui::platform
