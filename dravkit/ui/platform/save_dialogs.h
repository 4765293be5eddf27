#pragma once
// The two dialogs of saving a document: the prompt before a window with
// changes closes, and the save panel. The shell installs what shows them;
// without it the prompt answers Cancel and the panel answers none.

#include <optional>
#include <string>

namespace dravkit::ui::platform {

// 0 Save, 1 Don't Save, 2 anything else.
using SaveChangesPresenter = int (*)(const std::string& title, const std::string& message);
// True with the chosen path; false when cancelled.
using SavePanelPresenter = bool (*)(const std::string& folder, const std::string& name, const std::string& title,
                                    const std::string& type, std::string& chosen);

void setSaveDialogs(SaveChangesPresenter alert, SavePanelPresenter panel);  // nulls remove them

int saveChangesAlert(const std::string& title, const std::string& message);
// `folder` may be empty; `type` is the extension without its dot.
std::optional<std::string> chooseSaveFile(const std::string& folder, const std::string& name,
                                          const std::string& title, const std::string& type);

}  // namespace dravkit::ui::platform
