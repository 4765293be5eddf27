#include "dravkit/ui/platform/save_dialogs.h"

#include <atomic>

namespace dravkit::ui::platform {
namespace {
std::atomic<SaveChangesPresenter> alertShown{nullptr};
}  // namespace

void setSaveChangesAlert(SaveChangesPresenter alert) { alertShown.exchange(alert); }

int saveChangesAlert(const std::string& title, const std::string& message) {
    const SaveChangesPresenter show = alertShown.load();
    const int answer = show ? show(title, message) : 2;
    return answer == 0 || answer == 1 ? answer : 2;
}

}  // namespace dravkit::ui::platform
