// The front end's tessellation, paints, state and text, seen through a back end
// that records every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "compat/nanovg/kept.h"
#include "compat/nanovg/nanovg.h"

namespace {

struct RecPath {
  std::vector<NVGvertex> fill, stroke;
  int convex = 0, closed = 0;
};

struct RecCall {
  char kind = 0;  // 'f' fill, 's' stroke, 't' triangles
  NVGpaint paint{};
  NVGcompositeOperationState op{};
  NVGscissor scissor{};
  float fringe = 0, strokeWidth = 0;
  float bounds[4] = {0, 0, 0, 0};
  std::vector<RecPath> paths;
  std::vector<NVGvertex> verts;
};

struct RecTexture {
  int type = 0, w = 0, h = 0, flags = 0;
  std::vector<unsigned char> data;
};

struct Recorder {
  std::vector<RecCall> calls;
  std::map<int, RecTexture> textures;
  int nextImage = 1;
  int flushes = 0;
  float viewport[3] = {0, 0, 0};

  static Recorder* of(void* u) { return static_cast<Recorder*>(u); }
  static std::vector<RecPath> copy(const NVGpath* paths, int n) {
    std::vector<RecPath> out;
    for (int i = 0; i < n; ++i) {
      RecPath p;
      if (paths[i].fill) p.fill.assign(paths[i].fill, paths[i].fill + paths[i].nfill);
      if (paths[i].stroke) p.stroke.assign(paths[i].stroke, paths[i].stroke + paths[i].nstroke);
      p.convex = paths[i].convex;
      p.closed = paths[i].closed;
      out.push_back(std::move(p));
    }
    return out;
  }
  NVGparams params() {
    NVGparams p{};
    p.userPtr = this;
    p.edgeAntiAlias = 1;
    p.renderCreate = [](void*) { return 1; };
    p.renderCreateTexture = [](void* u, int type, int w, int h, int flags, const unsigned char* data) {
      Recorder* r = of(u);
      RecTexture t{type, w, h, flags, {}};
      t.data.assign((size_t)w * h * (type == NVG_TEXTURE_RGBA ? 4 : 1), 0);
      if (data) std::memcpy(t.data.data(), data, t.data.size());
      r->textures[r->nextImage] = t;
      return r->nextImage++;
    };
    p.renderDeleteTexture = [](void* u, int image) { return (int)of(u)->textures.erase(image); };
    p.renderUpdateTexture = [](void* u, int image, int x, int y, int w, int h, const unsigned char* data) {
      auto it = of(u)->textures.find(image);
      if (it == of(u)->textures.end()) return 0;
      RecTexture& t = it->second;
      int bpp = t.type == NVG_TEXTURE_RGBA ? 4 : 1;
      for (int row = y; row < y + h; ++row)
        std::memcpy(&t.data[((size_t)row * t.w + x) * bpp], &data[((size_t)row * t.w + x) * bpp], (size_t)w * bpp);
      return 1;
    };
    p.renderGetTextureSize = [](void* u, int image, int* w, int* h) {
      auto it = of(u)->textures.find(image);
      if (it == of(u)->textures.end()) return 0;
      *w = it->second.w;
      *h = it->second.h;
      return 1;
    };
    p.renderViewport = [](void* u, float w, float h, float ratio) {
      of(u)->viewport[0] = w;
      of(u)->viewport[1] = h;
      of(u)->viewport[2] = ratio;
    };
    p.renderCancel = [](void* u) { of(u)->calls.clear(); };
    p.renderFlush = [](void* u) { of(u)->flushes++; };
    p.renderFill = [](void* u, NVGpaint* paint, NVGcompositeOperationState op, NVGscissor* sc, float fringe,
                      const float* bounds, const NVGpath* paths, int n) {
      RecCall c;
      c.kind = 'f';
      c.paint = *paint;
      c.op = op;
      c.scissor = *sc;
      c.fringe = fringe;
      std::memcpy(c.bounds, bounds, sizeof(c.bounds));
      c.paths = copy(paths, n);
      of(u)->calls.push_back(std::move(c));
    };
    p.renderStroke = [](void* u, NVGpaint* paint, NVGcompositeOperationState op, NVGscissor* sc, float fringe,
                        float width, const NVGpath* paths, int n) {
      RecCall c;
      c.kind = 's';
      c.paint = *paint;
      c.op = op;
      c.scissor = *sc;
      c.fringe = fringe;
      c.strokeWidth = width;
      c.paths = copy(paths, n);
      of(u)->calls.push_back(std::move(c));
    };
    p.renderTriangles = [](void* u, NVGpaint* paint, NVGcompositeOperationState op, NVGscissor* sc,
                           const NVGvertex* verts, int n, float fringe) {
      RecCall c;
      c.kind = 't';
      c.paint = *paint;
      c.op = op;
      c.scissor = *sc;
      c.fringe = fringe;
      c.verts.assign(verts, verts + n);
      of(u)->calls.push_back(std::move(c));
    };
    p.renderDelete = [](void*) {};
    return p;
  }
};

class FrontEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    NVGparams p = rec.params();
    vg = nvgCreateInternal(&p);
    ASSERT_NE(vg, nullptr);
    nvgBeginFrame(vg, 400, 300, 1.0f);
  }
  void TearDown() override { nvgDeleteInternal(vg); }
  std::vector<RecCall> callsOf(char kind) const {
    std::vector<RecCall> out;
    for (const RecCall& c : rec.calls)
      if (c.kind == kind) out.push_back(c);
    return out;
  }
  Recorder rec;
  NVGcontext* vg = nullptr;
};

