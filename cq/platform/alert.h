#pragma once
// Modal alerts: a title, a message and a row of buttons, answered with the
// index of the button chosen.

#include <string>
#include <vector>

namespace cq::platform {

struct AlertRequest {
    std::string title;
    std::string message;               // may be empty
    std::vector<std::string> buttons;  // empty: a single OK button
    int defaultButton = 0;             // out of range counts as the first
    int destructiveButton = -1;        // 0 or more: the alert shows a warning
};

// Logs the alert under "alert", shows it through the installed presenter
// and logs the answer. Without a presenter (no window to show it in) the
// answer is the default button, as if Enter were pressed. UI thread.
int alert(const AlertRequest& request);

int showAlert(const std::string& title, const std::string& message,
              const std::vector<std::string>& buttons, int defaultButton, int destructiveButton);

}  // namespace cq::platform
