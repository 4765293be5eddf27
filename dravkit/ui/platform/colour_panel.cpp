#include "dravkit/ui/platform/colour_panel.h"

#include "dravkit/log.h"

namespace dravkit::ui::platform {
namespace {

struct ColourPanelState {
    std::string key;
    double red = 0, green = 0, blue = 0;
    bool hasColour = false;
    bool finished = false;
    bool closed = false;

    void clearFlags() { hasColour = finished = closed = false; }
    bool isOpenFor(const std::string& k) const { return !k.empty() && k == key; }
};

ColourPanelHooks& hooks() {
    static ColourPanelHooks installed;
    return installed;
}

ColourPanelState& state() {
    static ColourPanelState s;
    return s;
}

}  // namespace

void setColourPanelHooks(ColourPanelHooks installed) { hooks() = std::move(installed); }

void openColourPanel(const std::string& key, double red, double green, double blue) {
    if (!hooks().open) {
        dravkit::logMessage("platform", "colour panel for %s: no picker before the shells set theirs", key.c_str());
        return;
    }
    ColourPanelState& s = state();
    s.key = key;
    s.clearFlags();
    hooks().open(key, red, green, blue);
}

void closeColourPanel(const std::string& key) {
    ColourPanelState& s = state();
    if (!key.empty() && key != s.key) return;
    s.key.clear();
    s.clearFlags();
    if (hooks().close) hooks().close(key);
}

std::string colourPanelKey() { return state().key; }

bool pollColourPanel(const std::string& key, double& red, double& green, double& blue, bool& finished) {
    finished = false;
    ColourPanelState& s = state();
    if (!s.isOpenFor(key)) return false;
    finished = s.finished;
    const bool colour = s.hasColour;
    s.hasColour = false;
    s.finished = false;
    if (s.closed) {
        s.closed = false;
        s.key.clear();
    }
    if (!colour) return false;
    red = s.red;
    green = s.green;
    blue = s.blue;
    return true;
}

void colourPanelChanged(const std::string& key, double red, double green, double blue) {
    ColourPanelState& s = state();
    if (!s.isOpenFor(key) || s.closed) return;
    s.red = red;
    s.green = green;
    s.blue = blue;
    s.hasColour = true;
}

void colourPanelFinished(const std::string& key) {
    ColourPanelState& s = state();
    if (!s.isOpenFor(key) || s.closed) return;
    s.finished = true;
}

void colourPanelClosed(const std::string& key) {
    ColourPanelState& s = state();
    if (!s.isOpenFor(key)) return;
    if (!s.hasColour && !s.finished) s.key.clear();
    else s.closed = true;
}

}  // namespace dravkit::ui::platform