// Area of a fan around the first vertex; positive for counter-clockwise on a y-down screen.
double fanArea(const std::vector<NVGvertex>& v) {
  double a = 0;
  for (size_t i = 2; i < v.size(); ++i) {
    double abx = v[i - 1].x - v[0].x, aby = v[i - 1].y - v[0].y, acx = v[i].x - v[0].x, acy = v[i].y - v[0].y;
    a += acx * aby - abx * acy;
  }
  return a * 0.5;
}

TEST_F(FrontEnd, RectangleIsOneConvexPathInsetByHalfAFringe) {
  nvgBeginPath(vg);
  nvgRect(vg, 10, 20, 100, 50);
  nvgFill(vg);
  ASSERT_EQ(rec.calls.size(), 1u);
  const RecCall& c = rec.calls[0];
  ASSERT_EQ(c.paths.size(), 1u);
  EXPECT_EQ(c.paths[0].convex, 1);
  EXPECT_EQ(c.paths[0].fill.size(), 4u);
  EXPECT_EQ(c.paths[0].stroke.size(), 10u);  // a strip pair per corner, closed by the first pair again
  EXPECT_FLOAT_EQ(c.fringe, 1.0f);
  EXPECT_FLOAT_EQ(c.bounds[0], 10);
  EXPECT_FLOAT_EQ(c.bounds[1], 20);
  EXPECT_FLOAT_EQ(c.bounds[2], 110);
  EXPECT_FLOAT_EQ(c.bounds[3], 70);
  // The fill is inset by half a pixel; the fringe reaches half a pixel out.
  EXPECT_NEAR(std::fabs(fanArea(c.paths[0].fill)), 99.0 * 49.0, 1e-2);
  float minx = 1e9f, maxx = -1e9f;
  for (const NVGvertex& v : c.paths[0].stroke) {
    minx = std::min(minx, v.x);
    maxx = std::max(maxx, v.x);
    EXPECT_TRUE(v.u == 0.5f || v.u == 1.0f);
  }
  EXPECT_FLOAT_EQ(minx, 9.5f);
  EXPECT_FLOAT_EQ(maxx, 110.5f);
  EXPECT_EQ(c.paint.innerColor.r, 1.0f);  // default fill is white
}

TEST_F(FrontEnd, FillAndStrokeShareTheFlattenedPathUntilItChanges) {
  nvgBeginPath(vg);
  nvgRoundedRect(vg, 10, 10, 40, 20, 5);
  nvgFill(vg);
  nvgStroke(vg);
  nvgRect(vg, 60, 10, 10, 10);  // added after the fill: the next fill draws both
  nvgFill(vg);
  ASSERT_EQ(rec.calls.size(), 3u);
  EXPECT_EQ(rec.calls[0].paths.size(), 1u);
  EXPECT_EQ(rec.calls[1].paths.size(), 1u);
  EXPECT_EQ(rec.calls[0].paths[0].fill.size() * 2 + 2, rec.calls[1].paths[0].stroke.size());
  EXPECT_EQ(rec.calls[2].paths.size(), 2u);
}

