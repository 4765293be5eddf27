// The top bar in the window: its frame record, its pending commands, its
// tooltip and the descriptions the window's log lines carry.

#include "dravkit/log.h"
#include "dravkit/ui/menu.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"

namespace quor {

void QuorApp::connectTopBar() {
    services.topBarDescription = [this] { return describeTopBar(); };
    services.topBarTooltips = [this] { return describeTopBarTooltips(); };
}

void QuorApp::drawTopBar(const Rect& bar) {
    TopBarFrame f;
    f.ui = ui;
    f.vg = vg;
    f.sequence = &document.live;
    f.title = document.displayName();
    if (document.filePath.empty() && !document.sourcePath.empty())
        f.title += " (from " + document.sourceDescription() + ")";
    f.edited = document.unsaved();
    const auto& stack = docwin.compoundStack;
    f.chip = !stack.empty() && stack.back().innerTimeline == document.openId;
    if (f.chip) f.parentName = document.timelineName(stack.back().fromTimeline);
    f.exporting = exportRunning();
    f.viewCommand = [this](const std::string& name) { return commandChecked(name); };
    f.exportMovie = [this] { return command("export.movie", "the top bar's Export button"); };
    topBar.draw(f, bar);
}

void QuorApp::drawTopBarTooltip() {
    if (!ui) return;
    const bool popupOpen = menus.window && menus.window->isOpen;
    topBar.drawTooltip(*ui, vg, frame.windowWidth, popupOpen);
}

void QuorApp::runTopBarCommand(const std::string& name, const std::string& label) {
    const bool before = commandChecked(name);
    const std::string result = command(name, "the top bar");
    const std::string line = topBarCommandLine(name, label, before, commandChecked(name), result);
    dravkit::logMessage("topbar", "%s", line.c_str());
}

std::string QuorApp::describeTopBarPlace() { return kTopBarPlace; }

std::string QuorApp::describeTopBar() const { return topBar.describe(document.unsaved()); }

std::string QuorApp::describeTopBarTooltips() const { return topBar.describeTooltips(); }

bool QuorApp::topBarControlCentre(const std::string& name, float& x, float& y) const {
    return topBar.controlCentre(name, x, y);
}

}  // namespace quor
