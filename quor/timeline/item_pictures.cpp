// Chooses each item kind's picture painter.

#include "quor/timeline/item_pictures.h"

#include "dravkit/sequence/records.h"
#include "quor/timeline/composition_tiles.h"
#include "quor/timeline/item_paint.h"
#include "quor/timeline/picture_tiles.h"
#include "quor/timeline/sound_clip.h"

namespace quor {

namespace ds = dravkit::sequence;

void drawItemPictures(Timeline& timeline, TimelineFrame& frame, const ds::Item& item, const dravkit::ui::Rect& area,
                      const dravkit::ui::Rect& raw, float x0, NVGcolor background) {
    switch (item.kind) {
        case ds::ItemKind::clip:
            if (!item.clip.timeline.empty()) drawCompoundTiles(timeline, frame, item, area, x0);
            else if (item.clip.picture) drawClipTiles(timeline, frame, item, area, x0);
            else drawSoundClipContents(timeline, frame, item, area, raw);
            break;
        case ds::ItemKind::generate:
            if (promptGenerated(item)) drawClipTiles(timeline, frame, item, area, x0);
            else drawCompositionTiles(timeline, frame, item, area, x0, background);
            break;
        case ds::ItemKind::title:
        case ds::ItemKind::lottie: drawCompositionTiles(timeline, frame, item, area, x0, background); break;
        default: break;
    }
}

}  // namespace quor
