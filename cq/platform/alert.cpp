#include "cq/platform/alert.h"

#include "dravkit/log.h"
#include "dravkit/ui/platform/alert_presenter.h"

namespace cq::platform {

int alert(const AlertRequest& request) {
    dravkit::logMessage("alert", "%s %s", request.title.c_str(), request.message.c_str());
    int answer;
    if (auto presenter = dravkit::ui::platform::alertPresenter()) {
        answer = presenter(request);
    } else {
        int count = static_cast<int>(request.buttons.size());
        answer = (request.defaultButton >= 0 && request.defaultButton < count) ? request.defaultButton : 0;
    }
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

}  // namespace cq::platform
