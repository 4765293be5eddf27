#include "cq/platform/alert.h"

#include "cq/app/doc_window.h"
#include "dravkit/keynames.h"
#include "dravkit/log.h"
#include "dravkit/translation.h"
#include "dravkit/ui/platform/alert_presenter.h"
#include "dravkit/ui/platform/owner_window.h"

#include <atomic>

namespace cq::platform {
namespace {

std::atomic<DialogRunner> runnerSlot{nullptr};
bool windowDialogShowing = false;

std::string shown(const std::string& text) { return dravkit::windowsKeyNames(dravkit::translate(text)); }

// The answer when an alert is closed without a button.
int closedAnswer(const AlertRequest& request) {
    if (request.buttons.empty()) return 0;
    return cancelIndex(request.buttons);
}

}  // namespace

int cancelIndex(const std::vector<std::string>& buttons) {
    const std::string translated = dravkit::translate("Cancel");
    int found = -1;
    for (int i = 0; i < int(buttons.size()); ++i)
        if (buttons[i] == "Cancel" || buttons[i] == translated) found = i;
    return found;
}

AlertDialog plainDialogOf(const AlertRequest& request) {
    AlertDialog d;
    d.title = request.title;
    d.message = request.message;
    const int count = int(request.buttons.size());
    const int cancel = cancelIndex(request.buttons);
    if (count == 0) {
        d.buttons.push_back({shown("OK"), 0});
        d.defaultButton = 0;
    }
    for (int i = 0; i < count; ++i) d.buttons.push_back({request.buttons[i], i});
    if (count > 0)
        d.defaultButton = request.defaultButton >= 0 && request.defaultButton < count ? request.defaultButton : 0;
    d.dismissable = count == 0 || cancel >= 0;
    d.dismissAnswer = count == 0 ? -1 : cancel;
    d.warning = request.destructiveButton >= 0;
    return d;
}

bool windowDialogOf(const AlertRequest& request, AlertDialog& d) {
    const int cancel = cancelIndex(request.buttons);
    std::vector<int> actions;
    for (int i = 0; i < int(request.buttons.size()); ++i)
        if (i != cancel) actions.push_back(i);
    if (actions.size() > 2) return false;
    d = AlertDialog{};
    d.title = request.title;
    d.message = request.message;
    for (int i : actions) d.buttons.push_back({request.buttons[i], i});
    if (actions.size() == 2 && request.defaultButton == actions[1]) d.defaultButton = 1;
    else if (!actions.empty()) d.defaultButton = 0;
    if (cancel >= 0) d.buttons.push_back({request.buttons[cancel], cancel});
    else if (request.buttons.empty()) d.buttons.push_back({shown("OK"), 0});
    d.dismissable = true;
    d.dismissAnswer = closedAnswer(request);
    d.warning = request.destructiveButton >= 0;
    return true;
}

void setDialogRunner(DialogRunner runner) { runnerSlot.exchange(runner); }

int plainDialogAlert(const AlertRequest& request) {
    if (DialogRunner run = runnerSlot.load()) return run(plainDialogOf(request));
    return closedAnswer(request);
}

int windowDialogAlert(const AlertRequest& request) {
    AlertDialog d;
    DialogRunner run = runnerSlot.load();
    if (!run || windowDialogShowing || !dravkit::ui::platform::ownerWindow() || !windowDialogOf(request, d))
        return plainDialogAlert(request);
    windowDialogShowing = true;
    const int answer = run(d);
    windowDialogShowing = false;
    return answer;
}

int alert(const AlertRequest& request) {
    cq::app::ModalScope modal;
    AlertRequest copy = request;
    dravkit::logMessage("alert", "%s %s", dravkit::windowsKeyNames(request.title).c_str(),
                        dravkit::windowsKeyNames(request.message).c_str());
    copy.title = shown(copy.title);
    copy.message = shown(copy.message);
    for (auto& b : copy.buttons) b = shown(b);
    int answer;
    if (auto presenter = dravkit::ui::platform::alertPresenter()) answer = presenter(copy);
    else answer = plainDialogAlert(copy);
    dravkit::logMessage("alert", "answered %d", answer);
    return answer;
}

int showAlert(const std::string& title, const std::string& message,
              const std::vector<std::string>& buttons, int defaultButton, int destructiveButton) {
    AlertRequest request;
    request.title = title;
    request.message = message;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    request.destructiveButton = destructiveButton;
    return alert(request);
}

bool confirm(const std::string& title, const std::string& message, const std::string& okLabel) {
    return showAlert(title, message, {okLabel, "Cancel"}, 0, -1) == 0;
}

int askSaveChanges(const std::string& title, const std::string& message) {
    int answer = showAlert(title, message, {"Save", "Don't Save", "Cancel"}, 0, 1);
    return answer == 0 || answer == 1 ? answer : 2;
}

}  // namespace cq::platform
