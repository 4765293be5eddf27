#pragma once
// Clips' picture strips: square tiles the height of the picture area, each
// a frame of the clip's media (or of a compound clip's nested timeline) at
// the tile's time, asked of the media pool at power-of-two frame steps so
// that zooming and scrolling mostly reuse frames already loaded. Painters
// never wait: what is not ready leaves the panel's `picturePending` set.

#include <cstdint>
#include <vector>

#include "cadrell/media_pool.h"
#include "dravkit/ui/rect.h"
#include "quor/timeline/thumbnail_cache.h"

namespace dravkit::sequence {
struct ClipPart;
struct Item;
struct Sequence;
}  // namespace dravkit::sequence

namespace quor {

class Timeline;
struct TimelineFrame;

constexpr int kMaxPictureTiles = 64;

// Tiles k = first .. first + count - 1 of side area.h laid from x0, those
// that meet the area, at most `limit`; none under 8 points high.
struct TileRange {
    std::int32_t first = 0, count = 0;
};
TileRange tileRange(const dravkit::ui::Rect& area, float x0, std::int32_t limit);
// The largest power of two at most the rounded frames per tile (at least 1).
std::int64_t tileStep(double framesPerTile);
// f down to a multiple of g, towards zero.
inline std::int64_t stepDown(std::int64_t f, std::int64_t g) { return f - f % g; }

// The pool frames one source's tiles ask for, in tile order.
struct SourceTile {
    float x = 0;
    cadrell::FrameKey key;
    double priority = 0;
};
std::vector<SourceTile> sourceTiles(const dravkit::ui::Rect& area, float x0, std::int32_t source, bool video,
                                    std::int64_t inFrame, std::int64_t rateNum, std::int64_t rateDen,
                                    double framesPerPoint, bool ownColour);

// How a clip's pictures are shown: the sequence's working and output spaces,
// the clip's input space and its grade.
ThumbnailColour thumbnailColourOf(const dravkit::sequence::Sequence& sequence,
                                  const dravkit::sequence::ClipPart& clip, bool video);
// The look shows the picture unchanged: a plain conversion and a neutral
// grade (a display space alone makes it "as the display shows it").
bool isIdentityLook(const ThumbnailColour& colour);

// Draws one ready picture over the tile at tx, covering the square.
void drawPictureTile(NVGcontext* vg, const dravkit::ui::Rect& area, float tx, int image, std::int32_t width,
                     std::int32_t height);

void drawSourceTiles(Timeline& timeline, TimelineFrame& frame, const dravkit::ui::Rect& area, float x0,
                     cadrell::MediaPool* pool, std::int32_t source, std::int64_t inFrame, std::int64_t rateNum,
                     std::int64_t rateDen, double framesPerPoint, const ThumbnailColour* colour);
// A media clip's or generated AI prompt clip's strip from its file.
void drawClipTiles(Timeline& timeline, TimelineFrame& frame, const dravkit::sequence::Item& item,
                   const dravkit::ui::Rect& area, float x0);
void drawCompoundTiles(Timeline& timeline, TimelineFrame& frame, const dravkit::sequence::Item& item,
                       const dravkit::ui::Rect& area, float x0);

}  // namespace quor
