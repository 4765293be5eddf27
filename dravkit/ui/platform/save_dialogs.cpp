#include "dravkit/ui/platform/save_dialogs.h"

#include <atomic>

namespace dravkit::ui::platform {
namespace {
std::atomic<SaveChangesPresenter> alertShown{nullptr};
std::atomic<SavePanelPresenter> panelShown{nullptr};
}  // namespace

void setSaveDialogs(SaveChangesPresenter alert, SavePanelPresenter panel) {
    alertShown.exchange(alert);
    panelShown.exchange(panel);
}

int saveChangesAlert(const std::string& title, const std::string& message) {
    const SaveChangesPresenter show = alertShown.load();
    const int answer = show ? show(title, message) : 2;
    return answer == 0 || answer == 1 ? answer : 2;
}

std::optional<std::string> chooseSaveFile(const std::string& folder, const std::string& name, const std::string& title,
                                          const std::string& type) {
    const SavePanelPresenter show = panelShown.load();
    std::string chosen;
    if (!show || !show(folder, name, title, type, chosen) || chosen.empty()) return std::nullopt;
    return chosen;
}

}  // namespace dravkit::ui::platform
