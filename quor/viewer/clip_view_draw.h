#pragma once
// The clip view's drawing in the viewer's rectangle: the shared top band,
// the source's picture (or a sound file's waveform) with its badge, the
// scrub bar with the sound across it, and the timecode row with a caption
// of the marks. The pure rules below are what the drawing lays out and
// logs by; `drawClipView` applies them once per window frame.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cq/color/space.h"

#include "dravkit/sequence/records.h"
#include "dravkit/ui/rect.h"
#include "dravkit/ui/waveform.h"

namespace cadrell {
class MediaPool;
}

namespace quor {

class Compositor;
struct FrameRef;
struct PictureImage;
struct PictureSources;
class QuorApp;
struct SequenceViewer;
struct ClipViewState;

// What the clip view's drawing keeps from frame to frame.
struct ClipViewDrawing {
    dravkit::ui::Rect area, picture, scrubBar;
    std::int32_t pictureWidth = 0;  // the source's pixels; 0 when it is no picture
    bool pictureReady = false;
    bool scrubbed = false;  // the scrub bar was dragged this frame; the scrub sound clears it
    std::string lastCaption, lastZoomText;
    dravkit::ui::WaveColumns barColumns, waveColumns;
    std::vector<float> levels;  // one per ready column of the scrub bar
    std::string levelsKey;
};

// The caption of the marks fitted to a width.
struct ClipViewCaption {
    bool twoRows = false;  // one row is too narrow: ask again for a second row
    std::string text;
    std::string description;  // how it was fitted; empty when it asks for two rows
};
// `timecodeWidth`: the widest the timecode text can be; `width11`: a text's width at 11 pt.
ClipViewCaption clipViewCaption(const ClipViewState& clip, const dravkit::sequence::Rate& rate, float width,
                                bool secondRow, float timecodeWidth,
                                const std::function<float(const std::string&)>& width11);

// The picture's room and the picture fitted in it over one or two caption rows.
struct ClipViewLayout {
    dravkit::ui::Rect area, picture;
    bool twoRows = false;
    ClipViewCaption caption;
};
// `width` x `height`: the picture's shape (16:9 when the height is below 1).
ClipViewLayout clipViewLayout(const dravkit::ui::Rect& content, std::int32_t width, std::int32_t height,
                              const std::function<ClipViewCaption(float width, bool secondRow)>& caption);

// A column's level from its peak: -48 dB and below 0, full scale 1.
float soundLevel(float peak);
// The levels of the ready columns [first, end) over the first two lanes (flat without lanes).
std::vector<float> columnLevels(const dravkit::ui::WaveColumns& columns, std::int64_t end);

// The marked range across the bar: its ends, the bar's own without marks.
struct ScrubRange {
    float x0 = 0, x1 = 0;
};
ScrubRange scrubRange(const dravkit::ui::Rect& bar, const ClipViewState& clip);
// The columns drawn bright: [c0, c1) of `count`, none before `first`.
struct BrightColumns {
    std::int64_t c0 = 0, c1 = 0;
};
BrightColumns brightColumns(const dravkit::ui::Rect& bar, const ScrubRange& range, float scale, std::int64_t first,
                            std::int64_t count);
// The frame under the pointer on the bar, within the source.
std::int64_t scrubFrame(const dravkit::ui::Rect& bar, float pointerX, std::int64_t length);

// The stopped clip view's frame from the media pool. While a moving source
// is skimmed none is asked for nor given; otherwise the full frame is asked
// for, and until it is there a ready frame at another quality stands in
// when the key carries no colour work of its own, or a half-size thumbnail
// is asked for.
std::optional<PictureImage> clipViewPoolPicture(const PictureSources& pictures, const cadrell::MediaPool* pool,
                                                const FrameRef& key, bool skimmedAndMoving);

// The colours of a source shown alone in the open timeline: its own input
// transform into the timeline's settings, and for an HDR still those its
// pool pictures (already brought to standard range) take; `work`: the
// pictures need a colour pass.
struct SourceColours {
    cq::color::PictureColour colour;
    std::optional<cq::color::PictureColour> poolColour;
    bool work = false;
};
SourceColours sourceColours(const Compositor& compositor, const dravkit::sequence::Sequence& timeline,
                            const std::string& path);

// Draws the clip view in the viewer's rectangle.
void drawClipView(QuorApp& app, SequenceViewer& viewer, const dravkit::ui::Rect& r);

}  // namespace quor
