// The viewers' zoom, pan, top band, menus and preview quality.

#include "quor/viewer/viewer_zoom.h"

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"

namespace quor {

using dravkit::ui::Menu;
using dravkit::ui::MenuItem;
using dravkit::ui::Rect;

namespace {

constexpr float kSlack = 0.5f;

bool nearWhole(double v, double within) { return std::fabs(v - std::round(v)) < within; }

MenuItem item(const std::string& label, int id, bool checked, const std::string& shortcut = {}) {
    MenuItem m;
    m.label = label;
    m.id = id;
    m.checked = checked;
    m.shortcut = shortcut;
    return m;
}

MenuItem separator() {
    MenuItem m;
    m.separator = true;
    return m;
}

}  // namespace

const char* viewerName(int viewer) { return viewer == kClipViewer ? "the clip view" : "the sequence's viewer"; }

std::string zoomPercentText(double factor) {
    const double p = factor * 100;
    if (nearWhole(p, 0.005) || p >= 20) return dravkit::formatString("%.0f %%", std::round(p));
    if (nearWhole(p * 10, 0.05)) return dravkit::formatString("%.1f %%", p);
    return dravkit::formatString("%.2f %%", p);
}

std::string zoomShownText(double zoom) { return zoom > 0 ? zoomPercentText(zoom) : std::string("Fit"); }

Rect placeZoomed(ViewerZoomState& state, const ViewerGeometry& g, float scale, Rect& view) {
    view = {};
    if (!(state.zoom > 0) || g.pixels <= 0 || !(g.fit.w > 0) || !(g.fit.h > 0) || !(scale > 0)) {
        state.panX = state.panY = 0;
        return g.fit;
    }
    const float w = std::max(float(std::round(g.pixels * state.zoom)) / scale, 1.0f);
    const float h = std::max(std::round(w * g.fit.h / g.fit.w * scale) / scale, 1.0f);
    const float roomX = std::max((w - g.area.w) / 2, 0.0f), roomY = std::max((h - g.area.h) / 2, 0.0f);
    state.panX = std::clamp(state.panX, -roomX, roomX);
    state.panY = std::clamp(state.panY, -roomY, roomY);
    const float cx = g.area.x + g.area.w / 2, cy = g.area.y + g.area.h / 2;
    const Rect picture{std::round((cx - w / 2 + state.panX) * scale) / scale,
                       std::round((cy - h / 2 + state.panY) * scale) / scale, w, h};
    const float x0 = std::max(picture.x, g.area.x), y0 = std::max(picture.y, g.area.y);
    const float x1 = std::min(picture.right(), g.area.right()), y1 = std::min(picture.bottom(), g.area.bottom());
    if (x1 > x0 && y1 > y0) view = {x0, y0, x1 - x0, y1 - y0};
    return picture;
}

bool largerThanArea(const Rect& picture, const Rect& area) {
    return picture.w > area.w + kSlack || picture.h > area.h + kSlack;
}

bool viewIsPart(const Rect& picture, const Rect& view) {
    return view.w > 0 && (view.w < picture.w - kSlack || view.h < picture.h - kSlack);
}

double effectiveZoom(const ViewerZoomState& state, const ViewerGeometry& g, float scale) {
    if (state.zoom > 0) return state.zoom;
    if (!(g.fit.w > 0) || g.pixels <= 0 || !(scale > 0)) return 0;
    return double(g.fit.w) * scale / g.pixels;
}

std::string zoomViewer(ViewerZoomState& state, const ViewerGeometry& g, float scale, int viewer, double factor,
                       float anchorX, float anchorY, const std::string& why) {
    const char* name = viewerName(viewer);
    if (g.pixels <= 0 || !(g.fit.w > 0) || !(g.area.w > 0)) {
        dravkit::logMessage("viewer", "%s: zoom %s (%s): no picture to zoom", name, zoomShownText(factor).c_str(),
                            why.c_str());
        return "no picture to zoom";
    }
    if (factor > 0) factor = std::clamp(factor, kZoomMin, kZoomMax);
    Rect view;
    const Rect before = placeZoomed(state, g, scale, view);
    const float cx = g.area.x + g.area.w / 2, cy = g.area.y + g.area.h / 2;
    if (anchorX < 0) anchorX = cx;
    if (anchorY < 0) anchorY = cy;
    const float u = before.w > 0 ? (anchorX - before.x) / before.w : 0.5f;
    const float v = before.h > 0 ? (anchorY - before.y) / before.h : 0.5f;
    if (factor > 0 && scale > 0) {
        state.zoom = factor;
        const float w = float(g.pixels * factor / scale), h = w * g.fit.h / g.fit.w;
        // The anchor stays over the same point of the picture.
        state.panX = anchorX - w * u + w / 2 - cx;
        state.panY = anchorY - h * v + h / 2 - cy;
    } else {
        state = {};
    }
    const Rect picture = placeZoomed(state, g, scale, view);
    const std::string viewText =
        viewIsPart(picture, view)
            ? dravkit::formatString("its view %.0fx%.0f pt at %.0f,%.0f (from %.0f,%.0f of it)", view.w, view.h, view.x,
                                    view.y, view.x - picture.x, view.y - picture.y)
            : std::string("all of it in the viewer");
    const std::string line = dravkit::formatString(
        "%s: zoom %s (%s): the picture %.0fx%.0f pt (%s of its %d px across), %s", name,
        zoomShownText(state.zoom).c_str(), why.c_str(), picture.w, picture.h,
        zoomPercentText(effectiveZoom(state, g, scale)).c_str(), int(g.pixels), viewText.c_str());
    dravkit::logMessage("viewer", "%s", line.c_str());
    return line;
}

const char* qualityName(int level) {
    static const char* const kNames[] = {"Full", "Half", "Quarter"};
    return kNames[std::clamp(level, 0, 2)];
}

std::string qualityLine(int level, const std::string& why) {
    static const char* const kWords[] = {
        "playback at the viewer's full size, as the stopped picture and the scrub",
        "playback decoded at half the viewer's size (the stopped picture and the scrub full)",
        "playback decoded at a quarter of the viewer's size (the stopped picture and the scrub full)"};
    level = std::clamp(level, 0, 2);
    return dravkit::formatString("Preview Quality %s (%s): %s", qualityName(level), why.c_str(), kWords[level]);
}

float previewScale(int level, bool forPlayback) {
    if (!forPlayback) return 1;
    return level == kQualityHalf ? 0.5f : level == kQualityQuarter ? 0.25f : 1.0f;
}

std::string qualityBadgeText(int level, bool playing, float viewerWidth) {
    if (!playing || viewerWidth < 120) return {};
    if (level == kQualityHalf) return "HALF QUALITY";
    if (level == kQualityQuarter) return "QUARTER QUALITY";
    return {};
}

ViewerTopBar viewerTopBarLayout(const Rect& r) {
    ViewerTopBar t;
    Rect rest = r;
    const Rect band = rest.takeTop(std::min(22.0f, rest.h));
    rest.takeTop(std::min(4.0f, rest.h));
    t.rest = rest;
    Rect buttons = band;
    t.menuButton = buttons.takeRight(std::min(26.0f, buttons.w));
    buttons.takeRight(std::min(4.0f, buttons.w));
    t.zoomButton = buttons.takeRight(std::min(76.0f, buttons.w));
    return t;
}

Menu viewerZoomMenu(double zoom) {
    Menu m;
    m.title = "viewer zoom";
    m.items.push_back(item("Fit", kMenuFit, !(zoom > 0), "Z"));
    m.items.push_back(separator());
    int id = kMenuFit + 1;
    for (double level : kZoomLevels) {
        const bool actual = level == 1;
        m.items.push_back(item(zoomPercentText(level) + (actual ? "  (Actual Size)" : ""), id++,
                               zoom > 0 && std::fabs(zoom - level) < 1e-6, actual ? "⌥⇧Z" : ""));
    }
    return m;
}

Menu viewerScopesMenu(const ScopeChecks& scopes, int quality, bool stillEnabled) {
    Menu m;
    m.title = "viewer";
    MenuItem scopeMenu = item("Scopes", 0, false);
    scopeMenu.submenu = {item("Waveform", kMenuWaveform, scopes.waveform, "⇧⌘W"),
                         item("Vectorscope", kMenuVectorscope, scopes.vectorscope),
                         item("Histogram", kMenuHistogram, scopes.histogram),
                         item("RGB Parade", kMenuParade, scopes.parade)};
    MenuItem qualityMenu = item("Preview Quality", 0, false);
    for (int level = 0; level < 3; ++level)
        qualityMenu.submenu.push_back(item(qualityName(level), kMenuQualityFull + level, level == quality));
    m.items.push_back(std::move(scopeMenu));
    m.items.push_back(std::move(qualityMenu));
    m.items.push_back(separator());
    MenuItem still = item("Export Still Frame…", kMenuStill, false);
    still.enabled = stillEnabled;
    m.items.push_back(std::move(still));
    return m;
}

}  // namespace quor
