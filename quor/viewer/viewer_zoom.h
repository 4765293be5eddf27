#pragma once
// The chrome both viewers share: each viewer's zoom and pan, where a zoomed
// picture sits and which part of it is in view, the top band's buttons, the
// zoom and viewer menus, and the preview quality that playback decodes at.
// Pure rules over plain records; the window's viewer draws and logs with them.

#include <cstdint>
#include <string>

#include "dravkit/ui/menu.h"
#include "dravkit/ui/rect.h"

namespace quor {

// 0 the sequence's viewer, 1 the clip view.
constexpr int kSequenceViewer = 0, kClipViewer = 1;
// "the sequence's viewer", "the clip view".
const char* viewerName(int viewer);

// Zoom 0 or less is Fit; the pan is the picture centre's offset from the
// area's centre, in points.
struct ViewerZoomState {
    double zoom = 0;
    float panX = 0, panY = 0;
};

// What a viewer's drawing writes each frame before it zooms: where the
// picture may go, the picture fitted there, and its width in pixels (0 when
// there is no picture).
struct ViewerGeometry {
    dravkit::ui::Rect area, fit;
    std::int32_t pixels = 0;
};

constexpr double kZoomLevels[] = {0.0625, 0.125, 0.25, 0.5, 0.75, 1, 2, 3};
constexpr double kZoomMin = 0.03125, kZoomMax = 3;

// "6.25 %", "50 %", "110.5 %".
std::string zoomPercentText(double factor);
// The zoom as a percentage, or "Fit".
std::string zoomShownText(double zoom);

// The picture at the zoom and pan, snapped to whole pixels of `scale`
// (pixels per point); clamps the pan so that a picture wider than the area
// never shows a margin and a narrower one stays centred. `view` gets the
// part of it inside the area, all zero at Fit, without a picture or when
// the two do not meet.
dravkit::ui::Rect placeZoomed(ViewerZoomState& state, const ViewerGeometry& g, float scale, dravkit::ui::Rect& view);
// The placed picture is larger than the area by more than half a point.
bool largerThanArea(const dravkit::ui::Rect& picture, const dravkit::ui::Rect& area);
// The view shows less than the whole picture.
bool viewIsPart(const dravkit::ui::Rect& picture, const dravkit::ui::Rect& view);
// Picture pixels per pixel shown (0 when unknown).
double effectiveZoom(const ViewerZoomState& state, const ViewerGeometry& g, float scale);

// Zooms about the anchor (a negative coordinate: the area's centre on that
// axis); factor 0 or less fits. Logs and answers the line that says what
// the viewer now shows.
std::string zoomViewer(ViewerZoomState& state, const ViewerGeometry& g, float scale, int viewer, double factor,
                       float anchorX, float anchorY, const std::string& why);

// Full 0, Half 1, Quarter 2.
constexpr int kQualityFull = 0, kQualityHalf = 1, kQualityQuarter = 2;
const char* qualityName(int level);
// "Preview Quality Half (why): playback decoded at half …"; the level is clamped.
std::string qualityLine(int level, const std::string& why);
// The decode scale: 1 unless asked for playback.
float previewScale(int level, bool forPlayback);
// "HALF QUALITY", "QUARTER QUALITY" while playing at those levels in a
// viewer at least 120 pt wide; empty otherwise.
std::string qualityBadgeText(int level, bool playing, float viewerWidth);

// The top band of a viewer: the rect left for the picture and the two buttons.
struct ViewerTopBar {
    dravkit::ui::Rect rest, zoomButton, menuButton;
};
ViewerTopBar viewerTopBarLayout(const dravkit::ui::Rect& r);

// Menu ids of the viewer's block.
constexpr int kViewerMenuFirst = 3100, kViewerMenuLast = 3199;
constexpr int kMenuFit = 3100, kMenuQualityFull = 3120, kMenuWaveform = 3130, kMenuParade = 3131,
              kMenuHistogram = 3132, kMenuVectorscope = 3133, kMenuStill = 3140;

dravkit::ui::Menu viewerZoomMenu(double zoom);
struct ScopeChecks {
    bool waveform = false, parade = false, histogram = false, vectorscope = false;
};
dravkit::ui::Menu viewerScopesMenu(const ScopeChecks& scopes, int quality, bool stillEnabled);

}  // namespace quor
