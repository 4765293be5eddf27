#include "cq/text/colour_glyphs.h"

#include "compat/nanovg/nanovg.h"
#include "cq/text/text_services.h"
#include "dravkit/log.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_COLOR_H

#include <algorithm>
#include <cmath>

namespace quor::motion {

namespace {

constexpr int kMargin = 2;  // empty pixels around the glyph, for filtering

// Grey coverage of one glyph at the face's current size, plain outline.
bool rasterise(FT_Face ft, std::uint32_t glyph, GlyphLayer& out) {
    if (FT_Load_Glyph(ft, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return false;
    const FT_Bitmap& bm = ft->glyph->bitmap;
    if (bm.width < 1 || bm.rows < 1 || bm.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
    out.left = ft->glyph->bitmap_left;
    out.top = -ft->glyph->bitmap_top;
    out.right = out.left + int(bm.width);
    out.bottom = out.top + int(bm.rows);
    out.alpha.resize(std::size_t(bm.width) * bm.rows);
    for (unsigned y = 0; y < bm.rows; ++y)
        std::copy_n(bm.buffer + std::ptrdiff_t(y) * bm.pitch, bm.width, out.alpha.begin() + std::ptrdiff_t(y * bm.width));
    return true;
}

// A colour bitmap font: the glyph from the strike nearest `px`, scaled to it
// (bilinear on premultiplied pixels).
bool colourBitmap(FT_Face ft, std::uint32_t glyph, float px, GlyphLayer& out) {
    if (ft->num_fixed_sizes < 1) return false;
    int best = 0;
    for (int i = 1; i < ft->num_fixed_sizes; ++i)
        if (std::fabs(ft->available_sizes[i].y_ppem / 64.0 - px) < std::fabs(ft->available_sizes[best].y_ppem / 64.0 - px))
            best = i;
    if (FT_Select_Size(ft, best) != 0 || FT_Load_Glyph(ft, glyph, FT_LOAD_COLOR) != 0) return false;
    const FT_Bitmap& bm = ft->glyph->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_BGRA || bm.width < 1 || bm.rows < 1) return false;
    const double ppem = ft->available_sizes[best].y_ppem / 64.0;
    const double scale = ppem > 0 ? px / ppem : 1.0;
    out.left = int(std::lround(ft->glyph->bitmap_left * scale));
    out.top = int(std::lround(-ft->glyph->bitmap_top * scale));
    const int w = std::max(1, int(std::lround(bm.width * scale)));
    const int h = std::max(1, int(std::lround(bm.rows * scale)));
    out.right = out.left + w;
    out.bottom = out.top + h;
    out.rgba.assign(std::size_t(w) * std::size_t(h) * 4, 0);
    const auto sample = [&](int x, int y, int c) {
        x = std::clamp(x, 0, int(bm.width) - 1);
        y = std::clamp(y, 0, int(bm.rows) - 1);
        static const int kBgra[4] = {2, 1, 0, 3};  // RGBA from BGRA
        return double(bm.buffer[std::ptrdiff_t(y) * bm.pitch + x * 4 + kBgra[c]]);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double sx = (x + 0.5) / scale - 0.5, sy = (y + 0.5) / scale - 0.5;
            const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
            const double fx = sx - x0, fy = sy - y0;
            for (int c = 0; c < 4; ++c) {
                const double v = (sample(x0, y0, c) * (1 - fx) + sample(x0 + 1, y0, c) * fx) * (1 - fy) +
                                 (sample(x0, y0 + 1, c) * (1 - fx) + sample(x0 + 1, y0 + 1, c) * fx) * fy;
                out.rgba[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4 + std::size_t(c)] =
                    std::uint8_t(std::clamp(std::lround(v), 0L, 255L));
            }
        }
    return true;
}

// Canvases whose teardown drops their pictures: the backend's delete call
// is chained through here, keyed by the backend's pointer.
struct CanvasHook {
    NVGcontext* canvas;
    void (*original)(void*);
};
std::map<void*, CanvasHook>& canvasHooks() {  // under the text caches' mutex
    static auto* hooks = new std::map<void*, CanvasHook>;
    return *hooks;
}

void dropCanvas(TextCaches& caches, NVGcontext* canvas) {
    for (auto it = caches.pictures.begin(); it != caches.pictures.end();) {
        if (it->first.canvas != canvas) {
            ++it;
            continue;
        }
        caches.pictureBytes -= std::min(caches.pictureBytes, it->second.bytes);
        it = caches.pictures.erase(it);
    }
}

void canvasDeleted(void* backend) {
    void (*original)(void*) = nullptr;
    {
        TextCaches& caches = textCaches();
        std::lock_guard<std::mutex> lock(caches.mutex);
        auto it = canvasHooks().find(backend);
        if (it == canvasHooks().end()) return;
        // The backend frees the images itself as it goes.
        dropCanvas(caches, it->second.canvas);
        original = it->second.original;
        canvasHooks().erase(it);
    }
    if (original) original(backend);
}

// False when the canvas cannot be told apart from another live one.
bool watchCanvas(NVGcontext* canvas) {
    NVGparams* params = nvgInternalParams(canvas);
    auto& hooks = canvasHooks();
    if (auto it = hooks.find(params->userPtr); it != hooks.end()) return it->second.canvas == canvas;
    hooks.emplace(params->userPtr, CanvasHook{canvas, params->renderDelete});
    params->renderDelete = canvasDeleted;
    return true;
}

std::uint8_t toByte(float v) { return std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

int picturePixelsPerEm(double s) {
    int px = 32;
    while (s > px && px < 512) px *= 2;
    return px;
}

std::vector<GlyphLayer> colourGlyphLayers(cq::text::Face* face, std::uint32_t glyph, float px) {
    std::vector<GlyphLayer> layers;
    FT_Face ft = face ? face->ftFace : nullptr;
    if (!ft || !(px > 0)) return layers;
    if (!FT_IS_SCALABLE(ft)) {
        GlyphLayer layer;
        if (colourBitmap(ft, glyph, px, layer)) layers.push_back(std::move(layer));
        return layers;
    }
    if (FT_Set_Char_Size(ft, 0, FT_F26Dot6(std::lround(px * 64.0)), 72, 72) != 0) return layers;
    FT_Color* palette = nullptr;
    if (FT_Palette_Select(ft, 0, &palette) != 0) palette = nullptr;
    FT_UShort paletteEntries = 0;
    FT_Palette_Data data;
    if (palette && FT_Palette_Data_Get(ft, &data) == 0) paletteEntries = data.num_palette_entries;
    FT_LayerIterator iterator{};
    FT_UInt layerGlyph = 0, colourIndex = 0;
    bool anyLayer = false;
    while (FT_Get_Color_Glyph_Layer(ft, glyph, &layerGlyph, &colourIndex, &iterator)) {
        anyLayer = true;
        GlyphLayer layer;
        if (colourIndex != 0xFFFF && colourIndex < paletteEntries) {
            const FT_Color& c = palette[colourIndex];
            layer.r = c.red / 255.0f;
            layer.g = c.green / 255.0f;
            layer.b = c.blue / 255.0f;
            layer.a = c.alpha / 255.0f;
        }  // else the text's own colour, drawn black
        if (rasterise(ft, layerGlyph, layer)) layers.push_back(std::move(layer));
    }
    if (!anyLayer) {
        GlyphLayer layer;
        if (rasterise(ft, glyph, layer)) layers.push_back(std::move(layer));
    }
    return layers;
}

int colourGlyphPicture(NVGcontext* canvas, const TextLayout& layout, const TextGlyph& glyph, double s,
                       std::int64_t frame, float out[4]) {
    if (!canvas || glyph.faceIndex < 0 || std::size_t(glyph.faceIndex) >= layout.faces.size()) return 0;
    const TextFace& face = layout.faces[std::size_t(glyph.faceIndex)];
    if (!face.face) return 0;
    const int px = picturePixelsPerEm(s);
    TextCaches& caches = textCaches();
    std::lock_guard<std::mutex> lock(caches.mutex);
    // Pictures serve every size of a face: the key without "@size".
    const std::size_t at = face.key.find('@');
    const std::size_t space = face.key.find(' ');
    const std::string name =
        face.key.substr(0, at) + (space == std::string::npos ? std::string() : face.key.substr(space));
    const PictureKey key{canvas, name, std::int32_t(glyph.glyphId), px};
    auto it = caches.pictures.find(key);
    if (it == caches.pictures.end()) {
        if (!watchCanvas(canvas)) return 0;
        if (caches.pictureBytes > TextCaches::kPictureBudget)
            for (auto e = caches.pictures.begin(); e != caches.pictures.end();) {
                if (e->first.canvas != canvas || e->second.lastUse >= frame) {
                    ++e;
                    continue;
                }
                if (e->second.image) nvgDeleteImage(canvas, e->second.image);
                caches.pictureBytes -= std::min(caches.pictureBytes, e->second.bytes);
                e = caches.pictures.erase(e);
            }
        const std::vector<GlyphLayer> layers = colourGlyphLayers(face.face.get(), glyph.glyphId, float(px));
        int left = 1 << 30, top = 1 << 30, right = -(1 << 30), bottom = -(1 << 30);
        for (const GlyphLayer& l : layers)
            if (l.right > l.left && l.bottom > l.top) {
                left = std::min(left, l.left);
                top = std::min(top, l.top);
                right = std::max(right, l.right);
                bottom = std::max(bottom, l.bottom);
            }
        PictureEntry entry;
        const long width = right > left ? long(right) - left + 2 * kMargin + 1 : 0;
        const long height = bottom > top ? long(bottom) - top + 2 * kMargin + 1 : 0;
        if (!layers.empty() && width > 5 && height > 5 && width <= 4096 && height <= 4096) {
            std::vector<float> buffer(std::size_t(width * height) * 4, 0.0f);
            for (const GlyphLayer& l : layers) {
                const int lw = l.right - l.left, ox = l.left - left + kMargin, oy = l.top - top + kMargin;
                for (int y = 0; y < l.bottom - l.top; ++y)
                    for (int x = 0; x < lw; ++x) {
                        const int bx = ox + x, by = oy + y;
                        if (bx < 0 || by < 0 || bx >= width || by >= height) continue;
                        float* d = &buffer[(std::size_t(by) * std::size_t(width) + std::size_t(bx)) * 4];
                        const std::size_t i = std::size_t(y) * std::size_t(lw) + std::size_t(x);
                        float src[4];
                        if (!l.rgba.empty()) {
                            for (int c = 0; c < 4; ++c) src[c] = l.rgba[i * 4 + std::size_t(c)] / 255.0f;
                        } else {
                            const std::uint8_t v = l.alpha[i];
                            if (v == 0) continue;
                            const float a = v / 255.0f * l.a;
                            src[0] = a * l.r;
                            src[1] = a * l.g;
                            src[2] = a * l.b;
                            src[3] = a;
                        }
                        for (int c = 0; c < 4; ++c) d[c] = src[c] + (1 - src[3]) * d[c];
                    }
            }
            std::vector<std::uint8_t> bytes(buffer.size());
            std::transform(buffer.begin(), buffer.end(), bytes.begin(), toByte);
            entry.image = nvgCreateImageRGBA(canvas, int(width), int(height), NVG_IMAGE_PREMULTIPLIED, bytes.data());
            entry.width = std::int32_t(width);
            entry.height = std::int32_t(height);
            entry.x = float(left - kMargin) / float(px);
            entry.y = float(top - kMargin) / float(px);
            entry.w = float(width) / float(px);
            entry.h = float(height) / float(px);
            entry.bytes = std::uint64_t(width) * std::uint64_t(height) * 4;
            ++caches.picturesMade;
            if (caches.picturesMade <= 8 || caches.picturesMade % 64 == 0)
                dravkit::logMessage("motion", "text: a colour glyph's picture (%s, glyph %u) made at %d px an em (%dx%d; %lld so far)",
                                    face.name.c_str(), unsigned(glyph.glyphId), px, int(width), int(height),
                                    static_cast<long long>(caches.picturesMade));
        }
        caches.pictureBytes += entry.bytes;
        it = caches.pictures.emplace(key, entry).first;
    }
    it->second.lastUse = frame;
    const float size = float(layout.fontSize);
    out[0] = size * it->second.x;
    out[1] = size * it->second.y;
    out[2] = size * it->second.w;
    out[3] = size * it->second.h;
    return it->second.image;
}

}  // namespace quor::motion