TEST_F(FrontEnd, ConvexFlagFollowsTurnsAndWindingIsEnforced) {
  struct Case {
    const char* name;
    std::vector<std::pair<float, float>> pts;
    int winding;
    int convex;
  };
  const float pi = 3.14159265f;
  std::vector<std::pair<float, float>> star, pentagon;
  for (int i = 0; i < 5; ++i) {
    float a = -pi / 2 + i * 4 * pi / 5;  // every second corner: one contour crossing itself
    star.push_back({200 + 100 * std::cos(a), 150 + 100 * std::sin(a)});
    float b = -pi / 2 + i * 2 * pi / 5;
    pentagon.push_back({200 + 100 * std::cos(b), 150 + 100 * std::sin(b)});
  }
  const Case cases[] = {
      {"pentagon", pentagon, NVG_SOLID, 1},
      {"star drawn as one contour turns one way only", star, NVG_SOLID, 1},
      {"L shape", {{0, 0}, {0, 100}, {100, 100}, {100, 80}, {20, 80}, {20, 0}}, NVG_SOLID, 0},
      {"clockwise square as a hole", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, NVG_HOLE, 0},
  };
  for (const Case& k : cases) {
    rec.calls.clear();
    nvgBeginPath(vg);
    nvgMoveTo(vg, k.pts[0].first, k.pts[0].second);
    for (size_t i = 1; i < k.pts.size(); ++i) nvgLineTo(vg, k.pts[i].first, k.pts[i].second);
    nvgClosePath(vg);
    nvgPathWinding(vg, k.winding);
    nvgShapeAntiAlias(vg, 0);
    nvgFill(vg);
    ASSERT_EQ(rec.calls.size(), 1u) << k.name;
    const RecPath& p = rec.calls[0].paths[0];
    EXPECT_EQ(p.convex, k.convex) << k.name;
    EXPECT_TRUE(p.stroke.empty()) << k.name;  // no fringe without anti-aliasing
    if (k.winding == NVG_SOLID)
      EXPECT_GT(fanArea(p.fill), 0) << k.name;
    else
      EXPECT_LT(fanArea(p.fill), 0) << k.name;
  }
}

TEST_F(FrontEnd, CurvesAreFlattenedWithinTolerance) {
  nvgBeginPath(vg);
  nvgCircle(vg, 200, 150, 100);
  nvgShapeAntiAlias(vg, 0);
  nvgFill(vg);
  ASSERT_EQ(rec.calls.size(), 1u);
  const RecPath& p = rec.calls[0].paths[0];
  EXPECT_EQ(p.convex, 1);
  EXPECT_GT(p.fill.size(), 32u);
  EXPECT_LT(p.fill.size(), 400u);
  for (const NVGvertex& v : p.fill) EXPECT_NEAR(std::hypot(v.x - 200, v.y - 150), 100, 0.1);
  EXPECT_NEAR(fanArea(p.fill), 3.14159265 * 100 * 100, 3.14159265 * 100 * 100 * 0.002);
}

TEST_F(FrontEnd, FillsOverTheVertexLimitAreSplitIntoCallsThatCoverTheSameArea) {
  // A wave of 70000 corners, concave, drawn without fringe: its fill alone is over the limit.
  const int n = 70000;
  std::vector<NVGvertex> ring;
  for (int i = 0; i < n; ++i)
    ring.push_back({10 + 380.0f * i / n, 150 - 100 * std::fabs(std::sin(i * 0.001f)), 0, 0});
  ring.push_back({390, 290, 0, 0});
  ring.push_back({10, 290, 0, 0});
  nvgBeginPath(vg);
  nvgMoveTo(vg, ring[0].x, ring[0].y);
  for (size_t i = 1; i < ring.size(); ++i) nvgLineTo(vg, ring[i].x, ring[i].y);
  nvgClosePath(vg);
  nvgShapeAntiAlias(vg, 0);
  nvgFill(vg);
  ASSERT_GT(rec.calls.size(), 1u);
  double area = 0;
  for (const RecCall& c : rec.calls) {
    size_t verts = 0;
    for (const RecPath& p : c.paths) {
      verts += p.fill.size() + p.stroke.size();
      area += fanArea(p.fill);
      EXPECT_EQ(p.convex, 0);
    }
    EXPECT_LE(verts + 6, 65535u);
  }
  EXPECT_NEAR(area, std::fabs(fanArea(ring)), std::fabs(fanArea(ring)) * 1e-4);
  nvgShapeAntiAlias(vg, 1);

  // Many small paths in one fill are grouped whole.
  rec.calls.clear();
  nvgBeginPath(vg);
  for (int i = 0; i < 6000; ++i) nvgRect(vg, (float)(i % 100) * 4, (float)(i / 100) * 4, 3, 3);
  nvgFill(vg);
  ASSERT_EQ(rec.calls.size(), 2u);
  size_t paths = 0;
  for (const RecCall& c : rec.calls) {
    size_t verts = 0;
    for (const RecPath& p : c.paths) verts += p.fill.size() + p.stroke.size();
    EXPECT_LE(verts + 6, 65535u);
    paths += c.paths.size();
  }
  EXPECT_EQ(paths, 6000u);
}

