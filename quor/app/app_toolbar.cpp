// The toolbar's per-frame record.

#include "dravkit/log.h"
#include "quor/app/quor_app.h"

namespace quor {

ToolbarFrame QuorApp::toolbarFrame() {
    const float peakLeft = services.takePeak ? services.takePeak(0) : 0.0f;
    const float peakRight = services.takePeak ? services.takePeak(1) : 0.0f;
    const bool playing = slotOn(services.audioPlaying);
    const std::string emptied = meter.advance(now(), peakLeft, peakRight, playing);
    if (!emptied.empty()) dravkit::logMessage("meter", "%s", emptied.c_str());

    ToolbarFrame f;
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

}  // namespace quor
