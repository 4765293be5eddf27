// The clip picture cache: lookups, the per-frame budgets, the GPU
// conversion and copy, trimming with image reuse, and its statistics line.

#include "quor/timeline/thumbnail_cache.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "compat/nanovg/nanovg.h"
#include "cq/color/color_pass.h"
#include "cq/color/grade.h"
#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"
#include "dravkit/log.h"
#include "dravkit/ui/lut.h"
#include "quor/app/clock.h"

namespace quor {

namespace {

constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
constexpr std::uint64_t kFirstBasis = 0x14650fb0739d0383ull;
constexpr std::uint64_t kSecondBasis = 0x9e3779b97f4a7c15ull;
constexpr std::uint64_t kFlagMix = 0x9ffaac085635bc91ull;

struct Hasher {
    std::uint64_t h;
    void bytes(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * kFnvPrime;
    }
    void i32(std::int32_t v) {
        for (int i = 0; i < 4; ++i) bytes(reinterpret_cast<const unsigned char*>(&v) + i, 1);
    }
    void f64(double v) { bytes(&v, sizeof v); }
    void flag(bool v) { h = (h ^ std::uint64_t(v ? 1 : 0)) * kFlagMix; }
};

std::uint64_t textHash(const std::string& text, std::uint64_t basis) {
    Hasher h{basis};
    h.bytes(text.data(), text.size());
    return h.h;
}

template <class T>
int order(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

std::int32_t roundAway(double v) { return std::int32_t(std::round(v)); }

ThumbnailGpu realGpu(std::unique_ptr<cq::color::ColorPass>& colourPass,
                     std::unique_ptr<cq::color::GradePass>& gradePass) {
    ThumbnailGpu g;
    g.createImage = [](NVGcontext* vg, int w, int h) {
        return nvgCreateImageRGBA(vg, w, h, NVG_IMAGE_PREMULTIPLIED, nullptr);
    };
    g.deleteImage = [](NVGcontext* vg, int image) { nvgDeleteImage(vg, image); };
    g.convert = [&colourPass, &gradePass](NVGcontext* vg, int image, int w, int h, const ThumbnailColour& colour) {
        if (ThumbnailColour::plainConversion(colour.picture)) {
            if (!gradePass) gradePass = std::make_unique<cq::color::GradePass>();
            return gradePass->render(vg, image, w, h, w, h, colour.grade, 0);
        }
        if (!colourPass) colourPass = std::make_unique<cq::color::ColorPass>();
        return colourPass->render(vg, image, w, h, w, h, colour.picture, colour.grade, 0, true, false, true);
    };
    g.copy = [](NVGcontext* vg, int source, int x, int y, const ThumbnailImage& image) {
        const std::int32_t from = cq::gpu::imageTexture(vg, source), to = cq::gpu::imageTexture(vg, image.image);
        if (from == 0 || to == 0) return false;
        const cq::gpu::Pass pass = cq::gpu::currentPass();
        const bool ok = cq::gpu::copyTexture(from, x, y, to, 0, 0, image.width, image.height);
        cq::gpu::setCurrentPass(pass);
        return ok;
    };
    g.releasePasses = [&colourPass, &gradePass](NVGcontext* vg) {
        if (colourPass) colourPass->release(vg);
        if (gradePass) gradePass->release(vg);
        colourPass.reset();
        gradePass.reset();
    };
    return g;
}

}  // namespace

int ThumbnailKey::compare(const ThumbnailKey& a, const ThumbnailKey& b) {
    if (int c = order(reinterpret_cast<std::uintptr_t>(a.pool), reinterpret_cast<std::uintptr_t>(b.pool))) return c;
    if (int c = order(a.source, b.source)) return c;
    if (int c = order(a.time, b.time)) return c;
    if (int c = order(a.timescale, b.timescale)) return c;
    if (int c = order(a.flag, b.flag)) return c;
    if (int c = order(a.width, b.width)) return c;
    if (int c = order(a.height, b.height)) return c;
    return order(a.colour, b.colour);
}

bool ThumbnailColour::plainConversion(const cq::color::PictureColour& p) {
    return p.input == 0 && !p.lut && p.working == 0 && p.output == 0;
}

std::uint64_t ThumbnailColour::hashOf(const cq::color::PictureColour& p, const dravkit::ui::ColorGrade& grade) {
    Hasher h{kFirstBasis};
    h.i32(p.input);
    h.flag(p.flag);
    h.i32(p.lutGamut);
    h.i32(p.working);
    h.i32(p.output);
    h.i32(p.toneTarget);
    if (p.lut) {
        // By content: two LUTs of one name, or one edited on disk, differ.
        const std::string id = p.lut->name + "#" + p.lut->contentKey();
        h.bytes(id.data(), id.size());
    }
    if (grade.isNeutral()) return h.h;
    for (double v : {grade.exposure, grade.contrast, grade.saturation, grade.temperature, grade.tint, grade.vibrance,
                     grade.lift, grade.gamma, grade.gain, grade.offset})
        h.f64(v);
    for (const double* rgb : {grade.liftRgb, grade.gammaRgb, grade.gainRgb, grade.offsetRgb})
        for (int i = 0; i < 3; ++i) h.f64(rgb[i]);
    const dravkit::ui::ColorDensity& d = grade.density;
    for (double v : {d.global, d.red, d.cyan, d.green, d.magenta, d.blue, d.yellow, d.mix}) h.f64(v);
    h.i32(d.limit);
    h.flag(d.templateOn);
    return (h.h ^ 1) * kFlagMix;
}

ThumbnailCache::ThumbnailCache() : gpu(realGpu(colourPass_, gradePass_)) {}

ThumbnailCache::~ThumbnailCache() { clear(); }

const void* ThumbnailCache::compositionMarker() {
    static const char marker = 0;
    return &marker;
}

std::pair<std::int32_t, std::int32_t> ThumbnailCache::pictureSize(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return {0, 0};
    const double a = double(width) / double(height);
    if (a >= 1) return {128, std::clamp(roundAway(128 / a), 1, 128)};
    return {std::clamp(roundAway(a * 128), 1, 128), 128};
}

void ThumbnailCache::beginFrame() {
    madeThisFrame = 0;
    picturesThisFrame = 0;
    frameStartUse = useCounter;
}

void ThumbnailCache::useContext(NVGcontext* vg) {
    if (context && context != vg) clear();
    context = vg;
}

void ThumbnailCache::dropImage(const ThumbnailImage& image) {
    const std::uint64_t n = std::uint64_t(image.width) * std::uint64_t(image.height) * 4;
    bytes = bytes > n ? bytes - n : 0;
    if (gpu.deleteImage) gpu.deleteImage(context, image.image);
}

int ThumbnailCache::graded(NVGcontext* vg, const void* pool, std::int32_t source, std::int64_t time,
                           std::int32_t timescale, std::uint8_t flag, const ThumbnailImage& texture,
                           const ThumbnailColour& colour) {
    const bool plain = ThumbnailColour::plainConversion(colour.picture);
    const bool neutral = colour.grade.isNeutral();
    if ((plain && neutral) || texture.image == 0 || texture.width <= 0 || texture.height <= 0) return texture.image;
    const ThumbnailKey key{pool, source, time, timescale, flag, texture.width, texture.height, colour.hash};
    if (auto it = entries.find(key); it != entries.end()) {
        it->second.lastUse = ++useCounter;
        return it->second.image.image;
    }
    if (madeThisFrame >= kGradedPerFrame) return 0;
    ++madeThisFrame;
    const double start = nowMs();
    useContext(vg);

    const int output = gpu.convert ? gpu.convert(vg, texture.image, texture.width, texture.height, colour) : 0;
    if (output == 0) return texture.image;
    const ThumbnailImage destination = takeImage(vg, texture.width, texture.height);
    if (destination.image == 0) return texture.image;
    if (!gpu.copy || !gpu.copy(vg, output, 0, 0, destination)) {
        dropImage(destination);
        return texture.image;
    }
    entries[key] = {destination, ++useCounter};
    ++madeCount;
    makeMilliseconds += nowMs() - start;

    if (loggedColours.insert({source, colour.hash}).second && loggedColours.size() <= 24)
        dravkit::logMessage("timeline", "thumbnails of source %d as the viewer shows its clip: %s -> %s -> %s%s, %s",
                            source, cq::color::spaceName(colour.picture.input),
                            cq::color::spaceName(colour.picture.working), cq::color::spaceName(colour.picture.output),
                            plain ? "" : " (as the display shows it)", neutral ? "as shot" : "graded");
    trim(vg);
    return destination.image;
}

int ThumbnailCache::compositionPicture(NVGcontext* vg, bool playing, const ClipComposition& source,
                                       std::int32_t& width, std::int32_t& height) {
    width = height = 0;
    if (!source.composition || rendererDown || !gpu.drawComposition) return 0;
    const auto [w, h] = pictureSize(source.width, source.height);
    if (w == 0) return 0;
    width = w;
    height = h;
    std::string text = source.key;
    if (source.animated) {
        char at[64];
        std::snprintf(at, sizeof at, " @%.4f", source.frame);
        text += at;
    } else {
        text += " @static";
    }
    const ThumbnailKey key{compositionMarker(), -1, std::int64_t(textHash(text, kFirstBasis)), 0, 0, w, h,
                           textHash(text, kSecondBasis)};
    if (auto it = entries.find(key); it != entries.end()) {
        it->second.lastUse = ++useCounter;
        return it->second.image.image;
    }
    if (playing || picturesThisFrame >= kPicturesPerFrame) return 0;
    ++picturesThisFrame;
    const double start = nowMs();
    useContext(vg);

    std::string error;
    const int drawn = gpu.drawComposition(vg, source, error);
    if (drawn == 0) {
        rendererDown = true;
        dravkit::logMessage("timeline",
                            "the text, Motion Graphics and AI Prompt clips' pictures: none (the Motion renderer: %s), "
                            "their flat colours",
                            error.c_str());
        return 0;
    }
    const ThumbnailImage destination = takeImage(vg, w, h);
    if (destination.image == 0) return 0;
    if (!gpu.copy || !gpu.copy(vg, drawn, (128 - w) / 2, (128 - h) / 2, destination)) {
        dropImage(destination);
        rendererDown = true;
        dravkit::logMessage("timeline",
                            "the text, Motion Graphics and AI Prompt clips' pictures: none (their copy's framebuffers "
                            "incomplete), their flat colours");
        return 0;
    }
    entries[key] = {destination, ++useCounter};
    ++picturesDrawn;
    const double ms = nowMs() - start;
    pictureMilliseconds += ms;
    if (picturesDrawn == 1)
        dravkit::logMessage("timeline",
                            "the first composition's picture: %s at frame %.2f, %dx%d, drawn by the Motion renderer "
                            "and copied in %.2f ms (one a frame at most; kept with the graded thumbnails)",
                            source.name.empty() ? "a composition" : source.name.c_str(), source.frame, w, h, ms);
    trim(vg);
    return destination.image;
}

ThumbnailImage ThumbnailCache::takeImage(NVGcontext* vg, int width, int height) {
    for (auto it = freeImages.begin(); it != freeImages.end(); ++it)
        if (it->width == width && it->height == height) {
            const ThumbnailImage image = *it;
            freeImages.erase(it);
            return image;
        }
    const int image = gpu.createImage ? gpu.createImage(vg, width, height) : 0;
    if (image == 0) return {};
    bytes += std::uint64_t(width) * std::uint64_t(height) * 4;
    return {image, width, height};
}

void ThumbnailCache::trim(NVGcontext*) {
    while (bytes > kBudgetBytes && !entries.empty()) {
        auto oldest = entries.begin();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse) oldest = it;
        if (oldest->second.lastUse > frameStartUse) break;  // all in use this frame
        const ThumbnailImage image = oldest->second.image;
        entries.erase(oldest);
        ++letGoCount;
        if (freeImages.size() < kFreeImages) {
            freeImages.push_back(image);  // its bytes stay counted
            break;
        }
        dropImage(image);
    }
}

void ThumbnailCache::clear() {
    if (context) {
        for (const auto& [key, entry] : entries)
            if (gpu.deleteImage) gpu.deleteImage(context, entry.image.image);
        for (const ThumbnailImage& image : freeImages)
            if (gpu.deleteImage) gpu.deleteImage(context, image.image);
        if (gpu.releasePasses) gpu.releasePasses(context);
    }
    entries.clear();
    freeImages.clear();
    bytes = 0;
    context = nullptr;
}

std::string ThumbnailCache::describe() const {
    std::size_t compositions = 0;
    for (const auto& [key, entry] : entries)
        if (key.pool == compositionMarker()) ++compositions;
    char line[512];
    std::snprintf(line, sizeof line,
                  "%zu graded thumbnails kept (%.1f MB of %.0f), %lld made (%.2f ms each, the UI thread's), %lld let "
                  "go; text, Motion Graphics and AI Prompt clips' pictures among them: %zu kept, %lld drawn (%.2f ms "
                  "each)%s",
                  entries.size() - compositions, double(bytes) / 1048576.0, 24.0, static_cast<long long>(madeCount),
                  madeCount > 0 ? makeMilliseconds / double(madeCount) : 0.0, static_cast<long long>(letGoCount),
                  compositions, static_cast<long long>(picturesDrawn),
                  picturesDrawn > 0 ? pictureMilliseconds / double(picturesDrawn) : 0.0,
                  rendererDown ? " (the renderer not running: their flat colours)" : "");
    return line;
}

}  // namespace quor
