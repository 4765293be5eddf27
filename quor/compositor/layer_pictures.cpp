// Each layer's picture for the frame producer: colour and Motion Graphics
// layers made on the spot; a clip takes the frame engine's picture while
// playing, else the best picture there is, best first, and says why when
// there is none.
#include <algorithm>
#include <cmath>

#include "cadrell/media_pool.h"
#include "cadrell/render_spec.h"
#include "cq/media/frame_convert.h"
#include "dravkit/log.h"
#include "quor/compositor/compositor.h"

namespace quor {

namespace {

constexpr std::size_t kLoggedKeys = 4096;
constexpr std::size_t kNoPictureLogs = 12;
constexpr std::size_t kFreshTextures = 4;
constexpr double kDefaultFrame = 0.04;
constexpr double kHeldAtCutSeconds = 1.0;
constexpr double kLateWindow = 1.0;
constexpr std::size_t kLateToSwitch = 7;

double frameLength(const Layer& layer) { return layer.frameDuration > 0 ? layer.frameDuration : kDefaultFrame; }

double timeOf(const FrameRef& r) { return r.timescale < 1 ? 0 : double(r.value) / double(r.timescale); }

bool sameRect(const FrameRect& a, const FrameRect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

bool usable(const std::optional<PictureImage>& p) { return p && p->usable(); }

}  // namespace

bool Compositor::enginePicture(const Layer& L, const FrameRect& rect, std::int32_t ref, const LayerDraw& draw,
                               bool& fromEngine) {
    fromEngine = false;
    auto it = segmentReaders.find(L.key);
    if (it == segmentReaders.end() || !it->second || it->second->state() == 3) return false;
    dravkit::ui::ClipFrames& reader = *it->second;
    reader.frameAt(L.mediaTime);
    const bool onProxy = proxyReaders[L.key];
    if (onProxy) proxyBadge = "PROXY";
    const double length = frameLength(L);
    const double t = now();
    const bool has = reader.image() != 0;
    const double shown = reader.shownTime();
    double late = 0;
    if (has) {
        late = shown >= 0 ? L.mediaTime - shown : 0;
    } else if (auto start = readerStarts.find(L.key); start != readerStarts.end()) {
        late = L.mediaTime - start->second;
    }
    if (late > 3 * length) {
        ++lateFrames;
        if (!playbackProxies && !onProxy && !L.proxyPath.empty()) {
            lateFrameTimes.push_back(t);
            std::erase_if(lateFrameTimes, [t](double at) { return at < t - kLateWindow; });
            if (lateFrameTimes.size() >= kLateToSwitch) {
                playbackProxies = true;
                ++proxySwitches;
                dravkit::logMessage("video",
                                    "the engine falls behind on %s (%.0f ms late, %zu late frames in a second): the "
                                    "proxies play from now on, until the playback stops",
                                    L.mediaName.c_str(), late * 1000.0, lateFrameTimes.size());
            }
        }
    }
    if (has) {
        if (draw.picture) draw.picture(reader.image(), reader.width(), reader.height(), rect, L, ref);
        ++picturesFromEngine;
        fromEngine = true;
        if (!L.speedText.empty()) recordPlayedFrame(playedFrames, L.key, L.mediaName, L.mediaTime, shown, length);
        if (!(0 <= shown && shown <= L.mediaTime && L.mediaTime < shown + length)) frameExact = false;
        trackLastClip[L.trackKey] = L.key;
        trackLastLayer[L.trackKey] = L;
        if (auto held = heldAtCut.find(L.trackKey); held != heldAtCut.end()) {
            releaseHeld(held->second);
            heldAtCut.erase(held);
        }
        return true;
    }
    // A cut whose new clip has nothing decoded yet keeps the last clip's picture a moment.
    auto held = heldAtCut.find(L.trackKey);
    if (held != heldAtCut.end() && held->second.image && L.timelineStart > held->second.layer.timelineStart &&
        t - held->second.heldAt < kHeldAtCutSeconds) {
        if (draw.picture)
            draw.picture(held->second.image, held->second.width, held->second.height, rect, held->second.layer, ref);
        ++heldShown;
        return true;
    }
    return false;
}

bool Compositor::drawLayer(const Layer& layer, const FrameRect& frame, std::int32_t ref, float ppp, bool playing,
                           std::int32_t slot, bool& complete, const LayerDraw& draw,
                           const std::vector<Layer>* frameLayers) {
    auto drawAs = [&](const PictureImage& p, const Layer& as) {
        if (draw.picture) draw.picture(p.image, p.width, p.height, frame, as, ref);
    };
    if (layer.solid) {
        if (draw.colour) draw.colour(frame, layer);
        return true;
    }
    if (layer.motion) {
        if (!layer.composition) return false;
        const std::int32_t w =
            std::max(framePixelWidth_ > 0 ? framePixelWidth_ : std::int32_t(std::lround(frame.w * ppp)), 2);
        const std::int32_t h =
            std::max(framePixelHeight_ > 0 ? framePixelHeight_ : std::int32_t(std::lround(frame.h * ppp)), 2);
        int below = 0;
        if (pictures.readsBelow && pictures.readsBelow(*layer.composition) && pictures.pictureBelow)
            below = pictures.pictureBelow(w, h);
        const PictureImage made = pictures.motionPicture ? pictures.motionPicture(layer, slot, w, h, below)
                                                         : PictureImage{};
        if (!made.usable()) return false;
        drawAs(made, layer);
        return true;
    }

    Layer L = layer;
    FrameRect sizeRect = frame;
    std::int32_t sizeRef = ref;
    if (L.nest) {
        sizeRect = L.nest->frameRect(frame, float(ref));
        sizeRef = L.nest->width;
    }
    const std::int32_t Z = decodeSize(L, sizeRect, sizeRef, ppp);
    if (!L.still) largestDecode = std::max(largestDecode, Z);
    const bool work = !plainColour(L.colour);
    if (Z >= 1) {
        std::int32_t w = 0, h = 0;
        const cadrell::MediaSource* source =
            pictures.poolSource && L.pool ? pictures.poolSource(L.pool, L.source) : nullptr;
        std::int32_t sw = 0, sh = 0;
        if (source) {
            sw = source->isVideo ? source->info.width : source->still.width;
            sh = source->isVideo ? source->info.height : source->still.height;
        }
        if (pictures.decodedSize && pictures.decodedSize(L.mediaPath, work, Z, w, h)) {
            L.nominalWidth = w;
            L.nominalHeight = h;
        } else if (!L.still && sw >= 1 && sh >= 1) {
            cq::media::fitOutputSize(sw, sh, Z, L.nominalWidth, L.nominalHeight);
        } else {
            L.nominalWidth = L.width;
            L.nominalHeight = L.height;
        }
    }
    const double t = now();

    if (!playing && L.freshFrame) {
        if (freshTextures.size() > kFreshTextures && !freshTextures.count(L.key)) {
            for (auto& [key, entry] : freshTextures) deleteImage(entry.image);
            freshTextures.clear();
        }
        FreshTexture& entry = freshTextures[L.key];
        const cadrell::FreshFrame& fresh = *L.freshFrame;
        int texture = 0;
        if (entry.image && entry.text == L.freshText) {
            texture = entry.image;
        } else if (fresh.width > 0 && fresh.height > 0 &&
                   std::uint64_t(fresh.width) * std::uint64_t(fresh.height) <= fresh.pixels.size() / 4) {
            if (entry.image && (entry.width != fresh.width || entry.height != fresh.height)) {
                deleteImage(entry.image);
                entry.image = 0;
            }
            if (pictures.imageFromPixels)
                entry.image = pictures.imageFromPixels(entry.image, fresh.width, fresh.height,
                                                       reinterpret_cast<const std::uint8_t*>(fresh.pixels.data()));
            entry.width = fresh.width;
            entry.height = fresh.height;
            entry.text = L.freshText;
            texture = entry.image;
        }
        if (texture) {
            drawAs({texture, entry.width, entry.height}, L);
            ++picturesExact;
            if (loggedOnce_.size() > kLoggedKeys) loggedOnce_.clear();
            const bool firstShown = loggedOnce_.insert("fresh " + L.key + " " + L.freshText).second;
            if (L.changedAt > 0 &&
                loggedOnce_.insert(dravkit::formatString("fresh %s %.6f", L.key.c_str(), L.changedAt)).second) {
                dravkit::logMessage("fx",
                                    "%s: the viewer shows its plugins' picture: the frame at the playhead from their "
                                    "render, as it is made (job/frame %s of %d), %.2f s after the change",
                                    L.label.c_str(), L.freshText.c_str(), L.renderFrames, t - L.changedAt);
            } else if (L.viewerArrivedAt > 0 && firstShown) {
                dravkit::logMessage("fx",
                                    "%s: the viewer shows its plugins' picture: the frame it moved to, from their "
                                    "render as it is made (job/frame %s of %d), %.2f s after it came there",
                                    L.label.c_str(), L.freshText.c_str(), L.renderFrames, t - L.viewerArrivedAt);
            }
            return true;
        }
    }

    if (playing && !L.still) {
        bool fromEngine = false;
        const bool drawn = enginePicture(L, frame, ref, draw, fromEngine);
        if (fromEngine) ++enginePicturesThisCall_;
        if (drawn) return true;
    }

    if (!L.still && L.speed > 0) frameExact = false;
    const bool exactWanted = !playing || L.still || L.speed == 0;
    const FrameRef wantedRef = L.frameRef;
    auto recordExact = [&](std::int64_t value) {
        ExactRecord& r = lastExact[L.trackKey];
        r.layer = L;
        r.mediaPath = L.mediaPath;
        r.value = value;
        r.scale = wantedRef.timescale;
        r.colourWork = work;
        r.rect = frame;
        r.shownAt = r.recordedAt = t;
    };
    bool workerFailed = false;
    if (exactWanted && Z >= 1 && !L.mediaPath.empty()) {
        const std::optional<PictureImage> exact =
            pictures.request ? pictures.request(L.mediaPath, wantedRef.value, wantedRef.timescale, Z, work)
                             : std::nullopt;
        if (usable(exact)) {
            drawAs(*exact, L);
            recordExact(wantedRef.value);
            ++picturesExact;
            ++picturesAtViewerSize;
            if (L.renderState == 2 && L.changedAt > 0 &&
                loggedOnce_.insert(dravkit::formatString("render %s %.6f", L.key.c_str(), L.changedAt)).second)
                dravkit::logMessage("fx", "%s: the viewer shows its plugins' picture from their render, %.2f s after "
                                          "the change",
                                    L.label.c_str(), t - L.changedAt);
            if (auto held = heldAfterStop.find(L.trackKey); held != heldAfterStop.end()) {
                releaseHeld(held->second);
                heldAfterStop.erase(held);
            }
            return true;
        }
        workerFailed =
            pictures.failed && pictures.failed(L.mediaPath, wantedRef.value, wantedRef.timescale, Z, work);
        if (!workerFailed) {
            complete = false;
            if (auto held = heldAfterStop.find(L.trackKey); held != heldAfterStop.end()) {
                const HeldPicture& h = held->second;
                if (h.image && h.layer.key == L.key &&
                    std::abs(h.layer.mediaTime - L.mediaTime) <= 1.5 * frameLength(L)) {
                    drawAs({h.image, h.width, h.height}, h.layer);
                    ++heldShown;
                    return true;
                }
                releaseHeld(held->second);
                heldAfterStop.erase(held);
            }
            const std::optional<PictureImage> big =
                pictures.largest ? pictures.largest(L.mediaPath, wantedRef.value, wantedRef.timescale, work)
                                 : std::nullopt;
            if (usable(big)) {
                drawAs(*big, L);
                recordExact(wantedRef.value);
                ++picturesStandingIn;
                return true;
            }
        }
    }

    // The pool's pictures, the wanted frame first when the worker cannot make it.
    const bool poolWork = work && !L.still;
    L.frameRef.colourWork = L.proxyFrameRef.colourWork = L.firstFrameRef.colourWork = poolWork ? 1 : 0;
    auto request = [&](const FrameRef& r, bool thumbnail, double priority) {
        if (pictures.poolRequest) pictures.poolRequest(L.pool, r, true, thumbnail, priority);
    };
    auto full = [&](const FrameRef& r) {
        return pictures.poolFull ? pictures.poolFull(L.pool, r) : std::nullopt;
    };
    if (workerFailed) request(L.frameRef, false, 0.0);
    if (exactWanted && L.hasProxy && !workerFailed) request(L.proxyFrameRef, false, 0.5);
    if (!(L.firstFrameRef == L.frameRef)) request(L.firstFrameRef, !poolWork, 1.0);

    Layer stillAs;
    auto poolLayer = [&]() -> const Layer& {
        if (!L.hdrStill) return L;
        stillAs = L;
        stillAs.colour = L.stillColour;
        return stillAs;
    };
    const std::optional<PictureImage> wantedFull = full(L.frameRef);
    if (usable(wantedFull) && (playing || workerFailed)) {
        drawAs(*wantedFull, poolLayer());
        ++picturesExact;
        return true;
    }
    complete = false;
    std::optional<PictureImage> found;
    if (usable(wantedFull)) found = wantedFull;
    if (!found && L.hasProxy) {
        found = full(L.proxyFrameRef);
        if (usable(found)) proxyBadge = "PROXY";
        else found.reset();
    }
    if (!found && !L.still && L.frameRef.timescale >= 1 && pictures.nearest) {
        double distance = 0;
        std::int64_t itsValue = 0;
        const std::optional<PictureImage> near =
            pictures.nearest(L.mediaPath, wantedRef.value, wantedRef.timescale, work, distance, itsValue);
        const bool firstCloser = usable(full(L.firstFrameRef)) &&
                                 distance > std::abs(timeOf(L.frameRef) - timeOf(L.firstFrameRef));
        if (usable(near) && !firstCloser) {
            drawAs(*near, L);
            if (!playing) recordExact(itsValue);
            ++picturesStandingIn;
            ++picturesNearest;
            return true;
        }
    }
    if (!found) {
        found = full(L.firstFrameRef);
        if (!usable(found)) found.reset();
    }
    if (!found && !poolWork && pictures.poolThumb) {
        found = pictures.poolThumb(L.pool, L.firstFrameRef);
        if (!usable(found)) found.reset();
    }
    if (found) {
        drawAs(*found, poolLayer());
        ++picturesStandingIn;
        return true;
    }

    if (playing) {
        ++noPicturePlaying;
        if (noPictureLogged.insert(L.key).second && noPictureLogged.size() <= kNoPictureLogs) {
            std::string reader = "no reader";
            if (auto it = segmentReaders.find(L.key); it != segmentReaders.end() && it->second) {
                const int decoded = it->second->framesDecoded();
                reader = decoded > 0
                             ? dravkit::formatString("its reader has %d frame(s), none at the time", decoded)
                             : dravkit::formatString("its reader has decoded none yet, state %d", it->second->state());
            }
            const bool unusable = pictures.poolUnusable && pictures.poolUnusable(L.pool, L.firstFrameRef);
            dravkit::logMessage("video", "%s: no picture at %.3f s of its media (%s; its first picture %s)",
                                L.label.c_str(), L.mediaTime, reader.c_str(), unusable ? "failed" : "not decoded yet");
        }
        return false;
    }
    auto last = lastExact.find(L.trackKey);
    if (last != lastExact.end()) {
        ExactRecord& r = last->second;
        bool otherHasKey = false;
        if (frameLayers)
            for (const Layer& other : *frameLayers)
                if (&other != &layer && other.key == r.layer.key) otherHasKey = true;
        if (sameRect(r.rect, frame) && t - r.shownAt <= 0.25 && t - r.recordedAt <= 1.0 && !otherHasKey &&
            pictures.largest) {
            const std::optional<PictureImage> kept = pictures.largest(r.mediaPath, r.value, r.scale, r.colourWork);
            if (usable(kept)) {
                drawAs(*kept, r.layer);
                r.shownAt = t;
                ++heldShown;
                return true;
            }
        }
    }
    ++noPictureStopped;
    return false;
}

}  // namespace quor
