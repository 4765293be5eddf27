#pragma once
// The viewer's slip and slide view: while a clip is slipped or slid, four
// pictures in place of the playhead's (the frame before the clip, the frame
// after it, and its own first and last frames), each labelled with its item
// and source timecode.

#include <cstdint>
#include <string>

#include "dravkit/ui/rect.h"
#include "quor/timeline/timeline.h"

namespace dravkit::ui {
class Ui;
}

namespace quor {

// The four tiles in a viewer's rectangle, in points, and the big tiles'
// unscaled column width (labels are elided to it).
struct SlipViewTiles {
    dravkit::ui::Rect before, after, first, last;
    float columnWidth = 0;
};
SlipViewTiles slipViewLayout(const dravkit::ui::Rect& area, std::int64_t width, std::int64_t height);

// The compositor's layer name of clip k (0-based) of an Auto Cadrell item.
std::string cadrellClipLayerName(const std::string& itemId, std::int32_t k);

// "BEFORE  a gap", "AFTER  i4  00:00:02:10", "BEFORE  i7 clip 2".
std::string slipTileLabel(const dravkit::sequence::Sequence& sequence, const Timeline::SlipView& view,
                          const std::string& name, const std::string& id, std::int64_t frame);

struct SlipViewDrawn {
    std::string description;  // the viewer's: "slip view (i3, +4)"
    bool complete = true;     // every picture was ready
};
// Draws the view into the area (nothing when `vg` is null) and logs its line
// when the subject or the offset differs from `lastLogged`, which it keeps.
// Until pictures are composited the tiles stay black.
SlipViewDrawn drawSlipView(NVGcontext* vg, dravkit::ui::Ui* ui, const dravkit::ui::Rect& area,
                           const dravkit::sequence::Sequence& sequence, const Timeline::SlipView& view, bool monoFace,
                           std::string& lastLogged);

}  // namespace quor
