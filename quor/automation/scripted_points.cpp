// The window's scripted points: the resolver over the geometry this
// window's panels recorded in their last frame.
#include "quor/app/quor_app.h"
#include "quor/viewer/sequence_viewer.h"
#include "quor/automation/inspector_points.h"
#include "quor/automation/named_points.h"

namespace quor {

namespace {

// The inspector's recorded controls as the inspector names resolve them.
InspectorPointContext inspectorContext(QuorApp& app) {
    InspectorPointContext context;
    context.control = [&app, cell = InspectorPointContext::Control()](const std::string& name) mutable
        -> const InspectorPointContext::Control* {
        const auto it = app.namedRects.find(name);
        if (it == app.namedRects.end()) return nullptr;
        cell = {it->second.rect, it->second.segments};
        return &cell;
    };
    context.edges = [&app](const std::string& name) -> const std::vector<float>* {
        const auto it = app.namedEdges.find(name);
        return it == app.namedEdges.end() ? nullptr : &it->second;
    };
    context.pluginRows = app.pluginRowPalettes;
    context.palettes = app.palettePoints.get();
    context.blendChoice = app.blendPopup.scriptedChoice;
    return context;
}

}  // namespace

bool QuorApp::palettePoint(const std::string& name, float& x, float& y, std::string& reason) {
    InspectorPointContext context = inspectorContext(*this);
    const bool ok = quor::palettePoint(context, name, x, y, reason);
    if (!context.window.empty()) pointWindow = context.window;
    pointWaiting = pointWaiting || context.waiting;
    return ok;
}

bool QuorApp::inspectorScrollBarPoint(double fraction, float& x, float& y) const {
    const Rect& track = inspector.scrollTrack;
    if (!menus.inspectorShown || !(track.w > 0) || !(track.h > 0)) return false;
    x = track.x + track.w / 2;
    if (fraction >= 0) {
        y = track.y + float(std::min(fraction, 1.0)) * track.h;
        return true;
    }
    const auto thumb = namedRects.find("inspector.scrollbar");
    if (thumb == namedRects.end()) return false;
    y = thumb->second.rect.y + thumb->second.rect.h / 2;
    return true;
}

bool QuorApp::scriptedPoint(const std::string& name, float& x, float& y, std::string& reason) {
    pointWindow.clear();
    pointWaiting = false;
    PointSources sources;
    sources.sequence = &document.live;
    sources.timeline = &timeline;
    sources.cadrell = &cadrellItems;
    sources.windowWidth = frame.windowWidth;
    sources.feedbackBubble = frame.feedbackBubble;
    if (sequenceViewer) {
        sources.viewerPicture = sequenceViewer->visible;
        sources.viewerZoom = sequenceViewer->zoomButton;
        sources.viewerMenu = sequenceViewer->menuButton;
    }
    sources.palette = [this](const std::string& n, float& px, float& py, std::string& why) {
        return palettePoint(n, px, py, why);
    };
    sources.inspector = [this](const std::string& n, float& px, float& py, std::string& why) {
        InspectorPointContext context = inspectorContext(*this);
        const bool ok = inspectorPoint(context, n, px, py, why);
        blendPopup.scriptedChoice = context.blendChoice;
        pointWindow = context.window;
        pointWaiting = context.waiting;
        return ok;
    };
    sources.divider = [this](const std::string& n, float& px, float& py, std::string& why) {
        return layout.dividerTarget(n, px, py, why);
    };
    sources.toolbar = [this](const std::string& n, float& px, float& py, std::string& why) {
        return toolbar.pointTarget(n, px, py, why);
    };
    sources.topBar = [this](const std::string& n, float& px, float& py, std::string& why) {
        return topBar.pointTarget("topbar:" + n, px, py, why);
    };
    sources.inspectorScrollBar = [this](double fraction, float& px, float& py) {
        return inspectorScrollBarPoint(fraction, px, py);
    };
    return resolvePointName(name, sources, x, y, reason);
}

}  // namespace quor
