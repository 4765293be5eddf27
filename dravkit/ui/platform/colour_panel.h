#pragma once
// The colour panel: panels ask for a colour picker window for one of their
// fields (named by a key) and poll for what it reports in later frames. One
// request at a time; opening for another key replaces it. UI thread only.

#include <functional>
#include <string>

namespace dravkit::ui::platform {

// Installed once by the picker; both return at once.
struct ColourPanelHooks {
    std::function<void(const std::string& key, double red, double green, double blue)> open;
    std::function<void(const std::string& key)> close;
};
void setColourPanelHooks(ColourPanelHooks hooks);

// Panel side.
void openColourPanel(const std::string& key, double red, double green, double blue);
// An empty key closes whatever is open; another field's key does nothing.
void closeColourPanel(const std::string& key);
std::string colourPanelKey();
// True with the latest colour reported for `key` since the last poll;
// `finished` says an edit ended. A poll after the picker closed ends the
// request.
bool pollColourPanel(const std::string& key, double& red, double& green, double& blue, bool& finished);

// Picker side: reports for a key that is not the open one are ignored.
void colourPanelChanged(const std::string& key, double red, double green, double blue);
void colourPanelFinished(const std::string& key);
void colourPanelClosed(const std::string& key);

}  // namespace dravkit::ui::platform
