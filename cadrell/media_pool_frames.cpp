// The pool's frame cache: decoded pictures as drawing-context images, asked
// for by panels every frame, placed by update, let go by trim.
#include "cadrell/media_pool.h"

#include <algorithm>
#include <climits>

namespace cadrell {

namespace {

uint64_t pixelBytes(const Texture& t) { return uint64_t(t.width) * uint64_t(t.height) * 4; }

// A thumbnail counts a third more for its mipmaps.
uint64_t gpuBytesOf(const Texture& t, bool mipmaps) {
    const uint64_t b = pixelBytes(t);
    return mipmaps ? b + b / 3 : b;
}

void lowerBy(uint64_t& total, uint64_t bytes) { total -= std::min(total, bytes); }

}  // namespace

Texture MediaPool::makePicture(DecodedPicture& picture, bool mipmaps) {
    Texture t;
    if (!picture.usable() || !services_.makeImage) return t;
    const int32_t image = services_.makeImage(picture.width, picture.height, picture.pixels.data(), mipmaps);
    if (image <= 0) return t;
    t = Texture{image, picture.width, picture.height};
    gpuBytes += gpuBytesOf(t, mipmaps);
    return t;
}

void MediaPool::releasePicture(Texture& texture, bool thumbnail) {
    if (texture.image == 0) return;
    if (services_.deleteImage) services_.deleteImage(texture.image);
    lowerBy(gpuBytes, gpuBytesOf(texture, thumbnail));
    if (!thumbnail) lowerBy(fullBytes, pixelBytes(texture));
    texture = Texture();
}

// Lets go of both pictures of an entry that leaves the cache, with the counts.
void MediaPool::releaseEntry(const FrameKey& key, CacheEntry& e) {
    if (e.full.image) --fullCount;
    if (e.thumb.image) {
        --thumbCount;
        if (key.size > 0) lowerBy(sizedThumbBytes, pixelBytes(e.thumb));
    }
    releasePicture(e.full, false);
    releasePicture(e.thumb, true);
}

void MediaPool::dropPictures() {
    for (auto& [key, e] : entries_) releaseEntry(key, e);
    entries_.clear();
    deferred_.clear();
    fullCount = thumbCount = 0;
    gpuBytes = fullBytes = sizedThumbBytes = 0;
}

void MediaPool::removeEntriesOf(int32_t index) {
    auto it = entries_.lower_bound(FrameKey{index, INT64_MIN, INT32_MIN, false, INT32_MIN});
    while (it != entries_.end() && it->first.source == index) {
        releaseEntry(it->first, it->second);
        it = entries_.erase(it);
    }
    // A deferred picture of the old opening has no entry to go to.
    deferred_.erase(std::remove_if(deferred_.begin(), deferred_.end(),
                                   [index](const LoadResult& r) { return r.key.source == index; }),
                    deferred_.end());
}

void MediaPool::requestFrame(const FrameKey& key, bool full, bool thumbnail, double priority) {
    if (key.source < 0 || key.source >= sourceCount()) return;
    const MediaSource& s = sources_[std::size_t(key.source)];
    if (s.status == 2 || s.removed) return;
    CacheEntry& e = entries_[key];
    e.lastAsk = mark;
    if (full) e.lastFullAsk = e.lastFullUse = mark;
    if (thumbnail) e.lastThumbUse = mark;
    if (e.failed) return;
    const bool needFull = full && e.full.image == 0;
    const bool needThumb = thumbnail && e.thumb.image == 0;
    if (!needFull && !needThumb) return;
    if (holdLoads || (services_.held && services_.held())) return;
    const bool askFull = needFull && !e.fullAsked;
    const bool askThumb = needThumb && !e.thumbAsked;
    if ((needFull && e.fullAsked) || (needThumb && e.thumbAsked)) reprioritise(key, priority);
    if (!askFull && !askThumb) return;
    e.fullAsked = e.fullAsked || askFull;
    e.thumbAsked = e.thumbAsked || askThumb;
    LoadRequest r;
    r.kind = LoadKind::Frame;
    r.key = key;
    r.path = s.key;
    r.isVideo = s.isVideo;
    r.wantFull = askFull;
    r.wantThumb = askThumb;
    r.priority = priority;
    r.generation = generation_;
    r.fullSize = config.fullSize;
    r.thumbSize = key.size >= 1 ? key.size : config.thumbSize;
    enqueue(std::move(r));
}

const Texture* MediaPool::frameReady(const FrameKey& key) {
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.thumb.image == 0) return nullptr;
    it->second.lastThumbUse = mark;
    return &it->second.thumb;
}

