#pragma once
// The shell installs the function that shows alerts (a dialog in the front
// window); cq::platform::alert uses it while one is installed.

namespace cq::platform {
struct AlertRequest;
}

namespace dravkit::ui::platform {

// Answers the chosen button's index, or -1 for no answer.
using AlertPresenter = int (*)(const cq::platform::AlertRequest& request);

void setAlertPresenter(AlertPresenter presenter);  // null removes it
AlertPresenter alertPresenter();

}  // namespace dravkit::ui::platform
