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

// Counted as an open system dialog while it runs; logs the alert and its
// answer under "alert", translates its texts and shows it through the
// installed presenter, else as a plain dialog. UI thread. The answer is the
// chosen button's index, 0 for the OK of an alert without buttons, -1 for
// none.
int alert(const AlertRequest& request);

int showAlert(const std::string& title, const std::string& message,
              const std::vector<std::string>& buttons, int defaultButton, int destructiveButton);

// Buttons [okLabel, "Cancel"]: true only for okLabel.
bool confirm(const std::string& title, const std::string& message, const std::string& okLabel);
// Buttons ["Save", "Don't Save", "Cancel"]: 0 Save, 1 Don't Save, 2 anything else.
int askSaveChanges(const std::string& title, const std::string& message);

// The index of the last button labelled "Cancel" or its translation; -1.
int cancelIndex(const std::vector<std::string>& buttons);

// A dialog as it is shown: its buttons in order, each with the answer it
// gives, and what Esc and the close box do.
struct AlertDialog {
    struct Button {
        std::string label;
        int answer = -1;
    };
    std::string title;
    std::string message;
    std::vector<Button> buttons;
    int defaultButton = -1;  // index in `buttons`, -1 for none
    bool dismissable = true;  // Esc and the close box close it
    int dismissAnswer = -1;
    bool warning = false;
};

// The plain dialog: every button in order (OK alone without buttons);
// dismissable only with a Cancel button or no buttons, closing answers the
// Cancel button (-1 without buttons).
AlertDialog plainDialogOf(const AlertRequest& request);
// The window's own dialog: at most two action buttons and the Cancel button
// after them; closing answers Cancel, 0 without buttons, else -1. False when
// the request has more action buttons.
bool windowDialogOf(const AlertRequest& request, AlertDialog& dialog);

// Shows a dialog modally and answers; installed by a shell with a display.
using DialogRunner = int (*)(const AlertDialog& dialog);
void setDialogRunner(DialogRunner runner);

// The plain dialog through the runner; with no display to show it on, the
// answer of an alert closed unseen: its Cancel button, 0 without buttons,
// else -1.
int plainDialogAlert(const AlertRequest& request);
// The presenter of document windows: the window's own dialog, or the plain
// one when there is no front window, the request has more than two action
// buttons or another such dialog shows already.
int windowDialogAlert(const AlertRequest& request);

}  // namespace cq::platform
