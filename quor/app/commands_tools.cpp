// Tools, selecting around the playhead, zoom and the timeline's switches.

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "quor/app/quor_app.h"
#include "quor/app/window_commands.h"

namespace quor {

std::string notInWindow(const char* what) { return std::string(what) + " is not in this window"; }

std::string setTool(QuorApp& app, int tool, const std::string& via) {
    const ToolInfo& info = toolbarTools()[static_cast<std::size_t>(tool)];
    app.controls.tool = tool;
    dravkit::logMessage("tool", "%s (%s): the %s tool", info.letter, via.c_str(), info.name);
    return std::string("the ") + info.name + " tool";
}

namespace {

const char* onOff(bool on) { return on ? "on" : "off"; }

std::string liveTrim(QuorApp& app, const std::string& via) {
    WindowControls& c = app.controls;
    if (c.tool == kToolLive) {
        if (c.liveTrimRunning) {
            stopPlay(app, "W");
            if (app.views.finishKeyGesture) app.views.finishKeyGesture();
            c.liveTrimRunning = false;
        }
        return setTool(app, c.liveTrimRipple ? kToolTrim : kToolSelect, via);
    }
    c.liveTrimRipple = c.tool == kToolTrim;
    setTool(app, kToolLive, via);
    dravkit::logMessage("tool", "Live trim: J / L trim %s while it plays, K stops",
                        c.liveTrimRipple ? "(ripple)" : "(resize, roll)");
    return std::string("Live trim (") + (c.liveTrimRipple ? "ripple" : "resize / roll") + ")";
}

std::string toolMenu(QuorApp& app, const std::string& via) {
    WindowControls& c = app.controls;
    if (c.chooserOpen) {
        c.chooserOpen = false;
        return "the tools' chooser closed";
    }
    c.chooserOpen = true;
    std::string list;
    for (const ToolInfo& t : toolbarTools()) {
        if (!list.empty()) list += ", ";
        list += std::string(t.name) + " " + t.letter;
    }
    dravkit::logMessage("tool", "the tools' chooser (%s): %s", via.c_str(), list.c_str());
    return "the tools' chooser";
}

std::string selectAround(QuorApp& app, const CommandCall& call) {
    if (!app.views.selectAround) return notInWindow("the timeline");
    const bool toolbar = call.via == "toolbar";
    const bool after = startsWith(call.name, "select.after");
    const bool destination = (call.name.size() > 12 && call.name.ends_with(".destination")) ||
                             (toolbar && (app.controls.modifiers & dravkit::ui::kModOption));
    const bool shift = toolbar && (app.controls.modifiers & dravkit::ui::kModShift);
    return app.views.selectAround(after, destination, shift, call.via);
}

std::string heightText(QuorApp& app) { return "the tracks' height " + (app.views.describe ? app.views.describe() : ""); }

std::string verticalZoom(QuorApp& app, const CommandCall& call) {
    if (!app.views.setTracksHeightZoom) return notInWindow("the timeline");
    double zoom = 1;
    if (call.name == "vzoom.set") {
        if (!(call.value > 0))
            return "vzoom.set expects its value: the tracks' height zoom, 0.5 to 4 (1 their own)";
        zoom = call.value;
    } else if (call.name != "vzoom.reset") {
        const double now = app.services.verticalZoom ? app.services.verticalZoom() : 1.0;
        zoom = now * (call.name == "vzoom.in" ? 1.25 : 0.8);
    }
    app.views.setTracksHeightZoom(zoom);
    return heightText(app);
}

std::string horizontalZoom(QuorApp& app, const CommandCall& call) {
    ViewServices& v = app.views;
    if (!v.zoomAbout || !v.zoomToFit || !v.setZoomFromSlider) return notInWindow("the timeline");
    const std::int64_t at = app.playhead;
    if (call.name == "zoom.fit") {
        v.zoomToFit();
        app.controls.zoomSlider = 0;
        return "zoom to fit: " + viewText(app);
    }
    if (call.name == "zoom.close") {
        const double f = std::max(v.framesPerPoint ? v.framesPerPoint() : 1.0, 1e-9);
        v.zoomAbout(0.125 / f, at);
        return "zoom in close: " + viewText(app);
    }
    if (call.name == "zoom.in" || call.name == "zoom.out") {
        const bool in = call.name == "zoom.in";
        v.zoomAbout(in ? 0.6666666666666666 : 1.5, at);
        return std::string(in ? "zoom in: " : "zoom out: ") + viewText(app);
    }
    if (call.name == "zoom.set") app.controls.zoomSlider = std::clamp(call.value, 0.0, 1.0);
    v.setZoomFromSlider(app.controls.zoomSlider, at);
    return dravkit::formatString("zoom %.2f: ", app.controls.zoomSlider) + viewText(app);
}

std::string magnet(QuorApp& app, const std::string& via) {
    WindowControls& c = app.controls;
    if (c.dragUnderWay) {
        c.magnetOverride = !c.magnetOverride;
        const bool inForce = c.magnetOverride ? !c.magnet : c.magnet;
        dravkit::logMessage("tool", "N (%s): magnet %s for this drag", via.c_str(), onOff(inForce));
        return std::string("magnet ") + onOff(inForce) + " for this drag";
    }
    c.magnet = !c.magnet;
    dravkit::logMessage("tool", "N (%s): magnet %s", via.c_str(), onOff(c.magnet));
    app.showMessage(c.magnet ? "Magnet on" : "Magnet off", 0);
    return std::string("magnet ") + onOff(c.magnet);
}

}  // namespace

std::optional<std::string> toolCommand(QuorApp& app, const CommandCall& call) {
    const auto& tools = toolbarTools();
    for (std::size_t i = 0; i < tools.size(); ++i)
        if (i != kToolLive && call.name == tools[i].command) return setTool(app, static_cast<int>(i), call.via);
    if (call.name == "select.before" || call.name == "select.after" || call.name == "select.before.destination" ||
        call.name == "select.after.destination")
        return selectAround(app, call);
    if (call.name == "tool.menu") return toolMenu(app, call.via);
    if (call.name == "tool.live") return liveTrim(app, call.via);
    return std::nullopt;
}

std::optional<std::string> zoomCommand(QuorApp& app, const CommandCall& call) {
    const std::string& n = call.name;
    if (n == "zoom.fit" || n == "zoom.close" || n == "zoom.chosen" || n == "zoom.set" || n == "zoom.in" ||
        n == "zoom.out")
        return horizontalZoom(app, call);
    if (n == "vzoom.set" || n == "vzoom.in" || n == "vzoom.out" || n == "vzoom.reset") return verticalZoom(app, call);
    return std::nullopt;
}

std::optional<std::string> trimPreviewCommand(QuorApp& app, const CommandCall& call) {
    if (call.name != "trimpreview") return std::nullopt;
    app.controls.trimPreview = !app.controls.trimPreview;
    return std::string("trim preview ") + onOff(app.controls.trimPreview);
}

std::optional<std::string> modeCommand(QuorApp& app, const CommandCall& call) {
    WindowControls& c = app.controls;
    if (call.name == "sequence.deleteRipples") {
        // Only items whose cut is made take the setting; without the Auto
        // Cadrell runtime in this window, no item has one.
        return std::string("Delete Ripples: no Cadrell item");
    }
    if (call.name == "magnet") return magnet(app, call.via);
    if (call.name == "pairs") {
        c.keepPairs = !c.keepPairs;
        dravkit::logMessage("tool", "keep pairs %s (%s)", onOff(c.keepPairs), call.via.c_str());
        app.showMessage(c.keepPairs ? "Keep pairs on" : "Keep pairs off", 0);
        return std::string("keep pairs ") + onOff(c.keepPairs);
    }
    if (call.name == "hold") {
        c.holdPositions = !c.holdPositions;
        dravkit::logMessage("tool", "hold positions %s (%s)", onOff(c.holdPositions), call.via.c_str());
        app.showMessage(c.holdPositions ? "Hold positions on: no clip moves left or right, no ripple"
                                        : "Hold positions off",
                        0);
        return std::string("hold positions ") + onOff(c.holdPositions);
    }
    return std::nullopt;
}

}  // namespace quor