TEST_F(FrontEnd, StrokeCapsJoinsAndWidths) {
  struct Case {
    const char* name;
    int cap, join;
    float width;
    float minx, maxx;  // extent along the line, fringe included
    float tol;
  };
  const Case cases[] = {
      {"butt", NVG_BUTT, NVG_MITER, 10, 9.5f, 110.5f, 0.01f},
      {"square", NVG_SQUARE, NVG_MITER, 10, 4.5f, 115.5f, 0.01f},
      {"round", NVG_ROUND, NVG_ROUND, 10, 4.5f, 115.5f, 0.3f},  // the cap is a polygon inside the circle
  };
  for (const Case& k : cases) {
    rec.calls.clear();
    nvgBeginPath(vg);
    nvgMoveTo(vg, 10, 50);
    nvgLineTo(vg, 110, 50);
    nvgLineCap(vg, k.cap);
    nvgLineJoin(vg, k.join);
    nvgStrokeWidth(vg, k.width);
    nvgStroke(vg);
    ASSERT_EQ(rec.calls.size(), 1u) << k.name;
    const RecCall& c = rec.calls[0];
    EXPECT_EQ(c.kind, 's');
    EXPECT_FLOAT_EQ(c.strokeWidth, k.width);
    float minx = 1e9f, maxx = -1e9f, miny = 1e9f, maxy = -1e9f;
    for (const NVGvertex& v : c.paths[0].stroke) {
      minx = std::min(minx, v.x);
      maxx = std::max(maxx, v.x);
      miny = std::min(miny, v.y);
      maxy = std::max(maxy, v.y);
    }
    EXPECT_NEAR(minx, k.minx, k.tol) << k.name;
    EXPECT_NEAR(maxx, k.maxx, k.tol) << k.name;
    EXPECT_NEAR(miny, 50 - 5.5f, 0.01) << k.name;
    EXPECT_NEAR(maxy, 50 + 5.5f, 0.01) << k.name;
  }

  // Miter join on a right angle reaches the corner; bevel does not.
  for (int join : {NVG_MITER, NVG_BEVEL}) {
    rec.calls.clear();
    nvgBeginPath(vg);
    nvgMoveTo(vg, 10, 10);
    nvgLineTo(vg, 100, 10);
    nvgLineTo(vg, 100, 100);
    nvgLineJoin(vg, join);
    nvgLineCap(vg, NVG_BUTT);
    nvgStrokeWidth(vg, 10);
    nvgStroke(vg);
    float best = 1e9f;
    for (const NVGvertex& v : rec.calls[0].paths[0].stroke) best = std::min(best, std::hypot(v.x - 105.5f, v.y - 4.5f));
    if (join == NVG_MITER)
      EXPECT_LT(best, 0.01f);
    else
      EXPECT_GT(best, 2.0f);
  }

  // A hairline keeps a pixel's width and fades by its coverage.
  rec.calls.clear();
  nvgBeginPath(vg);
  nvgMoveTo(vg, 0, 0);
  nvgLineTo(vg, 50, 0);
  nvgStrokeWidth(vg, 0.5f);
  nvgStroke(vg);
  EXPECT_FLOAT_EQ(rec.calls[0].strokeWidth, 1.0f);
  EXPECT_FLOAT_EQ(rec.calls[0].paint.innerColor.a, 0.25f);

  // The width follows the transform's scale.
  rec.calls.clear();
  nvgScale(vg, 2, 2);
  nvgBeginPath(vg);
  nvgMoveTo(vg, 0, 0);
  nvgLineTo(vg, 50, 0);
  nvgStrokeWidth(vg, 3);
  nvgStroke(vg);
  EXPECT_FLOAT_EQ(rec.calls[0].strokeWidth, 6.0f);
}