const Texture* MediaPool::touchFrame(const FrameKey& key) {
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.full.image == 0) return nullptr;
    it->second.lastFullUse = mark;
    return &it->second.full;
}

bool MediaPool::isUnusable(const FrameKey& key) const {
    auto it = entries_.find(key);
    if (it != entries_.end() && it->second.failed) return true;
    const MediaSource* s = source(key.source);
    return s && s->status == 2;
}

void MediaPool::place(LoadResult& r, int& uploadsLeft, bool& changed) {
    CacheEntry& e = entries_[r.key];
    if (!r.ok) {
        e.failed = true;
        e.thumbAsked = e.fullAsked = false;
        return;
    }
    if (r.thumb.usable()) {
        if (e.thumb.image) {
            --thumbCount;
            if (r.key.size > 0) lowerBy(sizedThumbBytes, pixelBytes(e.thumb));
        }
        releasePicture(e.thumb, true);
        e.thumb = makePicture(r.thumb, true);
        if (e.thumb.image) {
            ++thumbCount;
            if (r.key.size > 0) sizedThumbBytes += pixelBytes(e.thumb);
        }
        e.lastThumbUse = std::max(e.lastThumbUse, mark);
        r.thumb = DecodedPicture();
        changed = true;
    }
    if (r.wantThumb) e.thumbAsked = false;
    if (r.full.usable()) {
        const bool room = e.lastFullAsk >= mark - 1 || (fullCount < config.maxFull && fullBytes < config.fullBudget);
        if (e.full.image == 0 && room) {
            if (uploadsLeft <= 0) {
                deferred_.push_back(std::move(r));  // fullAsked stays set
                return;
            }
            --uploadsLeft;
            e.full = makePicture(r.full, false);
            if (e.full.image) {
                ++fullCount;
                fullBytes += pixelBytes(e.full);
            }
            e.lastFullUse = std::max(e.lastFullUse, mark);
            changed = true;
        }
        r.full = DecodedPicture();
        e.fullAsked = false;
        return;
    }
    if (r.wantFull) e.fullAsked = false;
}

void MediaPool::trim(int64_t now) {
    // Among the entries in key order, the first with the smallest use mark
    // that was not asked for lately. Panels ask between two updates, so what
    // the frame just drawn asked for carries the mark before `now`: that is
    // kept too, as placing keeps it, or pictures over a budget would be let
    // go and asked again every frame.
    auto oldest = [&](auto eligible, auto use) {
        CacheEntry* best = nullptr;
        const FrameKey* bestKey = nullptr;
        for (auto& [key, e] : entries_)
            if (eligible(key, e) && (!best || use(e) < use(*best))) {
                best = &e;
                bestKey = &key;
            }
        return std::make_pair(bestKey, best);
    };
    while (fullCount > config.maxFull || fullBytes > config.fullBudget) {
        auto [key, e] = oldest([&](const FrameKey&, const CacheEntry& c) { return c.full.image && c.lastFullAsk < now - 1; },
                               [](const CacheEntry& c) { return c.lastFullUse; });
        if (!e) break;
        releasePicture(e->full, false);
        --fullCount;
        ++fullEvictions;
    }
    auto dropThumb = [&](bool sizedOnly) {
        auto [key, e] = oldest(
            [&](const FrameKey& k, const CacheEntry& c) { return c.thumb.image && c.lastAsk < now - 1 && (!sizedOnly || k.size > 0); },
            [](const CacheEntry& c) { return c.lastThumbUse; });
        if (!e) return false;
        if (key->size > 0) lowerBy(sizedThumbBytes, pixelBytes(e->thumb));
        releasePicture(e->thumb, true);
        --thumbCount;
        return true;
    };
    while (thumbCount > config.maxThumbs && dropThumb(false)) {
    }
    while (sizedThumbBytes > config.thumbBudget && dropThumb(true)) {
    }
}

}  // namespace cadrell
