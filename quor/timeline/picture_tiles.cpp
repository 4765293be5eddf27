// Thumbnail strips of media clips, Auto Cadrell cells and compound clips.

#include "quor/timeline/picture_tiles.h"

#include <algorithm>
#include <cmath>

#include "compat/nanovg/nanovg.h"
#include "dravkit/sequence/records.h"
#include "quor/document/document.h"
#include "quor/document/groups.h"
#include "quor/inspector/grade_json.h"
#include "quor/library/media_cache.h"
#include "quor/timeline/paint.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace ds = dravkit::sequence;
using dravkit::ui::Rect;

namespace {

const NVGcolor kNothingShown = nvgRGB(24, 25, 29);
const NVGcolor kNotThereYet = nvgRGB(46, 49, 56);

double fpsOf(const ds::Rate& rate) { return rate.den < 1 ? 25.0 : double(rate.num) / double(rate.den); }

cq::color::Space spaceNamed(const std::string& key) {
    cq::color::Space s = 0;
    return !key.empty() && cq::color::findSpace(key, s) ? s : 0;
}

// The topmost enabled picture clip of a timeline at frame n.
const ds::Item* pictureClipAt(const ds::Sequence& sequence, std::int64_t n) {
    for (const ds::Track& track : sequence.tracks) {
        if (!track.enabled) continue;
        for (const ds::Item& item : track.items)
            if (item.enabled && item.kind == ds::ItemKind::clip && item.clip.picture && item.clip.timeline.empty() &&
                item.start <= n && n < item.start + item.duration)
                return &item;
    }
    return nullptr;
}

}  // namespace

TileRange tileRange(const Rect& area, float x0, std::int32_t limit) {
    const float s = area.h;
    if (!(s >= 8)) return {};
    const auto first = std::max(0, std::int32_t(std::floor((area.x - x0) / s)));
    const auto last = std::int32_t(std::floor((area.x + area.w - x0) / s));
    return {first, std::clamp(last - first + 1, 0, limit)};
}

std::int64_t tileStep(double framesPerTile) {
    // A reversed clip steps by the same size as a forward one.
    const auto n = std::int64_t(std::nearbyint(std::fabs(framesPerTile)));
    std::int64_t g = 1;
    while (g * 2 <= n) g *= 2;
    return g;
}

std::vector<SourceTile> sourceTiles(const Rect& area, float x0, std::int32_t source, bool video, std::int64_t inFrame,
                                    std::int64_t rateNum, std::int64_t rateDen, double framesPerPoint,
                                    bool ownColour) {
    const TileRange range = tileRange(area, x0, kMaxPictureTiles);
    const float s = area.h;
    const std::int64_t g = tileStep(double(s) * framesPerPoint);
    std::vector<SourceTile> tiles;
    tiles.reserve(std::size_t(range.count));
    for (std::int32_t i = 0; i < range.count; ++i) {
        const std::int32_t k = range.first + i;
        SourceTile tile;
        tile.x = float(k) * s + x0;
        tile.key.source = source;
        if (video) {
            const std::int64_t f = std::int64_t(std::nearbyint(double(k) * s * framesPerPoint)) + inFrame;
            tile.key.time = stepDown(f, g) * rateDen;
            tile.key.timescale = std::int32_t(rateNum);
        }
        tile.key.ownColour = ownColour && video;
        tile.priority = 30 + 0.001 * i;
        tiles.push_back(tile);
    }
    return tiles;
}

bool isIdentityLook(const ThumbnailColour& colour) {
    return ThumbnailColour::plainConversion(colour.picture) && colour.isAsShot();
}

ThumbnailColour thumbnailColourOf(const ds::Sequence& sequence, const ds::ClipPart& clip, bool video) {
    ThumbnailColour c;
    c.picture.input = spaceNamed(clip.inputSpace);
    c.picture.working = spaceNamed(sequence.workingSpace);
    c.picture.output = spaceNamed(sequence.outputSpace);
    std::int32_t tone = 0;
    if (cq::color::parseToneMap(sequence.toneMap, tone)) c.picture.toneTarget = tone;
    c.grade = gradeOfClip(clip);
    c.differsFromAsShot = video && !ThumbnailColour::plainConversion(c.picture);
    c.hash = ThumbnailColour::hashOf(c.picture, c.grade);
    return c;
}

void drawPictureTile(NVGcontext* vg, const Rect& area, float tx, int image, std::int32_t width, std::int32_t height) {
    const float s = area.h;
    const float a = float(width) / float(std::max(height, 1));
    const float dw = a >= 1 ? a * s : s, dh = a >= 1 ? s : s / a;
    nvgSave(vg);
    nvgIntersectScissor(vg, tx, area.y, s, area.h);
    const NVGpaint paint = nvgImagePattern(vg, tx + (s - dw) / 2, area.y + (area.h - dh) / 2, dw, dh, 0, image, 1);
    nvgBeginPath(vg);
    nvgRect(vg, tx, area.y, s, area.h);
    nvgFillPaint(vg, paint);
    nvgFill(vg);
    nvgRestore(vg);
}