TEST_F(FrontEnd, PaintsScissorAndStateFollowTheTransform) {
  nvgTranslate(vg, 100, 50);
  nvgSave(vg);
  nvgScale(vg, 2, 2);
  nvgGlobalAlpha(vg, 0.5f);
  nvgFillPaint(vg, nvgLinearGradient(vg, 0, 0, 0, 10, nvgRGBA(255, 0, 0, 255), nvgRGBA(0, 0, 255, 255)));
  nvgScissor(vg, 0, 0, 20, 10);
  nvgGlobalCompositeOperation(vg, NVG_DESTINATION_OUT);
  nvgBeginPath(vg);
  nvgRect(vg, 0, 0, 10, 10);
  nvgFill(vg);
  ASSERT_EQ(rec.calls.size(), 1u);
  const RecCall& c = rec.calls[0];
  // The gradient's end (0,10) is at (100,70) in drawing space: in paint space it lies
  // half the gradient's length beyond the box's extent.
  float inv[6], px, py;
  nvgTransformInverse(inv, c.paint.xform);
  nvgTransformPoint(&px, &py, inv, 100, 50 + 20);
  EXPECT_NEAR(px, 0, 0.01);
  EXPECT_NEAR(py, c.paint.extent[1] + 5, 0.1);
  EXPECT_FLOAT_EQ(c.paint.feather, 10.0f);
  EXPECT_FLOAT_EQ(c.paint.innerColor.a, 0.5f);
  EXPECT_FLOAT_EQ(c.paint.outerColor.a, 0.5f);
  EXPECT_FLOAT_EQ(c.scissor.xform[4], 100 + 20);
  EXPECT_FLOAT_EQ(c.scissor.xform[5], 50 + 10);
  EXPECT_FLOAT_EQ(c.scissor.extent[0], 10);
  EXPECT_FLOAT_EQ(c.scissor.extent[1], 5);
  EXPECT_EQ(c.op.srcRGB, NVG_ZERO);
  EXPECT_EQ(c.op.dstRGB, NVG_ONE_MINUS_SRC_ALPHA);
  EXPECT_FLOAT_EQ(c.bounds[2], 120);

  // Intersecting scissors in another space gives the overlap.
  nvgResetTransform(vg);
  nvgIntersectScissor(vg, 110, 40, 100, 100);
  nvgBeginPath(vg);
  nvgRect(vg, 0, 0, 1, 1);
  nvgFill(vg);
  const RecCall& d = rec.calls.back();
  EXPECT_FLOAT_EQ(d.scissor.xform[4], 110 + 15);
  EXPECT_FLOAT_EQ(d.scissor.extent[0], 15);
  EXPECT_FLOAT_EQ(d.scissor.extent[1], 10);

  // Restore brings back the translation alone, full alpha, no scissor and source-over.
  nvgRestore(vg);
  nvgBeginPath(vg);
  nvgRect(vg, 0, 0, 10, 10);
  nvgFill(vg);
  const RecCall& e = rec.calls.back();
  EXPECT_FLOAT_EQ(e.bounds[0], 100);
  EXPECT_FLOAT_EQ(e.bounds[2], 110);
  EXPECT_FLOAT_EQ(e.paint.innerColor.a, 1.0f);
  EXPECT_LT(e.scissor.extent[0], 0);
  EXPECT_EQ(e.op.srcRGB, NVG_ONE);
}

TEST(FrontEndTables, CompositeOperationsGiveTheirBlendFactors) {
  Recorder rec;
  NVGparams p = rec.params();
  NVGcontext* vg = nvgCreateInternal(&p);
  nvgBeginFrame(vg, 10, 10, 1);
  const struct {
    int op, src, dst;
  } cases[] = {
      {NVG_SOURCE_OVER, NVG_ONE, NVG_ONE_MINUS_SRC_ALPHA},
      {NVG_SOURCE_IN, NVG_DST_ALPHA, NVG_ZERO},
      {NVG_SOURCE_OUT, NVG_ONE_MINUS_DST_ALPHA, NVG_ZERO},
      {NVG_ATOP, NVG_DST_ALPHA, NVG_ONE_MINUS_SRC_ALPHA},
      {NVG_DESTINATION_OVER, NVG_ONE_MINUS_DST_ALPHA, NVG_ONE},
      {NVG_DESTINATION_IN, NVG_ZERO, NVG_SRC_ALPHA},
      {NVG_DESTINATION_ATOP, NVG_ONE_MINUS_DST_ALPHA, NVG_SRC_ALPHA},
      {NVG_LIGHTER, NVG_ONE, NVG_ONE},
      {NVG_COPY, NVG_ONE, NVG_ZERO},
      {NVG_XOR, NVG_ONE_MINUS_DST_ALPHA, NVG_ONE_MINUS_SRC_ALPHA},
  };
  for (const auto& k : cases) {
    rec.calls.clear();
    nvgGlobalCompositeOperation(vg, k.op);
    nvgBeginPath(vg);
    nvgRect(vg, 0, 0, 1, 1);
    nvgFill(vg);
    EXPECT_EQ(rec.calls[0].op.srcRGB, k.src) << k.op;
    EXPECT_EQ(rec.calls[0].op.dstRGB, k.dst) << k.op;
    EXPECT_EQ(rec.calls[0].op.srcAlpha, k.src) << k.op;
    EXPECT_EQ(rec.calls[0].op.dstAlpha, k.dst) << k.op;
  }
  nvgGlobalCompositeBlendFuncSeparate(vg, NVG_ONE, NVG_ZERO, NVG_SRC_ALPHA, NVG_DST_ALPHA);
  rec.calls.clear();
  nvgBeginPath(vg);
  nvgRect(vg, 0, 0, 1, 1);
  nvgFill(vg);
  EXPECT_EQ(rec.calls[0].op.srcAlpha, NVG_SRC_ALPHA);
  EXPECT_EQ(rec.calls[0].op.dstAlpha, NVG_DST_ALPHA);
  nvgDeleteInternal(vg);
}

const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
const char* kCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

