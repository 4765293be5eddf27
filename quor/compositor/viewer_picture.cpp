#include "quor/compositor/viewer_picture.h"

#include <algorithm>
#include <cmath>

#include "cadrell/fit_scale.h"
#include "cadrell/media_pool.h"
#include "cq/media/frame_engine.h"
#include "dravkit/log.h"
#include "quor/viewer/viewer_decode.h"

namespace quor {

std::int32_t engineSide(std::int32_t largestDecodeWidth, std::int32_t defaultWidth, float previewQuality) {
    const double wide = largestDecodeWidth > 0 ? largestDecodeWidth : defaultWidth;
    const double side = std::round(wide * double(previewQuality));
    return std::int32_t(std::clamp(side, 320.0, 3840.0));
}

std::int32_t decodeSize(const Layer& layer, const FrameRect& rect, std::int32_t referenceWidth,
                        float pixelsPerPoint) {
    const std::int32_t m = std::max(layer.width, layer.height);
    if (m <= 0 || pixelsPerPoint <= 0) return 0;
    const double native = layer.fitMode == 3 && referenceWidth > 0 ? rect.w / double(referenceWidth) : 1;
    const double k = cadrell::fitScale(cadrell::Fit(std::clamp(layer.fitMode, 0, 3)), layer.cover, rect.w, rect.h,
                                       layer.width * layer.desqueeze, layer.height, layer.rotation, native);
    const double g =
        std::max(layer.scale, 0.0) * m * k * std::max(layer.maxZoom, 1.0) * double(pixelsPerPoint);
    if (!(g > 0)) return 0;
    // A size a hair over a whole number is that number.
    return std::int32_t(std::min(std::ceil(g - 0.01), double(m)));
}

bool viewCounts(const FrameRect& f, const FrameRect& v) {
    if (!(v.w > 0 && v.h > 0 && f.w > 0 && f.h > 0)) return false;
    const bool whole = f.w - 0.5f <= v.w && f.h - 0.5f <= v.h && f.x + 0.5f >= v.x && f.y + 0.5f >= v.y;
    return !whole;
}

ViewPlan planView(const FrameRect& f, const FrameRect& v, float pixelsPerPoint, bool lookMoves,
                  std::int32_t outputWidth, std::int32_t sequenceWidth) {
    ViewPlan p;
    const bool view = viewCounts(f, v);
    if (view) p.view = v;
    p.viewAlone = view && !lookMoves;
    p.wholeForLook = view && lookMoves;
    p.scale = pixelsPerPoint;
    if (p.wholeForLook)
        p.scale = std::min(double(pixelsPerPoint),
                           2.0 * std::max(v.w, v.h) * pixelsPerPoint / double(std::max(f.w, f.h)));
    p.made = p.viewAlone ? v : f;
    p.width = std::int32_t(std::lround(p.made.w * p.scale));
    p.height = std::int32_t(std::lround(p.made.h * p.scale));
    p.madeScale = p.scale;
    p.madeWidth = p.width;
    p.madeHeight = p.height;
    std::int32_t wanted = outputWidth;
    if (sequenceWidth >= 1) wanted = std::min(wanted, sequenceWidth);
    if (!view && p.width < wanted && f.w > 0) {
        p.scale = double(wanted) / f.w;
        p.width = wanted;
        p.height = std::int32_t(std::lround(p.scale * f.h));
        p.mips = true;  // drawn smaller than its pixels
    }
    if (p.viewAlone)
        p.viewText = dravkit::formatString("its view %.0fx%.0f pt of a frame %.0fx%.0f pt made alone, %dx%d px",
                                           double(v.w), double(v.h), double(f.w), double(f.h), p.width, p.height);
    else if (p.wholeForLook)
        p.viewText = dravkit::formatString(
            "its view %.0fx%.0f pt of a frame %.0fx%.0f pt shown from the whole frame made %dx%d px (an output's "
            "own look: at most twice the viewer's pixels)",
            double(v.w), double(v.h), double(f.w), double(f.h), p.width, p.height);
    return p;
}

namespace {

std::optional<PictureImage> imageOf(const std::optional<ViewerImage>& i) {
    if (!i) return std::nullopt;
    return PictureImage{i->id, i->width, i->height};
}

std::optional<PictureImage> imageOf(const cadrell::Texture* t) {
    if (!t || !t->image) return std::nullopt;
    return PictureImage{t->image, t->width, t->height};
}

cadrell::FrameKey keyOf(const FrameRef& r) {
    cadrell::FrameKey k;
    k.source = r.source;
    k.time = r.value;
    k.timescale = r.timescale;
    k.ownColour = r.colourWork != 0;
    return k;
}

// The layers carry their pool read-only; asking it for pictures changes only
// its caches, which belong to the same UI thread.
cadrell::MediaPool* asked(const cadrell::MediaPool* pool) { return const_cast<cadrell::MediaPool*>(pool); }

class PlatformEngine : public EngineAccess {
public:
    PlatformEngine(NVGcontext* vg, const EngineSettings& s)
        : engine_(vg, cq::media::FrameEngine::Settings{s.maxSide, s.aheadSeconds, s.budgetMb, s.flag, s.onFrame}) {}
    std::unique_ptr<dravkit::ui::ClipFrames> clip(std::int32_t id, const std::string& path, double mediaIn,
                                                 double seekStart, double duration, double timelineStart,
                                                 bool ownColour, double speed, bool) override {
        return engine_.clip(id, path, mediaIn, seekStart, duration, timelineStart, ownColour, speed);
    }
    void setPlayhead(double seconds) override { engine_.setPlayhead(seconds); }
    void setMaxSide(std::int32_t pixels) override { engine_.setMaxSide(pixels); }
    double aheadSeconds() const override { return engine_.aheadSeconds(); }
    std::string statsText() const override { return engine_.statsText(); }

private:
    cq::media::FrameEngine engine_;
};

}  // namespace

std::function<std::unique_ptr<EngineAccess>(const EngineSettings&)> frameEngineOn(NVGcontext* vg) {
    return [vg](const EngineSettings& s) -> std::unique_ptr<EngineAccess> {
        return std::make_unique<PlatformEngine>(vg, s);
    };
}

void useViewerWorker(PictureSources& s, VideoWindowWorker* w) {
    if (!w) {
        s.request = nullptr;
        s.failed = nullptr;
        s.largest = nullptr;
        s.nearest = nullptr;
        s.decodedSize = nullptr;
        s.busy = nullptr;
        s.collect = nullptr;
        s.decoderStats = nullptr;
        return;
    }
    s.request = [w](const std::string& path, std::int64_t value, std::int32_t scale, std::int32_t size, bool work) {
        return imageOf(w->request(path, value, scale, size, work));
    };
    s.failed = [w](const std::string& path, std::int64_t value, std::int32_t scale, std::int32_t size, bool work) {
        return w->failed(path, value, scale, size, work);
    };
    s.largest = [w](const std::string& path, std::int64_t value, std::int32_t scale, bool work) {
        return imageOf(w->bestOfFrame(path, value, scale, work));
    };
    s.nearest = [w](const std::string& path, std::int64_t value, std::int32_t scale, bool work, double& distance,
                    std::int64_t& itsValue) {
        return imageOf(w->nearestInTime(path, value, scale, work, distance, itsValue));
    };
    s.decodedSize = [w](const std::string& path, bool work, std::int32_t size, std::int32_t& width,
                        std::int32_t& height) { return w->knownSize(path, work, size, width, height); };
    s.busy = [w] { return w->busy(); };
    s.collect = [w] { return w->collect(); };
    s.decoderStats = [w] { return w->statsText(); };
}

void usePools(PictureSources& s) {
    s.poolRequest = [](const cadrell::MediaPool* pool, const FrameRef& r, bool full, bool thumb, double priority) {
        if (pool) asked(pool)->requestFrame(keyOf(r), full, thumb, priority);
    };
    s.poolFull = [](const cadrell::MediaPool* pool, const FrameRef& r) -> std::optional<PictureImage> {
        return pool ? imageOf(asked(pool)->touchFrame(keyOf(r))) : std::nullopt;
    };
    s.poolThumb = [](const cadrell::MediaPool* pool, const FrameRef& r) -> std::optional<PictureImage> {
        return pool ? imageOf(asked(pool)->frameReady(keyOf(r))) : std::nullopt;
    };
    s.poolUnusable = [](const cadrell::MediaPool* pool, const FrameRef& r) {
        return pool && pool->isUnusable(keyOf(r));
    };
    s.poolSource = [](const cadrell::MediaPool* pool, std::int32_t i) -> const cadrell::MediaSource* {
        return pool ? pool->source(i) : nullptr;
    };
}

}  // namespace quor
