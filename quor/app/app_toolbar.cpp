// The toolbar's per-frame record, its drawing in the window and its commands.

#include "dravkit/log.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"

namespace quor {

ToolbarFrame QuorApp::toolbarFrame() {
    const float peakLeft = services.takePeak ? services.takePeak(0) : 0.0f;
    const float peakRight = services.takePeak ? services.takePeak(1) : 0.0f;
    const bool playing = slotOn(services.audioPlaying);
    const std::string emptied = meter.advance(now(), peakLeft, peakRight, playing);
    if (!emptied.empty()) dravkit::logMessage("meter", "%s", emptied.c_str());

    ToolbarFrame f;
    f.ui = ui;
    f.vg = vg;
    f.tools = &controls;
    f.levelLeft = meter.left;
    f.levelRight = meter.right;
    f.monitorOn = monitorOn;
    f.monitorVolume = monitorVolume;
    f.scrubSound = !services.scrubSound || services.scrubSound();
    f.soundActive = playing || slotOn(services.otherSoundActive);
    if (services.zoomFraction) f.zoomPosition = services.zoomFraction();
    if (services.verticalZoom) f.verticalZoom = services.verticalZoom();
    return f;
}

void QuorApp::connectToolbar() {
    services.toolbarDescription = [this] { return toolbar.describe(); };
    services.toolbarTooltips = [this] { return toolbar.describeTooltips(); };
}

namespace {
void runAll(QuorApp& app, const std::vector<ToolbarCommand>& commands, const char* via) {
    for (const ToolbarCommand& c : commands) {
        const std::string result = app.command(c.name, via, c.value, c.x, c.y);
        if (!result.empty()) dravkit::logMessage("toolbar", "%s: %s", c.name.c_str(), result.c_str());
    }
}
}  // namespace

void QuorApp::drawToolbar(const ToolbarFrame& f) {
    if (!(regions.toolbar.w > 0) || !(regions.toolbar.h > 0)) return;
    runAll(*this, toolbar.draw(f, regions.toolbar), "toolbar");
}

void QuorApp::drawToolsChooser(const ToolbarFrame& f) {
    runAll(*this, toolbar.drawToolsChooser(f), "the tools' chooser");
}

}  // namespace quor
