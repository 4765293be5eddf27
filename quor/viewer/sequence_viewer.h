#pragma once
// The sequence's viewer: the composite at the playhead, fitted and zoomed in
// the viewer's region, with its badges, its description, the caption row
// under it and the trim preview while an edit shows one. The record below is
// the window's viewer state; the functions are its pure rules, which the
// window's drawing (sequence_viewer_app.cpp) applies once per frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dravkit/ui/rect.h"
#include "quor/viewer/play_stats.h"
#include "quor/viewer/viewer_zoom.h"

namespace dravkit::sequence {
struct Sequence;
}

namespace quor {

struct Layer;
class CadrellItems;
struct ClipViewDrawing;
class ViewerScopes;

// One picture of the trim preview: a sequence frame, the whole frame or an
// item's layers alone (item id empty: the whole frame).
struct TrimTile {
    std::string itemId;
    std::int64_t frame = 0;
    std::string label;         // "OUT", "IN"
    bool highlighted = false;  // the side the edit moves
};
struct TrimPreview {
    std::vector<TrimTile> tiles;
    std::string editName;
    std::int64_t offset = 0;
};

struct SequenceViewer {
    // The zoom and geometry of the sequence's viewer (0) and the clip view (1).
    ViewerZoomState zoom[2];
    ViewerGeometry geometry[2];
    int quality = kQualityFull;
    dravkit::ui::Rect zoomButton, menuButton;
    // The hand's drag: the viewer dragged (-1 none), the pan and pointer at the press.
    int dragged = -1;
    float pressPanX = 0, pressPanY = 0, pressX = 0, pressY = 0;
    std::int64_t deferredLogAt = -1;

    // This frame's picture.
    dravkit::ui::Rect room, fitted, picture, visible;
    bool zoomedIn = false;
    bool newPicture = false;
    // The playhead frame last drawn, playing or about to, with every layer's
    // reader holding its picture (-1: none); a pending play waits for it.
    std::int64_t readyFrame = -1;
    std::int64_t framesDrawn = 0, picturesMade = 0;
    std::string description, stageTag;
    // The last texts logged, so that each line is written when it changes.
    std::string tagKey, lastHdr, lastZoomText, lastPlaceholder, lastAutomation, captionKey;
    PlayStats stats;
    // The caption row as last drawn: from its Play/Pause button to its right end.
    dravkit::ui::Rect captionRow;
    // The edit's tiles while one shows a trim preview; none until the timeline gives them.
    std::function<TrimPreview()> trimTiles;
    // The clip view's drawing while the viewer shows it.
    std::shared_ptr<ClipViewDrawing> clipDrawing;
    // The scopes over the picture and in their palettes; none until a host installs them.
    std::shared_ptr<ViewerScopes> scopes;
};

// The sequence frame fitted in the room (16:9 when the height is below 1),
// centred, each side on a whole point.
dravkit::ui::Rect fitPicture(const dravkit::ui::Rect& room, std::int32_t width, std::int32_t height);

// The layer lets the layers below it show.
bool letsBelowShow(const Layer& layer);
// The layer that gets the offline placeholder: walking down from the top
// through layers that let the ones below show; null when none.
const Layer* placeholderLayer(const std::vector<Layer>& layers);

// What the viewer shows, bottom layer first; "black (no picture at the playhead)" with none.
std::string describeLayers(const std::vector<Layer>& layers);

// The line scripted runs log of a frame: each layer's note, and the output
// opacity of each track whose opacity is keyed, once per track; empty: none.
std::string automationLine(const std::vector<Layer>& layers, const dravkit::sequence::Sequence& sequence);

// The compositor's own render of a composite span, as the badge reads it.
struct SpanRender {
    bool pending = false, failed = false, madeNow = false;
    double progress = -1;
};
struct EffectsBadge {
    bool status = false, failed = false, onThisFrame = false;
    std::string text;  // empty: no effects badge
};
EffectsBadge effectsBadge(const std::vector<Layer>& layers, const SpanRender& span, bool playing);
// The badge, the compositor's stage text and the top opaque layer's tag, joined by " · ".
std::string joinStageTag(const std::vector<std::string>& parts);
// The topmost layer that hides the layers below it; null when none.
const Layer* topOpaqueLayer(const std::vector<Layer>& layers);

// What the caption row names: the first enabled item under the playhead
// that shows a picture, with its track's title; an Auto Cadrell item with
// its cut made names the plan's clip at the playhead too.
std::string captionAt(const dravkit::sequence::Sequence& sequence, std::int64_t playhead, const CadrellItems& items);

// A downbeat lies less than 0.08 s before song time t.
bool downbeatLit(const std::vector<double>& downbeats, double t);
// The downbeat light over the picture: 0 no Auto Cadrell item with tracked
// beats under the playhead, 1 unlit, 2 lit.
int downbeatLight(const dravkit::sequence::Sequence& sequence, std::int64_t playhead, const CadrellItems& items);

// The caption row's layout from the widths of its texts.
struct CaptionRowInput {
    dravkit::ui::Rect visible, fitted, room;
    float timecodeWidth = 0, counterWidth = 0, captionWidth = 0, reservedWidth = 0;
    std::string caption;
    // The caption cut to a width at 11 pt.
    std::function<std::string(const std::string& text, float width)> elide;
    std::function<float(const std::string& text)> width;
};
struct CaptionRow {
    float x = 0, w = 0, y = 0, timecodeX = 0, counterX = 0;
    int counterState = 0;  // 1 shown, 2 left out for want of room, 0 none
    std::string captionShown;
    float captionShownWidth = 0;
    bool cut = false;
    std::string key, line;
};
constexpr float kPlayPauseWidth = 32;
CaptionRow captionRowLayout(const CaptionRowInput& in);

// The tiles' pictures in the viewer's rectangle, each fitted to its cell.
std::vector<dravkit::ui::Rect> trimTileRects(const dravkit::ui::Rect& r, std::size_t count, std::int32_t width,
                                             std::int32_t height);

}  // namespace quor