TEST_F(FrontEnd, FontsLoadByIndexFirstNameWinsAndSizeIsAscenderToDescender) {
  int sans = nvgCreateFont(vg, "sans", kDejaVu);
  ASSERT_GE(sans, 0);
  EXPECT_EQ(nvgCreateFont(vg, "missing", "/nonexistent.ttf"), -1);
  int cjk0 = nvgCreateFontAtIndex(vg, "cjk", kCjk, 0);
  int cjk1 = nvgCreateFontAtIndex(vg, "cjk", kCjk, 1);
  EXPECT_GE(cjk0, 0);
  EXPECT_GE(cjk1, 0);
  EXPECT_EQ(nvgCreateFontAtIndex(vg, "none", kCjk, 99), -1);
  EXPECT_EQ(nvgFindFont(vg, "cjk"), cjk0);
  EXPECT_EQ(nvgFindFont(vg, "nothing"), -1);

  for (float size : {12.0f, 20.0f, 33.0f}) {
    nvgFontFaceId(vg, sans);
    nvgFontSize(vg, size);
    float asc = 0, desc = 0, lineh = 0;
    nvgTextMetrics(vg, &asc, &desc, &lineh);
    EXPECT_NEAR(asc - desc, size, 0.01) << size;
    EXPECT_GT(asc, 0);
    EXPECT_LT(desc, 0);
    EXPECT_GE(lineh, size - 0.01);
  }
  // A face takes at most 20 fallbacks.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(nvgAddFallbackFontId(vg, cjk1, sans), 1) << i;
  EXPECT_EQ(nvgAddFallbackFontId(vg, cjk1, sans), 0);
  // CFF-flavoured collections lay out their glyphs too.
  nvgFontFaceId(vg, cjk1);
  EXPECT_GT(nvgTextBounds(vg, 0, 0, "\xe6\xbc\xa2\xe5\xad\x97", nullptr, nullptr), 20.0f);
}

TEST_F(FrontEnd, TextFallsBackPerGlyphAndBoundsMatchTheQuads) {
  int sans = nvgCreateFont(vg, "sans", kDejaVu);
  int emoji = nvgCreateFont(vg, "emoji", kEmoji);
  ASSERT_GE(sans, 0);
  ASSERT_GE(emoji, 0);
  nvgFontFace(vg, "sans");
  nvgFontSize(vg, 24);
  const char* text = "Ab\xf0\x9f\x9a\x80";  // "Ab" and a rocket, which DejaVu lacks
  float withoutFallback = nvgTextBounds(vg, 0, 0, text, nullptr, nullptr);
  EXPECT_EQ(nvgAddFallbackFontId(vg, sans, emoji), 1);
  EXPECT_EQ(nvgAddFallbackFontId(vg, sans, -1), 0);
  float b[4];
  float adv = nvgTextBounds(vg, 20, 100, text, nullptr, b);
  EXPECT_GT(adv, withoutFallback);  // the emoji's advance is wider than the missing-glyph box

  NVGglyphPosition pos[8];
  ASSERT_EQ(nvgTextGlyphPositions(vg, 20, 100, text, nullptr, pos, 8), 3);
  EXPECT_FLOAT_EQ(pos[0].x, 20);
  EXPECT_EQ(pos[2].str, text + 2);

  rec.calls.clear();
  float endx = nvgText(vg, 20, 100, text, nullptr);
  EXPECT_FLOAT_EQ(endx, 20 + adv);
  auto tris = callsOf('t');
  ASSERT_EQ(tris.size(), 1u);
  ASSERT_EQ(tris[0].verts.size(), 18u);  // three glyphs, two triangles each
  float minx = 1e9f, maxx = -1e9f;
  for (const NVGvertex& v : tris[0].verts) {
    minx = std::min(minx, v.x);
    maxx = std::max(maxx, v.x);
  }
  EXPECT_NEAR(minx, b[0], 0.01);
  EXPECT_NEAR(maxx, b[2], 0.01);
  EXPECT_NEAR(b[3] - b[1], 24, 0.5);
  // The glyph atlas got coverage under the emoji's quad (the third glyph).
  const RecTexture& atlas = rec.textures.at(tris[0].paint.image);
  EXPECT_EQ(atlas.type, NVG_TEXTURE_ALPHA);
  const NVGvertex* q = &tris[0].verts[12];
  int covered = 0;
  for (int y = (int)(q[0].v * atlas.h); y < (int)(q[1].v * atlas.h); ++y)
    for (int x = (int)(q[0].u * atlas.w); x < (int)(q[1].u * atlas.w); ++x) covered += atlas.data[(size_t)y * atlas.w + x] > 128;
  EXPECT_GT(covered, 100);

  // Alignment moves the run by its width.
  nvgTextAlign(vg, NVG_ALIGN_RIGHT | NVG_ALIGN_TOP);
  float rb[4];
  nvgTextBounds(vg, 200, 100, text, nullptr, rb);
  EXPECT_NEAR(rb[0] + adv, 200 + (b[0] - 20), 0.01);
  EXPECT_NEAR(rb[1], 100, 0.01);
}