void drawSourceTiles(Timeline& timeline, TimelineFrame& frame, const Rect& area, float x0, cadrell::MediaPool* pool,
                     std::int32_t source, std::int64_t inFrame, std::int64_t rateNum, std::int64_t rateDen,
                     double framesPerPoint, const ThumbnailColour* colour) {
    if (!pool || source < 0 || !(area.h >= 8)) return;
    const cadrell::MediaSource* src = pool->source(source);
    if (!src) return;
    if (src->status == 0) timeline.picturePending = true;
    if (src->status != 1) return;
    const bool video = src->isVideo != 0;
    const bool graded = colour && !colour->isAsShot();
    for (const SourceTile& tile : sourceTiles(area, x0, source, video, inFrame, rateNum, rateDen, framesPerPoint,
                                              graded && colour->differsFromAsShot)) {
        pool->requestFrame(tile.key, false, true, tile.priority);
        const cadrell::Texture* t = pool->frameReady(tile.key);
        if (!t) {
            if (!pool->isUnusable(tile.key)) timeline.picturePending = true;
            continue;
        }
        const int image = graded ? timeline.thumbnailCache.graded(frame.vg, pool, tile.key.source, tile.key.time,
                                                                  tile.key.timescale, tile.key.ownColour ? 1 : 0,
                                                                  {t->image, t->width, t->height}, *colour)
                                 : t->image;
        if (image == 0) {
            timeline.picturePending = true;
            continue;
        }
        drawPictureTile(frame.vg, area, tile.x, image, t->width, t->height);
    }
}

void drawClipTiles(Timeline& timeline, TimelineFrame& frame, const ds::Item& item, const Rect& area, float x0) {
    if (!frame.mediaCache || !frame.document || !(area.h >= 8)) return;
    const bool generated = item.kind == ds::ItemKind::generate;
    const std::string path = generated ? item.generate.result.path
                                       : resolvedMediaRef(mediaFolderOf(*frame.document), item.clip.source).path;
    const std::int32_t index = frame.mediaCache->probe(path);
    cadrell::MediaPool& pool = frame.mediaCache->pool();
    const cadrell::MediaSource* src = index >= 0 ? pool.source(index) : nullptr;
    if (!src) return;
    const ds::Sequence& shown = timeline.shownSequence ? *timeline.shownSequence : frame.document->live;
    const ds::Rate rate = shown.rate.den < 1 ? ds::Rate{25, 1} : shown.rate;
    if (generated) {
        drawSourceTiles(timeline, frame, area, x0, &pool, index, 0, rate.num, rate.den, timeline.framesPerPoint,
                        nullptr);
        return;
    }
    const ThumbnailColour colour = thumbnailColourOf(shown, item.clip, src->isVideo != 0);
    drawSourceTiles(timeline, frame, area, x0, &pool, index, item.clip.in, rate.num, rate.den,
                    ds::signedSpeed(item.clip) * timeline.framesPerPoint, &colour);
}

void drawCompoundTiles(Timeline& timeline, TimelineFrame& frame, const ds::Item& item, const Rect& area, float x0) {
    const double fpp = timeline.framesPerPoint;
    if (!frame.mediaCache || !frame.document || !(area.h >= 8) || !(fpp > 0)) return;
    const ds::Sequence* nested = frame.document->timeline(item.clip.timeline);
    const ds::Sequence& shown = timeline.shownSequence ? *timeline.shownSequence : frame.document->live;
    const double pf = fpsOf(shown.rate);
    if (!nested || !(pf > 0)) return;
    const double nf = nested->rate.den > 0 ? double(nested->rate.num) / double(nested->rate.den) : 25.0;
    const std::string base = mediaFolderOf(*frame.document);
    cadrell::MediaPool& pool = frame.mediaCache->pool();
    const TileRange range = tileRange(area, x0, kMaxPictureTiles);
    const float s = area.h;
    const std::int64_t g = tileStep(double(s) * fpp / pf * nf);
    for (std::int32_t i = 0; i < range.count; ++i) {
        const std::int32_t k = range.first + i;
        const float tx = float(k) * s + x0;
        const Rect placeholder{tx + 0.5f, area.y, s - 1, area.h};
        const auto n = std::int64_t(std::nearbyint((double(k) * s * fpp + double(item.clip.in)) / pf * nf));
        const ds::Item* clip = pictureClipAt(*nested, n);
        if (!clip) {
            fillRect(frame.vg, placeholder, kNothingShown);
            continue;
        }
        const std::int32_t index = frame.mediaCache->probe(resolvedMediaRef(base, clip->clip.source).path);
        const cadrell::MediaSource* src = index >= 0 ? pool.source(index) : nullptr;
        if (!src || src->status != 1) {
            if (src && src->status == 0) timeline.picturePending = true;
            fillRect(frame.vg, placeholder, kNotThereYet);
            continue;
        }
        const bool video = src->isVideo != 0;
        cadrell::FrameKey key;
        key.source = index;
        if (video) {
            key.time = stepDown(clip->sourceFrameAt(n), g) * nested->rate.den;
            key.timescale = std::int32_t(nested->rate.num);
        }
        const ThumbnailColour colour = thumbnailColourOf(shown, clip->clip, video);
        key.ownColour = !colour.isAsShot() && colour.differsFromAsShot;
        pool.requestFrame(key, false, true, 30 + 0.001 * i);
        const cadrell::Texture* t = pool.frameReady(key);
        const int image = !t                 ? 0
                          : colour.isAsShot() ? t->image
                                             : timeline.thumbnailCache.graded(frame.vg, &pool, key.source, key.time,
                                                                              key.timescale, key.ownColour ? 1 : 0,
                                                                              {t->image, t->width, t->height}, colour);
        if (image == 0) {
            if (t || !pool.isUnusable(key)) timeline.picturePending = true;
            fillRect(frame.vg, placeholder, kNotThereYet);
            continue;
        }
        drawPictureTile(frame.vg, area, tx, image, t->width, t->height);
    }
}

}  // namespace quor
