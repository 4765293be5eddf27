#pragma once
// The prompt before a window with changes closes. The shell installs what
// shows it; without it the prompt answers Cancel. (The save panel itself is
// in file_panels.h.)

#include <string>

namespace dravkit::ui::platform {

// 0 Save, 1 Don't Save, 2 anything else.
using SaveChangesPresenter = int (*)(const std::string& title, const std::string& message);

void setSaveChangesAlert(SaveChangesPresenter alert);  // null removes it

int saveChangesAlert(const std::string& title, const std::string& message);

}  // namespace dravkit::ui::platform