TEST_F(FrontEnd, TextBreaksIntoRowsAtSpacesAndInsideLongWords) {
  ASSERT_GE(nvgCreateFont(vg, "sans", kDejaVu), 0);
  nvgFontFace(vg, "sans");
  nvgFontSize(vg, 16);
  float word = nvgTextBounds(vg, 0, 0, "hello", nullptr, nullptr);
  const char* text = "hello hello hello\nx";
  NVGtextRow rows[8];
  int n = nvgTextBreakLines(vg, text, nullptr, word * 2.2f, rows, 8);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(std::string(rows[0].start, rows[0].end), "hello hello");
  EXPECT_EQ(std::string(rows[1].start, rows[1].end), "hello");
  EXPECT_EQ(std::string(rows[2].start, rows[2].end), "x");
  EXPECT_LE(rows[0].width, word * 2.2f);

  const char* longWord = "abcdefghijklmnopqrstuvwxyz";
  n = nvgTextBreakLines(vg, longWord, nullptr, word, rows, 8);
  ASSERT_GT(n, 2);
  std::string joined;
  for (int i = 0; i < n; ++i) {
    joined += std::string(rows[i].start, rows[i].end);
    EXPECT_LE(rows[i].width, word + 0.01f);
  }
  EXPECT_EQ(joined, longWord);
}

TEST_F(FrontEnd, FullAtlasMovesTextToALargerImage) {
  ASSERT_GE(nvgCreateFont(vg, "cjk", kCjk), 0);
  nvgFontFace(vg, "cjk");
  nvgFontSize(vg, 60);
  std::string many;
  for (unsigned cp = 0x4E00; cp < 0x4E00 + 200; ++cp) {
    many += (char)(0xE0 | (cp >> 12));
    many += (char)(0x80 | ((cp >> 6) & 0x3F));
    many += (char)(0x80 | (cp & 0x3F));
  }
  rec.calls.clear();
  nvgText(vg, 0, 100, many.c_str(), nullptr);
  auto tris = callsOf('t');
  ASSERT_GE(tris.size(), 2u);
  size_t verts = 0;
  for (const RecCall& c : tris) verts += c.verts.size();
  EXPECT_EQ(verts, 200u * 6);
  EXPECT_NE(tris.front().paint.image, tris.back().paint.image);
  int w = 0, h = 0;
  nvgImageSize(vg, tris.back().paint.image, &w, &h);
  EXPECT_GT(w * h, 512 * 512);
  // The frame's end keeps only the newest atlas.
  nvgEndFrame(vg);
  EXPECT_EQ(rec.textures.count(tris.front().paint.image), 0u);
  EXPECT_EQ(rec.textures.count(tris.back().paint.image), 1u);
}

TEST_F(FrontEnd, MeasuringPastAFullAtlasKeepsEveryAdvance) {
  ASSERT_GE(nvgCreateFont(vg, "cjk", kCjk), 0);
  nvgFontFace(vg, "cjk");
  std::string many;
  for (unsigned cp = 0x4E00; cp < 0x4E00 + 200; ++cp) {
    many += (char)(0xE0 | (cp >> 12));
    many += (char)(0x80 | ((cp >> 6) & 0x3F));
    many += (char)(0x80 | (cp & 0x3F));
  }
  // Every ideograph has the same advance: 200 of them (more than the atlas
  // holds at 60 px) measure 20 times the first ten.
  nvgFontSize(vg, 60);
  const float ten = nvgTextBounds(vg, 0, 0, many.c_str(), many.c_str() + 30, nullptr);
  const float all = nvgTextBounds(vg, 0, 0, many.c_str(), nullptr, nullptr);
  EXPECT_GT(ten, 0.0f);
  EXPECT_FLOAT_EQ(all, ten * 20);
}

// A rounded outline, a curve and a small square: fills and strokes.
void keptShape(NVGcontext* vg, float x, float y) {
  nvgBeginPath(vg);
  nvgRoundedRect(vg, x + 0.5f, y - 4, 9, 8, 1);
  nvgStrokeColor(vg, nvgRGB(255, 255, 255));
  nvgStrokeWidth(vg, 1);
  nvgStroke(vg);
  nvgBeginPath(vg);
  nvgRect(vg, x + 1.5f, y - 3.5f, 1.4f, 1.4f);
  nvgCircle(vg, x + 7, y - 2, 1.1f);
  nvgFillColor(vg, nvgRGB(255, 255, 255));
  nvgFill(vg);
}

