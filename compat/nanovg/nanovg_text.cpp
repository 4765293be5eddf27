// Text of the vector-drawing front end: fonts from memory with per-glyph
// fallbacks, a glyph atlas in an alpha image, and glyph quads drawn as
// textured triangles. Outline glyphs come from stb_truetype; fonts that hold
// only bitmap strikes (colour emoji) are read with FreeType and enter the
// atlas as coverage, since the atlas is a one-channel image.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

#include "compat/nanovg/nanovg_internal.h"

namespace nvgi {

namespace {

constexpr int kMaxFallbacks = 20;
constexpr int kInitialAtlas = 512;
constexpr int kMaxAtlas = 4096;

struct Font {
  std::string name;
  unsigned char* data = nullptr;
  int ndata = 0;
  bool freeData = false;
  bool outline = false;  // stb_truetype reads it
  stbtt_fontinfo info{};
  FT_Face face = nullptr;  // bitmap-strike fonts
  float ascender = 0, descender = 0, lineh = 0;  // as fractions of the ascender-to-descender height
  float unitsHeight = 1;  // ascender minus descender in font units
  std::vector<int> fallbacks;
  // Kerning of glyph pairs in font units, as looked up: finding a pair in the
  // font's tables is a search, and text is laid out again every frame.
  mutable std::unordered_map<uint64_t, int> kerning;
};

struct Glyph {
  int font = -1;  // the font that drew it (the base or a fallback)
  int index = 0;
  int ax = 0, ay = 0, w = 0, h = 0;  // place in the atlas
  int xoff = 0, yoff = 0;  // bitmap corner from the pen, pixels
  float xadv = 0;
};

struct Quad {
  float x0, y0, s0, t0, x1, y1, s1, t1;
};

struct Shelf {
  int y, h, x;
};

unsigned decodeUtf8(const char*& s, const char* end) {
  auto c = (unsigned char)*s++;
  if (c < 0x80) return c;
  int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (n < 0) return 0xFFFD;
  unsigned cp = c & (0x3F >> n);
  for (int i = 0; i < n; ++i) {
    if (s >= end || ((unsigned char)*s & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | ((unsigned char)*s++ & 0x3F);
  }
  return cp;
}

}  // namespace

class Fonts {
 public:
  Fonts() { FT_Init_FreeType(&ft_); }
  ~Fonts() {
    for (Font& f : fonts_) {
      if (f.face) FT_Done_Face(f.face);
      if (f.freeData) std::free(f.data);
    }
    if (ft_) FT_Done_FreeType(ft_);
  }

  int add(const char* name, unsigned char* data, int ndata, bool freeData, int index) {
    Font f;
    f.name = name ? name : "";
    f.data = data;
    f.ndata = ndata;
    f.freeData = freeData;
    int offset = stbtt_GetFontOffsetForIndex(data, index);
    if (offset >= 0 && stbtt_InitFont(&f.info, data, offset)) {
      f.outline = true;
      int asc, desc, gap;
      stbtt_GetFontVMetrics(&f.info, &asc, &desc, &gap);
      setMetrics(f, (float)asc, (float)desc, (float)gap);
    } else if (ft_ && FT_New_Memory_Face(ft_, data, ndata, index, &f.face) == 0 && f.face->num_fixed_sizes > 0) {
      // Metrics of a bitmap font are the strike's, in strike pixels.
      FT_Select_Size(f.face, 0);
      const FT_Size_Metrics& m = f.face->size->metrics;
      float asc = m.ascender / 64.0f, desc = m.descender / 64.0f;
      setMetrics(f, asc, desc, m.height / 64.0f - (asc - desc));
    } else {
      if (f.face) FT_Done_Face(f.face);
      if (freeData) std::free(data);
      return -1;
    }
    fonts_.push_back(std::move(f));
    return (int)fonts_.size() - 1;
  }

  int find(const char* name) const {
    if (!name) return -1;
    for (size_t i = 0; i < fonts_.size(); ++i)
      if (fonts_[i].name == name) return (int)i;
    return -1;
  }

  bool addFallback(int base, int fallback) {
    if (!valid(base) || !valid(fallback)) return false;
    Font& f = fonts_[base];
    if ((int)f.fallbacks.size() >= kMaxFallbacks) return false;
    f.fallbacks.push_back(fallback);
    glyphs_.clear();  // missing glyphs looked up before may now come from the fallback
    runs_.clear();
    return true;
  }

  void resetFallbacks(int base) {
    if (!valid(base)) return;
    fonts_[base].fallbacks.clear();
    glyphs_.clear();  // glyphs may have come from the fallbacks
    runs_.clear();
  }

  bool valid(int font) const { return font >= 0 && font < (int)fonts_.size(); }
  const Font& font(int i) const { return fonts_[i]; }

  // Measured runs: an interface measures the same labels every frame, often
  // several times over while eliding them. Keyed on the style that decides
  // the glyphs and their places, then the text.
  struct Run {
    float advance, minx, maxx;
  };
  static std::string runKey(int font, int isize, int iblur, float spacing, const char* str, const char* end) {
    std::string key(sizeof(int) * 3 + sizeof(float), '\0');
    const int head[3] = {font, isize, iblur};
    std::memcpy(key.data(), head, sizeof head);
    std::memcpy(key.data() + sizeof head, &spacing, sizeof spacing);
    key.append(str, end);
    return key;
  }
  const Run* findRun(const std::string& key) const {
    auto it = runs_.find(key);
    return it == runs_.end() ? nullptr : &it->second;
  }
  void keepRun(std::string&& key, const Run& run) {
    if (runs_.size() >= kMaxRuns) runs_.clear();
    runs_.emplace(std::move(key), run);
  }

  // The atlas.
  void resetAtlas(int w, int h) {
    aw_ = w;
    ah_ = h;
    atlas_.assign((size_t)w * h, 0);
    shelves_.clear();
    glyphs_.clear();
    dirty_[0] = w;
    dirty_[1] = h;
    dirty_[2] = 0;
    dirty_[3] = 0;
  }
  int atlasWidth() const { return aw_; }
  int atlasHeight() const { return ah_; }
  const unsigned char* atlasData() const { return atlas_.data(); }
  bool takeDirty(int* rect) {
    if (dirty_[0] >= dirty_[2] || dirty_[1] >= dirty_[3]) return false;
    std::memcpy(rect, dirty_, sizeof(dirty_));
    dirty_[0] = aw_;
    dirty_[1] = ah_;
    dirty_[2] = 0;
    dirty_[3] = 0;
    return true;
  }

  // The glyph of a code point at a pixel size (tenths), rendered into the atlas
  // when first asked. `full` is set when the atlas has no room for it; the
  // answer is then a glyph with its advance and no picture (valid until the
  // next call), so text is still measured right.
  const Glyph* glyph(int base, unsigned cp, int isize, int iblur, bool* full) {
    *full = false;
    // Font (14 bits), code point (21), size in tenths (21) and blur (5): no two glyphs share a key.
    uint64_t key = ((uint64_t)(base & 0x3FFF) << 50) | ((uint64_t)(cp & 0x1FFFFF) << 26) |
                   ((uint64_t)(isize & 0x1FFFFF) << 5) | (uint64_t)(iblur & 0x1F);
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return &it->second;
    Glyph g;
    // The base face, then its fallbacks in the order they were added.
    g.font = base;
    g.index = glyphIndex(fonts_[base], cp);
    if (g.index == 0) {
      for (int fb : fonts_[base].fallbacks) {
        int gi = glyphIndex(fonts_[fb], cp);
        if (gi != 0) {
          g.font = fb;
          g.index = gi;
          break;
        }
      }
      if (g.index == 0) g.font = base;
    }
    float size = isize / 10.0f;
    int pad = iblur + 1;
    std::vector<unsigned char> bmp;
    int bw = 0, bh = 0;
    render(fonts_[g.font], g.index, size, &bmp, &bw, &bh, &g.xoff, &g.yoff, &g.xadv);
    if (bw > 0 && bh > 0) {
      g.w = bw + pad * 2;
      g.h = bh + pad * 2;
      if (!place(g.w, g.h, &g.ax, &g.ay)) {
        *full = true;
        unplaced_ = g;
        unplaced_.w = unplaced_.h = 0;
        return &unplaced_;
      }
      for (int y = 0; y < bh; ++y)
        std::memcpy(&atlas_[(size_t)(g.ay + pad + y) * aw_ + g.ax + pad], &bmp[(size_t)y * bw], bw);
      if (iblur > 0) blur(g.ax, g.ay, g.w, g.h, iblur);
      g.xoff -= pad;
      g.yoff -= pad;
      dirty_[0] = std::min(dirty_[0], g.ax);
      dirty_[1] = std::min(dirty_[1], g.ay);
      dirty_[2] = std::max(dirty_[2], g.ax + g.w);
      dirty_[3] = std::max(dirty_[3], g.ay + g.h);
    }
    return &glyphs_.emplace(key, g).first->second;
  }

  float kern(int font, int g1, int g2, float size) const {
    const Font& f = fonts_[font];
    if (!f.outline) return 0;
    uint64_t pair = (uint64_t)(uint32_t)g1 << 32 | (uint32_t)g2;
    auto it = f.kerning.find(pair);
    if (it == f.kerning.end()) {
      if (f.kerning.size() >= 65536) f.kerning.clear();
      it = f.kerning.emplace(pair, stbtt_GetGlyphKernAdvance(&f.info, g1, g2)).first;
    }
    return it->second * size / f.unitsHeight;
  }

  // Quad of a glyph at the pen (x, y), in atlas-pixel-aligned positions.
  void quad(const Glyph& g, float x, float y, Quad* q) const {
    float rx = std::floor(x + g.xoff), ry = std::floor(y + g.yoff);
    q->x0 = rx;
    q->y0 = ry;
    q->x1 = rx + g.w;
    q->y1 = ry + g.h;
    q->s0 = g.ax / (float)aw_;
    q->t0 = g.ay / (float)ah_;
    q->s1 = (g.ax + g.w) / (float)aw_;
    q->t1 = (g.ay + g.h) / (float)ah_;
  }

 private:
  static void setMetrics(Font& f, float asc, float desc, float gap) {
    float fh = asc - desc;
    if (fh <= 0) fh = 1;
    f.unitsHeight = fh;
    f.ascender = asc / fh;
    f.descender = desc / fh;
    f.lineh = (fh + gap) / fh;
  }

  static int glyphIndex(const Font& f, unsigned cp) {
    if (f.outline) return stbtt_FindGlyphIndex(&f.info, (int)cp);
    return (int)FT_Get_Char_Index(f.face, cp);
  }

  // Coverage of one glyph at a size (ascender-to-descender height in pixels).
  static void render(const Font& f, int index, float size, std::vector<unsigned char>* out, int* w, int* h,
                     int* xoff, int* yoff, float* xadv) {
    float scale = size / f.unitsHeight;
    if (f.outline) {
      int adv, lsb, x0, y0, x1, y1;
      stbtt_GetGlyphHMetrics(&f.info, index, &adv, &lsb);
      stbtt_GetGlyphBitmapBox(&f.info, index, scale, scale, &x0, &y0, &x1, &y1);
      *xadv = adv * scale;
      *xoff = x0;
      *yoff = y0;
      *w = x1 - x0;
      *h = y1 - y0;
      if (*w <= 0 || *h <= 0) {
        *w = *h = 0;
        return;
      }
      out->assign((size_t)(*w) * (*h), 0);
      stbtt_MakeGlyphBitmap(&f.info, out->data(), *w, *h, *w, scale, scale, index);
      return;
    }
    // A bitmap strike: scale the strike's picture to the size and keep its alpha.
    *w = *h = 0;
    if (FT_Load_Glyph(f.face, index, FT_LOAD_COLOR) != 0) return;
    FT_GlyphSlot slot = f.face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    float k = scale;  // target pixels per strike pixel
    *xadv = slot->advance.x / 64.0f * k;
    if (bm.width == 0 || bm.rows == 0 || k <= 0) return;
    *xoff = (int)std::floor(slot->bitmap_left * k);
    *yoff = (int)std::floor(-slot->bitmap_top * k);
    *w = std::max(1, (int)std::ceil(bm.width * k));
    *h = std::max(1, (int)std::ceil(bm.rows * k));
    out->assign((size_t)(*w) * (*h), 0);
    auto alphaAt = [&](int x, int y) -> float {
      const unsigned char* row = bm.buffer + (ptrdiff_t)y * bm.pitch;
      switch (bm.pixel_mode) {
        case FT_PIXEL_MODE_BGRA: return row[x * 4 + 3];
        case FT_PIXEL_MODE_GRAY: return row[x];
        case FT_PIXEL_MODE_MONO: return (row[x >> 3] & (0x80 >> (x & 7))) ? 255.0f : 0.0f;
        default: return 0;
      }
    };
    for (int y = 0; y < *h; ++y) {
      float sy0 = y / k, sy1 = std::min((float)bm.rows, (y + 1) / k);
      for (int x = 0; x < *w; ++x) {
        float sx0 = x / k, sx1 = std::min((float)bm.width, (x + 1) / k);
        float sum = 0, n = 0;
        for (int sy = (int)sy0; sy < (int)std::ceil(sy1); ++sy)
          for (int sx = (int)sx0; sx < (int)std::ceil(sx1); ++sx) {
            sum += alphaAt(sx, sy);
            n += 1;
          }
        (*out)[(size_t)y * (*w) + x] = n > 0 ? (unsigned char)std::lround(sum / n) : 0;
      }
    }
    // Strikes carry empty margins; trim them so the glyph's box is its ink, as for outlines.
    int x0 = *w, y0 = *h, x1 = -1, y1 = -1;
    for (int y = 0; y < *h; ++y)
      for (int x = 0; x < *w; ++x)
        if ((*out)[(size_t)y * (*w) + x]) {
          x0 = std::min(x0, x);
          x1 = std::max(x1, x);
          y0 = std::min(y0, y);
          y1 = std::max(y1, y);
        }
    if (x1 < 0) {
      *w = *h = 0;
      return;
    }
    int tw = x1 - x0 + 1, th = y1 - y0 + 1;
    std::vector<unsigned char> trimmed((size_t)tw * th);
    for (int y = 0; y < th; ++y)
      std::memcpy(&trimmed[(size_t)y * tw], &(*out)[(size_t)(y + y0) * (*w) + x0], tw);
    out->swap(trimmed);
    *xoff += x0;
    *yoff += y0;
    *w = tw;
    *h = th;
  }

  bool place(int w, int h, int* x, int* y) {
    if (w > aw_ || h > ah_) return false;
    Shelf* best = nullptr;
    for (Shelf& s : shelves_)
      if (s.h >= h && s.x + w <= aw_ && (!best || s.h < best->h)) best = &s;
    if (!best || best->h > h * 2) {
      int top = shelves_.empty() ? 0 : shelves_.back().y + shelves_.back().h;
      if (top + h <= ah_) {
        shelves_.push_back(Shelf{top, h, 0});
        best = &shelves_.back();
      }
    }
    if (!best) return false;
    *x = best->x;
    *y = best->y;
    best->x += w;
    return true;
  }

  void blur(int x0, int y0, int w, int h, int r) {
    std::vector<float> tmp((size_t)w * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) tmp[(size_t)y * w + x] = atlas_[(size_t)(y0 + y) * aw_ + x0 + x];
    std::vector<float> pass((size_t)w * h);
    for (int it = 0; it < 2; ++it) {
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          float s = 0;
          int n = 0;
          for (int k = -r; k <= r; ++k)
            if (x + k >= 0 && x + k < w) {
              s += tmp[(size_t)y * w + x + k];
              ++n;
            }
          pass[(size_t)y * w + x] = s / (2 * r + 1);
          (void)n;
        }
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          float s = 0;
          for (int k = -r; k <= r; ++k)
            if (y + k >= 0 && y + k < h) s += pass[(size_t)(y + k) * w + x];
          tmp[(size_t)y * w + x] = s / (2 * r + 1);
        }
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        atlas_[(size_t)(y0 + y) * aw_ + x0 + x] = (unsigned char)std::clamp(std::lround(tmp[(size_t)y * w + x]), 0L, 255L);
  }

  FT_Library ft_ = nullptr;
  std::vector<Font> fonts_;
  std::unordered_map<uint64_t, Glyph> glyphs_;
  static constexpr size_t kMaxRuns = 8192;
  std::unordered_map<std::string, Run> runs_;
  std::vector<unsigned char> atlas_;
  Glyph unplaced_;
  std::vector<Shelf> shelves_;
  int aw_ = 0, ah_ = 0;
  int dirty_[4] = {0, 0, 0, 0};
};

namespace {

float quantize(float a, float d) { return ((int)(a / d + 0.5f)) * d; }

float fontScale(NVGcontext* ctx) {
  return std::min(quantize(averageScale(state(ctx)->xform), 0.01f), 4.0f) * ctx->devicePxRatio;
}

// Text laid out at a scale: the style in pixels of the drawing scale.
struct Style {
  int font;
  int isize, iblur;
  float spacing;
  int align;
};

Style styleOf(NVGcontext* ctx, float scale) {
  State* st = state(ctx);
  Style s;
  s.font = st->fontId;
  // Glyphs are rendered at most 2000 pixels high, blurred at most 20.
  float tenths = st->fontSize * scale * 10.0f, blur = st->fontBlur * scale;
  s.isize = tenths > 0 ? (int)std::min(tenths, 20000.0f) : 0;  // NaN and negatives give 0
  s.iblur = blur > 0 ? (int)std::min(blur, 20.0f) : 0;
  s.spacing = st->letterSpacing * scale;
  s.align = st->textAlign;
  return s;
}

float vertAlign(const Font& f, int align, int isize) {
  float size = isize / 10.0f;
  if (align & NVG_ALIGN_TOP) return f.ascender * size;
  if (align & NVG_ALIGN_MIDDLE) return (f.ascender + f.descender) / 2.0f * size;
  if (align & NVG_ALIGN_BOTTOM) return f.descender * size;
  return 0.0f;
}

// One glyph step of a run of text.
struct Step {
  const char* str;
  const char* next;
  unsigned cp;
  float x, y;    // pen before the glyph
  float nextx;   // pen after it
  const Glyph* glyph;
  Quad q;
};

bool allocAtlas(NVGcontext* ctx);

// Walks a run, laying out glyphs at (x, y) in drawing pixels; `fn` gets each step.
// When the atlas fills, `onFull` is asked to make room and the glyph is tried again.
template <class Fn, class Full>
float walk(NVGcontext* ctx, const Style& s, float x, float y, const char* str, const char* end, Fn fn,
           Full onFull) {
  Fonts& fonts = *ctx->fonts;
  if (!fonts.valid(s.font) || s.isize < 1) return x;
  float size = s.isize / 10.0f;
  y += vertAlign(fonts.font(s.font), s.align, s.isize);
  int prevIndex = -1, prevFont = -1;
  const char* p = str;
  while (p < end) {
    Step st;
    st.str = p;
    st.cp = decodeUtf8(p, end);
    st.next = p;
    bool full = false;
    const Glyph* g = fonts.glyph(s.font, st.cp, s.isize, s.iblur, &full);
    if (full && onFull()) g = fonts.glyph(s.font, st.cp, s.isize, s.iblur, &full);
    if (g && prevIndex != -1 && prevFont == g->font) x += (int)(fonts.kern(g->font, prevIndex, g->index, size) + s.spacing + 0.5f);
    else if (g && prevIndex != -1) x += (int)(s.spacing + 0.5f);
    st.x = x;
    st.y = y;
    st.glyph = g;
    if (g) {
      fonts.quad(*g, x, y, &st.q);
      x += (int)(g->xadv + 0.5f);
      prevIndex = g->index;
      prevFont = g->font;
    } else {
      st.q = Quad{x, y, 0, 0, x, y, 0, 0};
      prevIndex = -1;
    }
    st.nextx = x;
    fn(st);
  }
  return x;
}

auto noRoom = [] { return false; };

// Width and glyph extent of a run laid out from x = 0 with left alignment.
float measure(NVGcontext* ctx, const Style& s, const char* str, const char* end, float* minx, float* maxx) {
  Fonts& fonts = *ctx->fonts;
  std::string key = Fonts::runKey(s.font, s.isize, s.iblur, s.spacing, str, end);
  if (const Fonts::Run* run = fonts.findRun(key)) {
    if (minx) *minx = run->minx;
    if (maxx) *maxx = run->maxx;
    return run->advance;
  }
  Style left = s;
  left.align = (s.align & ~(NVG_ALIGN_CENTER | NVG_ALIGN_RIGHT)) | NVG_ALIGN_LEFT;
  float lo = 0, hi = 0;
  bool full = false;  // a glyph found no room in the atlas: its extent is missing, so the run is not kept
  float adv = walk(
      ctx, left, 0, 0, str, end,
      [&](const Step& st) {
        if (st.glyph && st.glyph->w > 0) {
          lo = std::min(lo, st.q.x0);
          hi = std::max(hi, st.q.x1);
        }
      },
      [&] {
        full = true;
        return false;
      });
  if (!full && fonts.valid(s.font) && s.isize >= 1) fonts.keepRun(std::move(key), Fonts::Run{adv, lo, hi});
  if (minx) *minx = lo;
  if (maxx) *maxx = hi;
  return adv;
}

float alignX(const Style& s, float x, float width) {
  if (s.align & NVG_ALIGN_RIGHT) return x - width;
  if (s.align & NVG_ALIGN_CENTER) return x - width * 0.5f;
  return x;
}

void renderText(NVGcontext* ctx, const NVGvertex* verts, int nverts) {
  State* st = state(ctx);
  NVGpaint paint = st->fill;
  paint.image = ctx->fontImages[ctx->fontImageIdx];
  paint.innerColor.a *= st->alpha;
  paint.outerColor.a *= st->alpha;
  const int chunk = (NVG_MAX_CALL_VERTICES / 6) * 6;
  for (int i = 0; i < nverts; i += chunk)
    ctx->params.renderTriangles(ctx->params.userPtr, &paint, st->composite, &st->scissor, verts + i,
                                std::min(chunk, nverts - i), ctx->fringeWidth);
}

bool allocAtlas(NVGcontext* ctx) {
  flushTextTexture(ctx);
  if (ctx->fontImageIdx >= kMaxFontImages - 1) return false;
  int w = ctx->fonts->atlasWidth(), h = ctx->fonts->atlasHeight();
  if (w < h)
    w *= 2;
  else
    h *= 2;
  if (w > kMaxAtlas || h > kMaxAtlas) w = h = kMaxAtlas;
  int image = ctx->params.renderCreateTexture(ctx->params.userPtr, NVG_TEXTURE_ALPHA, w, h, 0, nullptr);
  if (!image) return false;
  ctx->fontImages[++ctx->fontImageIdx] = image;
  ctx->fonts->resetAtlas(w, h);
  return true;
}

bool isSpace(unsigned cp) { return cp == ' ' || cp == '\t' || cp == 0x00A0 || cp == 0x3000; }
bool isCjk(unsigned cp) {
  return (cp >= 0x3040 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0xFF00 && cp <= 0xFFEF);
}

// Rows of text broken to a width (drawing pixels): at spaces, between CJK
// characters, and inside a word only when the word alone is too wide.
int breakLines(NVGcontext* ctx, const Style& s, const char* str, const char* end, float width, NVGtextRow* rows,
               int maxRows, float invscale) {
  Fonts& fonts = *ctx->fonts;
  if (!fonts.valid(s.font) || maxRows <= 0) return 0;
  float size = s.isize / 10.0f;
  int nrows = 0;
  const char* p = str;
  while (p < end && nrows < maxRows) {
    const char* q = p;
    const char* rowStart = nullptr;
    const char* rowEnd = nullptr;
    const char* next = nullptr;
    const char* brkEnd = nullptr;
    const char* brkNext = nullptr;
    float penStart = 0, rowAdv = 0, rowMin = 0, rowMax = 0;
    float brkAdv = 0, brkMin = 0, brkMax = 0;
    bool inSpace = false, prevCjk = false, soft = false;
    float x = 0;
    int prevIndex = -1, prevFont = -1;
    while (q < end) {
      const char* g0 = q;
      unsigned cp = decodeUtf8(q, end);
      if (cp == '\n' || cp == '\r') {
        if (cp == '\r' && q < end && *q == '\n') ++q;
        next = q;
        break;
      }
      bool full = false;
      const Glyph* g = fonts.glyph(s.font, cp, s.isize, s.iblur, &full);
      if (g && prevIndex != -1)
        x += (int)((prevFont == g->font ? fonts.kern(g->font, prevIndex, g->index, size) : 0) + s.spacing + 0.5f);
      float pen = x, gx0 = x, gx1 = x;
      if (g) {
        if (g->w > 0) {
          gx0 = x + g->xoff;
          gx1 = x + g->xoff + g->w;
        }
        x += (int)(g->xadv + 0.5f);
        prevIndex = g->index;
        prevFont = g->font;
      }
      if (isSpace(cp)) {
        if (rowStart && !inSpace) {
          brkEnd = rowEnd;
          brkAdv = rowAdv;
          brkMin = rowMin;
          brkMax = rowMax;
        }
        inSpace = true;
        continue;
      }
      bool cjk = isCjk(cp);
      bool breakBefore = rowStart && (inSpace || cjk || prevCjk);
      if (breakBefore && !inSpace) {
        brkEnd = rowEnd;
        brkAdv = rowAdv;
        brkMin = rowMin;
        brkMax = rowMax;
      }
      if (breakBefore) brkNext = g0;
      if (!rowStart) {
        rowStart = g0;
        penStart = pen;
        rowMin = gx0;
        rowMax = gx1;
      } else if (std::max(x, gx1) - penStart > width) {
        soft = true;
        if (brkNext) {
          rowEnd = brkEnd;
          rowAdv = brkAdv;
          rowMin = brkMin;
          rowMax = brkMax;
          next = brkNext;
        } else {
          next = g0;
        }
        break;
      }
      rowEnd = q;
      rowAdv = x;
      rowMin = std::min(rowMin, gx0);
      rowMax = std::max(rowMax, gx1);
      inSpace = false;
      prevCjk = cjk;
    }
    if (!next) next = q;
    NVGtextRow& r = rows[nrows++];
    if (!rowStart) {
      r = NVGtextRow{p, p, next, 0, 0, 0};
    } else {
      r.start = rowStart;
      r.end = rowEnd;
      r.width = (rowAdv - penStart) * invscale;
      r.minx = (rowMin - penStart) * invscale;
      r.maxx = (std::max(rowMax, rowAdv) - penStart) * invscale;
    }
    // A wrapped row's next row starts at its next word.
    if (soft)
      while (next < end && (*next == ' ' || *next == '\t')) ++next;
    r.next = next;
    p = next;
  }
  return nrows;
}

}  // namespace

bool createFonts(NVGcontext* ctx) {
  ctx->fonts = new Fonts();
  ctx->fonts->resetAtlas(kInitialAtlas, kInitialAtlas);
  ctx->fontImages[0] =
      ctx->params.renderCreateTexture(ctx->params.userPtr, NVG_TEXTURE_ALPHA, kInitialAtlas, kInitialAtlas, 0, nullptr);
  ctx->fontImageIdx = 0;
  return ctx->fontImages[0] != 0;
}

void deleteFonts(NVGcontext* ctx) {
  delete ctx->fonts;
  ctx->fonts = nullptr;
}

void flushTextTexture(NVGcontext* ctx) {
  if (!ctx->fonts) return;
  int r[4];
  if (!ctx->fonts->takeDirty(r)) return;
  int image = ctx->fontImages[ctx->fontImageIdx];
  if (image)
    ctx->params.renderUpdateTexture(ctx->params.userPtr, image, r[0], r[1], r[2] - r[0], r[3] - r[1],
                                    ctx->fonts->atlasData());
}

void endFrameFonts(NVGcontext* ctx) {
  if (ctx->fontImageIdx == 0) return;
  // Keep the newest atlas only: the older ones served this frame's text.
  int current = ctx->fontImages[ctx->fontImageIdx];
  for (int i = 0; i < ctx->fontImageIdx; ++i)
    if (ctx->fontImages[i]) nvgDeleteImage(ctx, ctx->fontImages[i]);
  for (int& img : ctx->fontImages) img = 0;
  ctx->fontImages[0] = current;
  ctx->fontImageIdx = 0;
}

}  // namespace nvgi

using nvgi::State;

// ---- Fonts ------------------------------------------------------------------

int nvgCreateFont(NVGcontext* ctx, const char* name, const char* filename) {
  return nvgCreateFontAtIndex(ctx, name, filename, 0);
}

int nvgCreateFontAtIndex(NVGcontext* ctx, const char* name, const char* filename, const int fontIndex) {
  FILE* f = std::fopen(filename, "rb");
  if (!f) return -1;
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  if (size <= 0 || size > (1L << 30)) {
    std::fclose(f);
    return -1;
  }
  auto* data = (unsigned char*)std::malloc((size_t)size);
  if (!data || std::fread(data, 1, (size_t)size, f) != (size_t)size) {
    std::free(data);
    std::fclose(f);
    return -1;
  }
  std::fclose(f);
  return ctx->fonts->add(name, data, (int)size, true, fontIndex);
}

int nvgCreateFontMem(NVGcontext* ctx, const char* name, unsigned char* data, int ndata, int freeData) {
  return nvgCreateFontMemAtIndex(ctx, name, data, ndata, freeData, 0);
}

int nvgCreateFontMemAtIndex(NVGcontext* ctx, const char* name, unsigned char* data, int ndata, int freeData,
                            const int fontIndex) {
  if (!data || ndata <= 0) return -1;
  return ctx->fonts->add(name, data, ndata, freeData != 0, fontIndex);
}

int nvgFindFont(NVGcontext* ctx, const char* name) { return ctx->fonts->find(name); }

int nvgAddFallbackFontId(NVGcontext* ctx, int baseFont, int fallbackFont) {
  return ctx->fonts->addFallback(baseFont, fallbackFont) ? 1 : 0;
}

int nvgAddFallbackFont(NVGcontext* ctx, const char* baseFont, const char* fallbackFont) {
  return nvgAddFallbackFontId(ctx, nvgFindFont(ctx, baseFont), nvgFindFont(ctx, fallbackFont));
}

void nvgResetFallbackFontsId(NVGcontext* ctx, int baseFont) { ctx->fonts->resetFallbacks(baseFont); }
void nvgResetFallbackFonts(NVGcontext* ctx, const char* baseFont) {
  nvgResetFallbackFontsId(ctx, nvgFindFont(ctx, baseFont));
}

void nvgFontSize(NVGcontext* ctx, float size) { nvgi::state(ctx)->fontSize = size; }
void nvgFontBlur(NVGcontext* ctx, float blur) { nvgi::state(ctx)->fontBlur = blur; }
void nvgTextLetterSpacing(NVGcontext* ctx, float spacing) { nvgi::state(ctx)->letterSpacing = spacing; }
void nvgTextLineHeight(NVGcontext* ctx, float lineHeight) { nvgi::state(ctx)->lineHeight = lineHeight; }
void nvgTextAlign(NVGcontext* ctx, int align) { nvgi::state(ctx)->textAlign = align; }
void nvgFontFaceId(NVGcontext* ctx, int font) { nvgi::state(ctx)->fontId = font; }
void nvgFontFace(NVGcontext* ctx, const char* font) { nvgi::state(ctx)->fontId = nvgFindFont(ctx, font); }

// ---- Drawing and measuring text ---------------------------------------------

float nvgText(NVGcontext* ctx, float x, float y, const char* string, const char* end) {
  State* st = nvgi::state(ctx);
  if (!end) end = string + std::strlen(string);
  if (!ctx->fonts->valid(st->fontId)) return x;
  float scale = nvgi::fontScale(ctx), invscale = 1.0f / scale;
  nvgi::Style s = nvgi::styleOf(ctx, scale);
  float width = (s.align & (NVG_ALIGN_CENTER | NVG_ALIGN_RIGHT)) ? nvgi::measure(ctx, s, string, end, nullptr, nullptr) : 0;
  float x0 = nvgi::alignX(s, x * scale, width);
  std::vector<NVGvertex>& verts = ctx->textVerts;
  verts.clear();
  auto onFull = [&] {
    // Draw what is laid out so far from the full atlas, then go on in a new one.
    if (!verts.empty()) nvgi::renderText(ctx, verts.data(), (int)verts.size());
    verts.clear();
    return nvgi::allocAtlas(ctx);
  };
  float endx = nvgi::walk(
      ctx, s, x0, y * scale, string, end,
      [&](const nvgi::Step& step) {
        if (!step.glyph || step.glyph->w == 0) return;
        const nvgi::Quad& q = step.q;
        float c[8];
        nvgTransformPoint(&c[0], &c[1], st->xform, q.x0 * invscale, q.y0 * invscale);
        nvgTransformPoint(&c[2], &c[3], st->xform, q.x1 * invscale, q.y0 * invscale);
        nvgTransformPoint(&c[4], &c[5], st->xform, q.x1 * invscale, q.y1 * invscale);
        nvgTransformPoint(&c[6], &c[7], st->xform, q.x0 * invscale, q.y1 * invscale);
        verts.push_back({c[0], c[1], q.s0, q.t0});
        verts.push_back({c[4], c[5], q.s1, q.t1});
        verts.push_back({c[2], c[3], q.s1, q.t0});
        verts.push_back({c[0], c[1], q.s0, q.t0});
        verts.push_back({c[6], c[7], q.s0, q.t1});
        verts.push_back({c[4], c[5], q.s1, q.t1});
      },
      onFull);
  nvgi::flushTextTexture(ctx);
  if (!verts.empty()) nvgi::renderText(ctx, verts.data(), (int)verts.size());
  return endx * invscale;
}

static void lineBounds(NVGcontext* ctx, const nvgi::Style& s, float y, float* miny, float* maxy) {
  const nvgi::Font& f = ctx->fonts->font(s.font);
  float size = s.isize / 10.0f;
  y += nvgi::vertAlign(f, s.align, s.isize);
  *miny = y - f.ascender * size;
  *maxy = *miny + f.lineh * size;
}

float nvgTextBounds(NVGcontext* ctx, float x, float y, const char* string, const char* end, float* bounds) {
  State* st = nvgi::state(ctx);
  if (!end) end = string + std::strlen(string);
  if (!ctx->fonts->valid(st->fontId)) {
    if (bounds) bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0;
    return 0;
  }
  float scale = nvgi::fontScale(ctx), invscale = 1.0f / scale;
  nvgi::Style s = nvgi::styleOf(ctx, scale);
  float minx, maxx;
  float width = nvgi::measure(ctx, s, string, end, &minx, &maxx);
  if (bounds) {
    float x0 = nvgi::alignX(s, x * scale, width);
    bounds[0] = (x0 + minx) * invscale;
    bounds[2] = (x0 + maxx) * invscale;
    lineBounds(ctx, s, y * scale, &bounds[1], &bounds[3]);
    bounds[1] *= invscale;
    bounds[3] *= invscale;
  }
  return width * invscale;
}

void nvgTextMetrics(NVGcontext* ctx, float* ascender, float* descender, float* lineh) {
  State* st = nvgi::state(ctx);
  if (!ctx->fonts->valid(st->fontId)) return;
  float scale = nvgi::fontScale(ctx), invscale = 1.0f / scale;
  nvgi::Style s = nvgi::styleOf(ctx, scale);
  const nvgi::Font& f = ctx->fonts->font(s.font);
  float size = s.isize / 10.0f;
  if (ascender) *ascender = f.ascender * size * invscale;
  if (descender) *descender = f.descender * size * invscale;
  if (lineh) *lineh = f.lineh * size * invscale;
}

int nvgTextGlyphPositions(NVGcontext* ctx, float x, float y, const char* string, const char* end,
                          NVGglyphPosition* positions, int maxPositions) {
  State* st = nvgi::state(ctx);
  if (!end) end = string + std::strlen(string);
  if (!ctx->fonts->valid(st->fontId) || string == end || maxPositions <= 0) return 0;
  float scale = nvgi::fontScale(ctx), invscale = 1.0f / scale;
  nvgi::Style s = nvgi::styleOf(ctx, scale);
  float width = (s.align & (NVG_ALIGN_CENTER | NVG_ALIGN_RIGHT)) ? nvgi::measure(ctx, s, string, end, nullptr, nullptr) : 0;
  int n = 0;
  nvgi::walk(
      ctx, s, nvgi::alignX(s, x * scale, width), y * scale, string, end,
      [&](const nvgi::Step& step) {
        if (n >= maxPositions) return;
        NVGglyphPosition& p = positions[n++];
        p.str = step.str;
        p.x = step.x * invscale;
        bool shape = step.glyph && step.glyph->w > 0;
        p.minx = std::min(step.x, shape ? step.q.x0 : step.x) * invscale;
        p.maxx = std::max(step.nextx, shape ? step.q.x1 : step.nextx) * invscale;
      },
      nvgi::noRoom);
  return n;
}

int nvgTextBreakLines(NVGcontext* ctx, const char* string, const char* end, float breakRowWidth, NVGtextRow* rows,
                      int maxRows) {
  State* st = nvgi::state(ctx);
  if (!end) end = string + std::strlen(string);
  if (!ctx->fonts->valid(st->fontId) || string == end) return 0;
  float scale = nvgi::fontScale(ctx), invscale = 1.0f / scale;
  nvgi::Style s = nvgi::styleOf(ctx, scale);
  return nvgi::breakLines(ctx, s, string, end, breakRowWidth * scale, rows, maxRows, invscale);
}

namespace {

// Lays text out in rows of a box: each row with its left edge (after the
// horizontal alignment) and its baseline y, the text drawn left-aligned.
template <class Fn>
void forEachBoxRow(NVGcontext* ctx, float x, float y, float breakRowWidth, const char* string, const char* end,
                   Fn fn) {
  State* st = nvgi::state(ctx);
  int oldAlign = st->textAlign;
  int halign = st->textAlign & (NVG_ALIGN_LEFT | NVG_ALIGN_CENTER | NVG_ALIGN_RIGHT);
  int valign = st->textAlign & (NVG_ALIGN_TOP | NVG_ALIGN_MIDDLE | NVG_ALIGN_BOTTOM | NVG_ALIGN_BASELINE);
  float lineh = 0;
  nvgTextMetrics(ctx, nullptr, nullptr, &lineh);
  st->textAlign = NVG_ALIGN_LEFT | valign;
  NVGtextRow rows[8];
  while (string < end) {
    int n = nvgTextBreakLines(ctx, string, end, breakRowWidth, rows, 8);
    if (n == 0) break;
    for (int i = 0; i < n; ++i) {
      const NVGtextRow& r = rows[i];
      float rx = x;
      if (halign & NVG_ALIGN_CENTER)
        rx = x + breakRowWidth * 0.5f - r.width * 0.5f;
      else if (halign & NVG_ALIGN_RIGHT)
        rx = x + breakRowWidth - r.width;
      fn(r, rx, y);
      y += lineh * st->lineHeight;
    }
    if (rows[n - 1].next <= string) break;
    string = rows[n - 1].next;
  }
  st->textAlign = oldAlign;
}

}  // namespace

void nvgTextBox(NVGcontext* ctx, float x, float y, float breakRowWidth, const char* string, const char* end) {
  if (!end) end = string + std::strlen(string);
  if (!ctx->fonts->valid(nvgi::state(ctx)->fontId)) return;
  forEachBoxRow(ctx, x, y, breakRowWidth, string, end,
                [&](const NVGtextRow& r, float rx, float ry) { nvgText(ctx, rx, ry, r.start, r.end); });
}

void nvgTextBoxBounds(NVGcontext* ctx, float x, float y, float breakRowWidth, const char* string, const char* end,
                      float* bounds) {
  State* st = nvgi::state(ctx);
  if (!end) end = string + std::strlen(string);
  if (!ctx->fonts->valid(st->fontId)) {
    if (bounds) bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0;
    return;
  }
  int valign = st->textAlign & (NVG_ALIGN_TOP | NVG_ALIGN_MIDDLE | NVG_ALIGN_BOTTOM | NVG_ALIGN_BASELINE);
  float scale = nvgi::fontScale(ctx), invscale = 1.0f / scale;
  nvgi::Style s = nvgi::styleOf(ctx, scale);
  s.align = NVG_ALIGN_LEFT | valign;
  float rminy, rmaxy;
  lineBounds(ctx, s, 0, &rminy, &rmaxy);
  rminy *= invscale;
  rmaxy *= invscale;
  float minx = x, maxx = x, miny = y, maxy = y;
  bool any = false;
  forEachBoxRow(ctx, x, y, breakRowWidth, string, end, [&](const NVGtextRow& r, float rx, float ry) {
    if (!any) {
      minx = rx + r.minx;
      maxx = rx + r.maxx;
      miny = ry + rminy;
      any = true;
    }
    minx = std::min(minx, rx + r.minx);
    maxx = std::max(maxx, rx + r.maxx);
    maxy = ry + rmaxy;
  });
  if (bounds) {
    bounds[0] = minx;
    bounds[1] = miny;
    bounds[2] = maxx;
    bounds[3] = maxy;
  }
}
