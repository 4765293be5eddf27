// Composition picture strips of titles, Motion Graphics and AI prompt clips.

#include "quor/timeline/composition_tiles.h"

#include <algorithm>
#include <cmath>

#include "dravkit/sequence/records.h"
#include "quor/document/document.h"
#include "quor/timeline/item_paint.h"
#include "quor/timeline/paint.h"
#include "quor/timeline/picture_tiles.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace ds = dravkit::sequence;
using dravkit::ui::Rect;

std::vector<CompositionTile> compositionTiles(const Rect& area, float x0, double framesPerPoint,
                                              std::int64_t duration, bool animated) {
    const TileRange range = tileRange(area, x0, animated ? kMaxPictureTiles : 1024);
    const float s = area.h;
    const std::int64_t g = tileStep(framesPerPoint * s);
    std::vector<CompositionTile> tiles;
    tiles.reserve(std::size_t(range.count));
    for (std::int32_t i = 0; i < range.count; ++i) {
        const std::int32_t k = range.first + i;
        CompositionTile tile;
        tile.x = float(k) * s + x0;
        if (animated) {
            const auto f = std::int64_t(std::nearbyint(double(k) * s * framesPerPoint));
            tile.frame = std::clamp<std::int64_t>(stepDown(f, g), 0, std::max<std::int64_t>(duration - 1, 0));
        }
        tiles.push_back(tile);
    }
    return tiles;
}

std::vector<std::pair<float, float>> backgroundRuns(const std::vector<float>& xs, float side) {
    std::vector<std::pair<float, float>> runs;
    for (std::size_t i = 0; i < xs.size();) {
        std::size_t j = i;
        while (j + 1 < xs.size() && xs[j + 1] - xs[j] < side + 0.5f) ++j;
        runs.push_back({xs[i], xs[j] + side - xs[i]});
        i = j + 1;
    }
    return runs;
}

bool drawCompositionTiles(Timeline& timeline, TimelineFrame& frame, const ds::Item& item, const Rect& area, float x0,
                          NVGcolor background) {
    ThumbnailCache& cache = timeline.thumbnailCache;
    if (!(area.h >= 8) || !(timeline.framesPerPoint > 0) || cache.rendererDown || !frame.document) return false;
    const ds::Sequence& seq = timeline.shownSequence ? *timeline.shownSequence : frame.document->live;
    const double fps = seq.rate.den < 1 ? 25.0 : double(seq.rate.num) / double(seq.rate.den);
    if (!(fps > 0) || seq.width < 1 || seq.height < 1) return false;

    const CompositionSlots& slots = cache.compositions;
    ClipComposition composition;
    if (item.kind == ds::ItemKind::generate && !promptGenerated(item)) {
        if (!slots.promptPlaceholder) return false;
        const ds::Json* status = item.extra.find("status");
        const bool pending = status && status->kind == ds::Json::String && status->text == "pending";
        composition = slots.promptPlaceholder(item, item.start, fps, seq.width, seq.height, pending ? "PENDING" : "",
                                              pending ? "Pending (an earlier build's): nothing sent"
                                                      : "Not generated yet");
    } else {
        if (!slots.clipComposition) return false;
        composition = slots.clipComposition(item, item.start, fps, seq.width, seq.height);
    }
    if (!composition.composition) return false;

    struct Ready {
        float x;
        int image;
        std::int32_t width, height;
    };
    std::vector<Ready> ready;
    for (const CompositionTile& tile :
         compositionTiles(area, x0, timeline.framesPerPoint, item.duration, composition.animated)) {
        ClipComposition copy = composition;
        if (composition.animated && slots.clipFrameAt)
            copy.frame = slots.clipFrameAt(item, composition, item.start + tile.frame, fps);
        std::int32_t w = 0, h = 0;
        if (const int image = cache.compositionPicture(frame.vg, frame.playing, copy, w, h)) {
            ready.push_back({tile.x, image, w, h});
        } else if (!cache.rendererDown) {
            timeline.picturePending = true;
            timeline.animating = true;
        }
    }
    std::vector<float> xs;
    for (const Ready& r : ready) xs.push_back(r.x);
    for (const auto& [x, w] : backgroundRuns(xs, area.h)) fillRect(frame.vg, {x, area.y, w, area.h}, background);
    for (const Ready& r : ready) drawPictureTile(frame.vg, area, r.x, r.image, r.width, r.height);
    return true;
}

}  // namespace quor