TEST_F(FrontEnd, AKeptDrawingMovedIsTheDrawingMadeThereInsideTheCurrentScissor) {
  nvgTranslate(vg, 3, 2);
  nvgKeepBegin(vg, 7, 10.3f, 20.7f);
  keptShape(vg, 10.3f, 20.7f);
  nvgKeepEnd(vg);
  const std::vector<RecCall> first = rec.calls;
  rec.calls.clear();
  keptShape(vg, 10.3f, 20.7f);
  const std::vector<RecCall> drawnFirst = rec.calls;
  rec.calls.clear();
  nvgScissor(vg, 0, 0, 50, 40);
  ASSERT_TRUE(nvgDrawKept(vg, 7, 151.6f, 48.2f));
  const std::vector<RecCall> moved = rec.calls;
  rec.calls.clear();
  keptShape(vg, 151.6f, 48.2f);
  const std::vector<RecCall> there = rec.calls;
  // Caught calls go out as caught; moved ones as the shape drawn there.
  for (const auto& [a, b] : {std::pair{&first, &drawnFirst}, std::pair{&moved, &there}}) {
    ASSERT_EQ(a->size(), b->size());
    for (size_t i = 0; i < a->size(); ++i) {
      const RecCall &x = (*a)[i], &y = (*b)[i];
      EXPECT_EQ(x.kind, y.kind);
      EXPECT_EQ(std::memcmp(&x.scissor, &y.scissor, sizeof x.scissor), 0);
      EXPECT_EQ(x.strokeWidth, y.strokeWidth);
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(x.bounds[k], y.bounds[k], 1e-3);
      ASSERT_EQ(x.paths.size(), y.paths.size());
      for (size_t p = 0; p < x.paths.size(); ++p) {
        EXPECT_EQ(x.paths[p].convex, y.paths[p].convex);
        for (const auto& [u, v] : {std::pair{&x.paths[p].fill, &y.paths[p].fill},
                                   std::pair{&x.paths[p].stroke, &y.paths[p].stroke}}) {
          ASSERT_EQ(u->size(), v->size());
          for (size_t k = 0; k < u->size(); ++k) {
            EXPECT_NEAR((*u)[k].x, (*v)[k].x, 1e-3);
            EXPECT_NEAR((*u)[k].y, (*v)[k].y, 1e-3);
            EXPECT_EQ((*u)[k].u, (*v)[k].u);
          }
        }
      }
    }
  }
  EXPECT_EQ(moved[0].scissor.extent[0], 25.0f);
  // Kept for the transform's scale, alpha and joins it was made with only.
  EXPECT_TRUE(nvgDrawKept(vg, 7, 0, 0));
  nvgScale(vg, 2, 2);
  EXPECT_FALSE(nvgDrawKept(vg, 7, 0, 0));
  nvgResetTransform(vg);
  nvgLineJoin(vg, NVG_ROUND);
  EXPECT_FALSE(nvgDrawKept(vg, 7, 0, 0));
  nvgLineJoin(vg, NVG_MITER);
  nvgGlobalAlpha(vg, 0.5f);
  EXPECT_FALSE(nvgDrawKept(vg, 7, 0, 0));
  EXPECT_FALSE(nvgDrawKept(vg, 8, 0, 0));
}

TEST_F(FrontEnd, ADrawingWithTextIsDrawnButNotKept) {
  ASSERT_GE(nvgCreateFont(vg, "sans", kDejaVu), 0);
  nvgFontFace(vg, "sans");
  nvgFontSize(vg, 12);
  nvgKeepBegin(vg, 9, 0, 0);
  keptShape(vg, 0, 10);
  nvgText(vg, 0, 10, "fx", nullptr);
  nvgKeepEnd(vg);
  EXPECT_EQ(callsOf('t').size(), 1u);
  EXPECT_EQ(callsOf('f').size() + callsOf('s').size(), 2u);
  EXPECT_FALSE(nvgDrawKept(vg, 9, 5, 5));
}

TEST_F(FrontEnd, MeasuredRunsFollowTheFallbacks) {
  const int sans = nvgCreateFont(vg, "sans", kDejaVu);
  const int cjk = nvgCreateFont(vg, "cjk", kCjk);
  ASSERT_GE(sans, 0);
  ASSERT_GE(cjk, 0);
  nvgFontFace(vg, "sans");
  nvgFontSize(vg, 20);
  const char* text = "a\xE4\xB8\xAD\xE4\xB8\xAD";  // a and two ideographs DejaVu lacks
  const float alone = nvgTextBounds(vg, 0, 0, text, nullptr, nullptr);
  EXPECT_EQ(nvgTextBounds(vg, 0, 0, text, nullptr, nullptr), alone);
  nvgAddFallbackFontId(vg, sans, cjk);
  const float withFallback = nvgTextBounds(vg, 0, 0, text, nullptr, nullptr);
  EXPECT_GT(withFallback, alone);
  nvgResetFallbackFontsId(vg, sans);
  EXPECT_EQ(nvgTextBounds(vg, 0, 0, text, nullptr, nullptr), alone);
  nvgFontSize(vg, 40);
  EXPECT_GT(nvgTextBounds(vg, 0, 0, text, nullptr, nullptr), alone * 1.5f);
}

}  // namespace
