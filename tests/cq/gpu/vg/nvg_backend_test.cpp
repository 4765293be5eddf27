// The vector-drawing back end on the GPU device, on Mesa's software
// rasterizer: pictures drawn into offscreen targets and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "compat/bgfx/bgfx.h"
#include "compat/nanovg/kept.h"
#include "compat/nanovg/nanovg.h"
#include "cq/gpu/nvg_backend.h"

namespace {

struct Gpu : ::testing::Environment {
  void SetUp() override {
    bgfx::renderFrame();
    bgfx::Init init;
    init.type = bgfx::RendererType::Direct3D11;
    init.resolution.width = 0;
    init.resolution.height = 0;
    init.limits.transientVbSize = 16 << 20;
    init.limits.transientIbSize = 8 << 20;
    ASSERT_TRUE(bgfx::init(init));
  }
  void TearDown() override { bgfx::shutdown(); }
};
const auto* const kGpu = ::testing::AddGlobalTestEnvironment(new Gpu);

constexpr bgfx::ViewId kView = 1;

struct Target {
  int w, h;
  bgfx::TextureHandle color;
  bgfx::FrameBufferHandle fb;
  Target(int w_, int h_) : w(w_), h(h_) {
    color = bgfx::createTexture2D(uint16_t(w), uint16_t(h), false, 1, bgfx::TextureFormat::RGBA8,
                                  BGFX_TEXTURE_RT | BGFX_TEXTURE_BLIT_DST);
    bgfx::TextureHandle hs[2] = {color, bgfx::createTexture2D(uint16_t(w), uint16_t(h), false, 1,
                                                              bgfx::TextureFormat::D24S8, BGFX_TEXTURE_RT_WRITE_ONLY)};
    fb = bgfx::createFrameBuffer(2, hs, true);
  }
  ~Target() { bgfx::destroy(fb); }
  void bind(bgfx::ViewId view = kView) const {
    bgfx::setViewFrameBuffer(view, fb);
    bgfx::setViewRect(view, 0, 0, uint16_t(w), uint16_t(h));
    bgfx::setViewMode(view, bgfx::ViewMode::Sequential);
    bgfx::setViewClear(view, BGFX_CLEAR_COLOR | BGFX_CLEAR_STENCIL, 0x00000000, 1.0f, 0);
    bgfx::touch(view);
  }
  std::vector<uint8_t> read() const {
    std::vector<uint8_t> out(size_t(w) * h * 4);
    uint32_t ready = bgfx::readTexture(color, out.data());
    while (bgfx::frame() < ready) {
    }
    return out;
  }
  const uint8_t* at(const std::vector<uint8_t>& px, int x, int y) const { return &px[(size_t(y) * w + x) * 4]; }
};

struct Hooks {
  static inline std::map<uint16_t, std::pair<int, bool>> created;  // handle -> type, mips
  static inline std::vector<uint16_t> deleted;
  static void onCreated(uint16_t h, int, int, int type, bool mips) { created[h] = {type, mips}; }
  static void onDeleted(uint16_t h) { deleted.push_back(h); }
};

class Backend : public ::testing::Test {
 protected:
  void SetUp() override {
    cq::vg::setTextureHooks(&Hooks::onCreated, &Hooks::onDeleted);
    vg = cq::vg::createContext(kView);
    ASSERT_NE(vg, nullptr);
  }
  void TearDown() override { cq::vg::deleteContext(vg); }
  // Draws one frame into the target and reads it back.
  template <class F>
  std::vector<uint8_t> draw(const Target& t, F body) {
    t.bind();
    nvgBeginFrame(vg, float(t.w), float(t.h), 1.0f);
    body();
    nvgEndFrame(vg);
    return t.read();
  }
  NVGcontext* vg = nullptr;
};

std::vector<std::pair<float, float>> starPoints(float cx, float cy, float r, int step) {
  std::vector<std::pair<float, float>> pts;
  const float pi = 3.14159265f;
  for (int i = 0; i < 5; ++i) {
    float a = -pi / 2 + i * step * 2 * pi / 5;
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return pts;
}

// One more closed path of the current one.
void addPolygon(NVGcontext* vg, const std::vector<std::pair<float, float>>& pts) {
  nvgMoveTo(vg, pts[0].first, pts[0].second);
  for (size_t i = 1; i < pts.size(); ++i) nvgLineTo(vg, pts[i].first, pts[i].second);
  nvgClosePath(vg);
}

void polygon(NVGcontext* vg, const std::vector<std::pair<float, float>>& pts) {
  nvgBeginPath(vg);
  addPolygon(vg, pts);
}

TEST_F(Backend, StarGoesThroughTheStencilAndPentagonIsDrawnDirectly) {
  Target t(128, 128);
  struct Case {
    const char* name;
    int step;
    bool evenOdd;
    uint64_t draws;      // submits: stencil, fringe and cover, or fan and fringe together
    bool centreFilled;   // the star's middle winds twice
  };
  const Case cases[] = {
      {"star, non-zero", 2, false, 3, true},
      {"star, even-odd", 2, true, 3, false},
      {"pentagon", 1, false, 1, true},
  };
  for (const Case& k : cases) {
    cq::vg::setEvenOddFill(vg, k.evenOdd);
    uint64_t before = cq::vg::stats(vg).draws;
    auto px = draw(t, [&] {
      polygon(vg, starPoints(64, 64, 60, k.step));
      nvgFillColor(vg, nvgRGBA(255, 255, 255, 255));
      nvgFill(vg);
    });
    EXPECT_EQ(cq::vg::stats(vg).draws - before, k.draws) << k.name;
    EXPECT_EQ(t.at(px, 64, 64)[0] == 255, k.centreFilled) << k.name;
    EXPECT_EQ(t.at(px, 64, 12)[0], 255) << k.name;  // inside the top point
    EXPECT_EQ(t.at(px, 2, 2)[3], 0) << k.name;      // outside
  }
  cq::vg::setEvenOddFill(vg, false);
}

// A concave "L" at (x, y), its corners off the pixel grid.
std::vector<std::pair<float, float>> ellPoints(float x, float y) {
  return {{x + 0.3f, y + 0.3f},  {x + 4.6f, y + 0.3f},   {x + 4.6f, y + 9.4f},
          {x + 11.2f, y + 9.4f}, {x + 11.2f, y + 13.7f}, {x + 0.3f, y + 13.7f}};
}

TEST_F(Backend, AFillOfManyPathsGoesOutInOneDrawAStepAndDrawsAsItsPathsApart) {
  Target t(128, 128);
  struct Case {
    const char* name;
    bool antiAlias;
    bool evenOdd;
    uint64_t draws;  // stencil, fringe (with anti-aliasing) and cover
  };
  const Case cases[] = {
      {"smoothed", true, false, 3},
      {"not smoothed", false, false, 2},
      {"even-odd", true, true, 3},
  };
  for (const Case& k : cases) {
    cq::vg::setEvenOddFill(vg, k.evenOdd);
    const auto body = [&](bool together) {
      nvgShapeAntiAlias(vg, k.antiAlias ? 1 : 0);
      nvgFillColor(vg, nvgRGBA(255, 200, 40, 255));
      if (together) nvgBeginPath(vg);
      for (int i = 0; i < 36; ++i) {
        if (!together) nvgBeginPath(vg);
        addPolygon(vg, ellPoints(4 + 20.0f * float(i % 6), 4 + 20.0f * float(i / 6)));
        if (!together) nvgFill(vg);
      }
      if (together) nvgFill(vg);
    };
    const auto apart = draw(t, [&] { body(false); });
    const uint64_t before = cq::vg::stats(vg).draws;
    const auto together = draw(t, [&] { body(true); });
    EXPECT_EQ(cq::vg::stats(vg).draws - before, k.draws) << k.name;
    EXPECT_EQ(together, apart) << k.name;
    EXPECT_EQ(t.at(together, 6, 10)[1], 200) << k.name;  // inside the first L
    EXPECT_EQ(t.at(together, 12, 6)[3], 0) << k.name;    // in its notch
  }
  nvgShapeAntiAlias(vg, 1);
  cq::vg::setEvenOddFill(vg, false);
}

TEST_F(Backend, OverlappingPathsOfOneFillCountTheirWindingTogether) {
  Target t(64, 64);
  struct Case {
    const char* name;
    int secondWinding;
    bool evenOdd;
    bool overlapFilled;
  };
  const Case cases[] = {
      {"same direction, non-zero", NVG_SOLID, false, true},
      {"a hole, non-zero", NVG_HOLE, false, false},
      {"same direction, even-odd", NVG_SOLID, true, false},
  };
  for (const Case& k : cases) {
    cq::vg::setEvenOddFill(vg, k.evenOdd);
    const auto px = draw(t, [&] {
      nvgBeginPath(vg);
      nvgRect(vg, 4, 4, 40, 40);
      nvgRect(vg, 20, 20, 40, 40);
      nvgPathWinding(vg, k.secondWinding);
      nvgFillColor(vg, nvgRGBA(255, 255, 255, 255));
      nvgFill(vg);
    });
    EXPECT_EQ(t.at(px, 30, 30)[0] == 255, k.overlapFilled) << k.name;
    EXPECT_EQ(t.at(px, 10, 10)[0], 255) << k.name;  // the first alone
    EXPECT_EQ(t.at(px, 50, 50)[0], 255) << k.name;  // the second alone
  }
  cq::vg::setEvenOddFill(vg, false);
}

TEST_F(Backend, LargeFillsAreSplitOrDroppedAndLongFramesFlushEarly) {
  Target t(256, 256);
  // A wave of 70000 corners: the front end splits it into calls the back end takes.
  auto px = draw(t, [&] {
    nvgBeginPath(vg);
    const int n = 70000;
    for (int i = 0; i < n; ++i) {
      float x = 8 + 240.0f * i / n, y = 100 - 60 * std::fabs(std::sin(i * 0.0002f));
      if (i == 0)
        nvgMoveTo(vg, x, y);
      else
        nvgLineTo(vg, x, y);
    }
    nvgLineTo(vg, 248, 240);
    nvgLineTo(vg, 8, 240);
    nvgClosePath(vg);
    nvgFillColor(vg, nvgRGBA(0, 255, 0, 255));
    nvgFill(vg);
  });
  EXPECT_EQ(cq::vg::stats(vg).dropped, 0u);
  EXPECT_EQ(t.at(px, 128, 200)[1], 255);  // inside, below the wave
  EXPECT_EQ(t.at(px, 128, 150)[1], 255);
  EXPECT_EQ(t.at(px, 128, 20)[1], 0);    // above it
  EXPECT_EQ(t.at(px, 4, 200)[1], 0);     // beside it

  // Given to the back end directly, a fill of 65530 vertices can never fit.
  std::vector<NVGvertex> verts(65530, NVGvertex{1, 1, 0.5f, 1});
  NVGpath path{};
  path.fill = verts.data();
  path.nfill = 65530;
  NVGpaint paint{};
  nvgTransformIdentity(paint.xform);
  NVGscissor sc{};
  sc.extent[0] = sc.extent[1] = -1;
  float bounds[4] = {0, 0, 1, 1};
  NVGparams* p = nvgInternalParams(vg);
  uint64_t dropped = cq::vg::stats(vg).dropped;
  p->renderFill(p->userPtr, &paint, NVGcompositeOperationState{NVG_ONE, NVG_ONE_MINUS_SRC_ALPHA, NVG_ONE, NVG_ONE_MINUS_SRC_ALPHA},
                &sc, 1, bounds, &path, 1);
  EXPECT_EQ(cq::vg::stats(vg).dropped, dropped + 1);

  // 70000 vertices of strokes in one frame: a flush comes before the draw that would pass 65535.
  t.bind();
  nvgBeginFrame(vg, 256, 256, 1);
  uint64_t draws = cq::vg::stats(vg).draws;
  uint64_t uploaded = cq::vg::stats(vg).vertices;
  path = NVGpath{};
  std::vector<NVGvertex> strip(35000, NVGvertex{10, 10, 0.5f, 1});
  path.stroke = strip.data();
  path.nstroke = 35000;
  p->renderStroke(p->userPtr, &paint, NVGcompositeOperationState{}, &sc, 1, 1, &path, 1);
  p->renderStroke(p->userPtr, &paint, NVGcompositeOperationState{}, &sc, 1, 1, &path, 1);
  EXPECT_EQ(cq::vg::stats(vg).draws, draws + 1);  // the first went out on its own
  nvgEndFrame(vg);
  EXPECT_EQ(cq::vg::stats(vg).draws, draws + 2);
  EXPECT_EQ(cq::vg::stats(vg).vertices, uploaded + 70000);
  t.read();
}

TEST(BackendMips, FiveByThreeChainHalvesDownToOnePixel) {
  // Columns of red 0, 4, 8, 12, 16, rows add 100 to green.
  std::vector<unsigned char> px(5 * 3 * 4);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      unsigned char* p = &px[(y * 5 + x) * 4];
      p[0] = (unsigned char)(x * 4);
      p[1] = (unsigned char)(y * 100);
      p[2] = 7;
      p[3] = 255;
    }
  std::vector<unsigned char> chain = cq::vg::buildMipChain(px.data(), 5, 3);
  ASSERT_EQ(chain.size(), size_t(5 * 3 + 2 * 1 + 1 * 1) * 4);
  const unsigned char* l1 = &chain[5 * 3 * 4];
  EXPECT_EQ(l1[0], (0 + 4 + 0 + 4 + 2) / 4);      // columns 0,1 of rows 0,1
  EXPECT_EQ(l1[1], (0 + 0 + 100 + 100 + 2) / 4);
  EXPECT_EQ(l1[4], (8 + 12 + 8 + 12 + 2) / 4);    // columns 2,3
  const unsigned char* l2 = &chain[(5 * 3 + 2) * 4];
  EXPECT_EQ(l2[0], (l1[0] + l1[4] + l1[0] + l1[4] + 2) / 4);  // the second row clamps to the first
  EXPECT_EQ(l2[2], 7);
}

TEST_F(Backend, TexturesAreMadeWithinLimitsAndReportedToTheHooks) {
  std::vector<unsigned char> px(5 * 3 * 4, 200);
  int mipped = nvgCreateImageRGBA(vg, 5, 3, NVG_IMAGE_GENERATE_MIPMAPS, px.data());
  ASSERT_NE(mipped, 0);
  uint16_t h = cq::vg::textureOfImage(vg, mipped);
  ASSERT_TRUE(Hooks::created.count(h));
  EXPECT_EQ(Hooks::created[h].first, NVG_TEXTURE_RGBA);
  EXPECT_TRUE(Hooks::created[h].second);
  // The context's glyph atlas is an alpha (R8) texture.
  bool alphaSeen = false;
  for (auto& [handle, info] : Hooks::created) alphaSeen |= info.first == NVG_TEXTURE_ALPHA;
  EXPECT_TRUE(alphaSeen);

  // The chain's second level on the GPU, before and after the image changes.
  auto level1 = [&] {
    std::vector<unsigned char> out(2 * 1 * 4);
    uint32_t ready = bgfx::readTexture(bgfx::TextureHandle{h}, out.data(), 1);
    while (bgfx::frame() < ready) {
    }
    return out;
  };
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) px[(y * 5 + x) * 4] = (unsigned char)(x * 50);
  nvgUpdateImage(vg, mipped, px.data());
  std::vector<unsigned char> chain = cq::vg::buildMipChain(px.data(), 5, 3);
  EXPECT_EQ(level1(), std::vector<unsigned char>(chain.begin() + 60, chain.begin() + 68));
  EXPECT_EQ(level1()[4], (100 + 150 + 100 + 150 + 2) / 4);

  EXPECT_EQ(nvgCreateImageRGBA(vg, 16385, 1, 0, nullptr), 0);
  EXPECT_EQ(nvgCreateImageRGBA(vg, 0, 4, 0, nullptr), 0);
  int wide = nvgCreateImageRGBA(vg, 16384, 1, 0, nullptr);
  EXPECT_NE(wide, 0);

  // Ids are never reused, even when a slot is.
  Hooks::deleted.clear();
  nvgDeleteImage(vg, wide);
  EXPECT_EQ(Hooks::deleted.size(), 1u);
  int again = nvgCreateImageRGBA(vg, 2, 2, 0, nullptr);
  EXPECT_GT(again, wide);
  EXPECT_EQ(cq::vg::textureOfImage(vg, wide), UINT16_MAX);
  EXPECT_EQ(cq::vg::textureOfImage(vg, 0), UINT16_MAX);

  // An image over a texture made elsewhere leaves the texture alone when deleted.
  bgfx::TextureHandle outside = bgfx::createTexture2D(4, 4, false, 1, bgfx::TextureFormat::RGBA8, 0);
  int over = cq::vg::imageOverTexture(vg, outside.idx, 4, 4, 0);
  EXPECT_EQ(cq::vg::textureOfImage(vg, over), outside.idx);
  EXPECT_EQ(cq::vg::imageOverTextureEx(vg, UINT16_MAX, 4, 4, 0, true), 0);
  Hooks::deleted.clear();
  nvgDeleteImage(vg, over);
  EXPECT_TRUE(Hooks::deleted.empty());
  EXPECT_EQ(nvgInternalParams(vg)->renderDeleteTexture(nvgInternalParams(vg)->userPtr, over), 0);
  bgfx::destroy(outside);
}

uint16_t upsideDownView(void*, bool* upsideDown) {
  *upsideDown = true;
  return kView;
}
uint64_t maxEquation(void*) { return BGFX_STATE_BLEND_EQUATION_MAX; }

TEST_F(Backend, ViewHookTurnsFrameBufferPassesUpsideDownAndStateHookAddsBits) {
  Target t(64, 64);
  auto rect = [&] {
    nvgBeginPath(vg);
    nvgRect(vg, 0, 0, 64, 16);
    nvgFillColor(vg, nvgRGBA(255, 0, 0, 255));
    nvgFill(vg);
  };
  auto px = draw(t, rect);
  EXPECT_EQ(t.at(px, 32, 4)[0], 255);
  EXPECT_EQ(t.at(px, 32, 60)[0], 0);
  cq::vg::setViewHook(vg, &upsideDownView, nullptr);
  px = draw(t, rect);
  EXPECT_EQ(t.at(px, 32, 4)[0], 0);
  EXPECT_EQ(t.at(px, 32, 60)[0], 255);

  // With the maximum equation a darker colour over a lighter one leaves the lighter.
  cq::vg::setStateHook(vg, &maxEquation, nullptr);
  px = draw(t, [&] {
    nvgBeginPath(vg);
    nvgRect(vg, 0, 0, 64, 64);
    nvgFillColor(vg, nvgRGBA(200, 200, 200, 255));
    nvgFill(vg);
    nvgBeginPath(vg);
    nvgRect(vg, 0, 0, 64, 64);
    nvgFillColor(vg, nvgRGBA(50, 50, 50, 255));
    nvgFill(vg);
  });
  EXPECT_EQ(t.at(px, 32, 32)[0], 200);
}

TEST_F(Backend, PaintsBlendFactorsAndScissorShowInPixels) {
  Target t(100, 20);
  auto px = draw(t, [&] {
    nvgBeginPath(vg);
    nvgRect(vg, 0, 0, 100, 20);
    nvgFillPaint(vg, nvgLinearGradient(vg, 0, 0, 100, 0, nvgRGBA(0, 0, 0, 255), nvgRGBA(255, 255, 255, 255)));
    nvgFill(vg);
  });
  EXPECT_LT(t.at(px, 5, 10)[0], 20);
  EXPECT_NEAR(t.at(px, 50, 10)[0], 128, 4);
  EXPECT_GT(t.at(px, 95, 10)[0], 235);

  // A blend factor of 0 anywhere falls back to source-over; the scissor clips.
  px = draw(t, [&] {
    nvgScissor(vg, 10, 0, 30, 20);
    nvgGlobalCompositeBlendFuncSeparate(vg, NVG_ONE, 0, NVG_ONE, NVG_ONE);
    nvgBeginPath(vg);
    nvgRect(vg, 0, 0, 100, 20);
    nvgFillColor(vg, nvgRGBA(0, 0, 255, 128));
    nvgFill(vg);
  });
  EXPECT_EQ(t.at(px, 5, 10)[3], 0);
  EXPECT_NEAR(t.at(px, 25, 10)[2], 128, 1);
  EXPECT_NEAR(t.at(px, 25, 10)[3], 128, 1);
  EXPECT_EQ(t.at(px, 60, 10)[3], 0);

  // An image pattern of a 2 x 1 picture, nearest.
  const unsigned char two[8] = {255, 0, 0, 255, 0, 255, 0, 255};
  int img = nvgCreateImageRGBA(vg, 2, 1, NVG_IMAGE_NEAREST, two);
  px = draw(t, [&] {
    nvgBeginPath(vg);
    nvgRect(vg, 0, 0, 100, 20);
    nvgFillPaint(vg, nvgImagePattern(vg, 0, 0, 100, 20, 0, img, 1));
    nvgFill(vg);
  });
  EXPECT_EQ(t.at(px, 20, 10)[0], 255);
  EXPECT_EQ(t.at(px, 80, 10)[1], 255);
  nvgDeleteImage(vg, img);
}

TEST_F(Backend, PlainColourShapesShareOneDrawAndWholePixelRectanglesHaveNoFringe) {
  Target t(160, 40);
  uint64_t before = cq::vg::stats(vg).draws;
  auto px = draw(t, [&] {
    for (int i = 0; i < 8; ++i) {  // eight colours, each rectangle outlined: still one draw
      nvgBeginPath(vg);
      nvgRect(vg, float(4 + i * 19), 4, 15, 12);
      nvgFillColor(vg, nvgRGBA(uint8_t(30 * i), uint8_t(255 - 30 * i), 100, 255));
      nvgFill(vg);
      nvgStrokeColor(vg, nvgRGBA(255, 255, 255, 128));
      nvgStrokeWidth(vg, 1);
      nvgStroke(vg);
    }
    nvgBeginPath(vg);  // on whole pixels
    nvgRect(vg, 10, 24, 30, 10);
    nvgFillColor(vg, nvgRGBA(200, 100, 50, 255));
    nvgFill(vg);
    nvgBeginPath(vg);  // half a pixel off: its edges are partly covered
    nvgRect(vg, 60.5f, 24, 30, 10);
    nvgFill(vg);
  });
  EXPECT_EQ(cq::vg::stats(vg).draws - before, 1u);
  for (int i = 0; i < 8; ++i) {
    const uint8_t* c = t.at(px, 4 + i * 19 + 7, 10);
    EXPECT_EQ(c[0], 30 * i) << i;
    EXPECT_EQ(c[1], 255 - 30 * i) << i;
  }
  for (int y = 22; y < 36; ++y)
    for (int x = 8; x < 42; ++x) {
      bool inside = x >= 10 && x < 40 && y >= 24 && y < 34;
      const uint8_t* c = t.at(px, x, y);
      EXPECT_EQ(c[0], inside ? 200 : 0) << x << "," << y;
      EXPECT_EQ(c[3], inside ? 255 : 0) << x << "," << y;
    }
  EXPECT_GT(t.at(px, 60, 28)[3], 0);
  EXPECT_LT(t.at(px, 60, 28)[3], 255);
  EXPECT_EQ(t.at(px, 61, 28)[3], 255);
}

TEST_F(Backend, OpaqueInsidesReplaceWhatIsBelowWhileEdgesAndTranslucentFillsBlend) {
  Target t(300, 200);
  auto px = draw(t, [&] {
    nvgBeginPath(vg);  // a translucent ground
    nvgRect(vg, 0, 0, 300, 200);
    nvgFillColor(vg, nvgRGBA(0, 0, 255, 128));
    nvgFill(vg);
    nvgBeginPath(vg);  // large and rounded: inside and fringe drawn apart
    nvgRoundedRect(vg, 10.3f, 10, 180, 150, 12);
    nvgFillColor(vg, nvgRGBA(200, 50, 0, 255));
    nvgFill(vg);
    nvgBeginPath(vg);  // small whole-pixel rectangles: one draw without blending
    nvgRect(vg, 220, 20, 30, 20);
    nvgFill(vg);
    nvgBeginPath(vg);
    nvgRect(vg, 220, 60, 30, 20);
    nvgFillColor(vg, nvgRGBA(200, 50, 0, 128));  // translucent: blends
    nvgFill(vg);
  });
  for (auto [x, y] : {std::pair{100, 80}, std::pair{235, 30}}) {
    const uint8_t* c = t.at(px, x, y);
    EXPECT_EQ(c[0], 200) << x;
    EXPECT_EQ(c[1], 50) << x;
    EXPECT_EQ(c[2], 0) << x;
    EXPECT_EQ(c[3], 255) << x;
  }
  const uint8_t* edge = t.at(px, 10, 80);  // the rounded rectangle's left edge is 0.3 px in
  EXPECT_GT(edge[0], 60);
  EXPECT_LT(edge[0], 200);
  EXPECT_GT(edge[2], 20);
  const uint8_t* over = t.at(px, 235, 70);
  EXPECT_NEAR(over[0], 100, 2);
  EXPECT_NEAR(over[2], 64, 2);
}

TEST_F(Backend, TrianglesOnWholeTexelsShowTheTexelsAndShiftedOnesBlend) {
  // A 4 x 1 picture: black, white, black, white.
  unsigned char pic[16];
  for (int i = 0; i < 4; ++i) {
    unsigned char v = i % 2 ? 255 : 0;
    pic[i * 4] = pic[i * 4 + 1] = pic[i * 4 + 2] = v;
    pic[i * 4 + 3] = 255;
  }
  int img = nvgCreateImageRGBA(vg, 4, 1, NVG_IMAGE_PREMULTIPLIED, pic);
  ASSERT_NE(img, 0);
  Target t(16, 4);
  NVGparams* p = nvgInternalParams(vg);
  auto quad = [&](float x) {
    NVGpaint paint{};
    nvgTransformIdentity(paint.xform);
    paint.image = img;
    paint.innerColor = paint.outerColor = nvgRGBA(255, 255, 255, 255);
    NVGscissor sc{};
    sc.extent[0] = sc.extent[1] = -1;
    const NVGvertex v[6] = {{x, 0, 0, 0}, {x + 4, 1, 1, 1}, {x + 4, 0, 1, 0},
                            {x, 0, 0, 0}, {x, 1, 0, 1},     {x + 4, 1, 1, 1}};
    p->renderTriangles(p->userPtr, &paint, NVGcompositeOperationState{}, &sc, v, 6, 1);
  };
  auto px = draw(t, [&] {
    quad(2);
    quad(8.5f);
  });
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t.at(px, 2 + i, 0)[0], i % 2 ? 255 : 0) << i;
  int between = t.at(px, 10, 0)[0];  // its centre lies between a black and a white texel
  EXPECT_GT(between, 60);
  EXPECT_LT(between, 195);
  nvgDeleteImage(vg, img);
}

TEST_F(Backend, TextShowsGlyphsOfTheFaceAndTheFallbackWithinItsBounds) {
  int sans = nvgCreateFont(vg, "sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  int emoji = nvgCreateFont(vg, "emoji", "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf");
  ASSERT_GE(sans, 0);
  ASSERT_GE(emoji, 0);
  ASSERT_EQ(nvgAddFallbackFontId(vg, sans, emoji), 1);
  Target t(256, 64);
  const char* text = "Hi\xf0\x9f\x9a\x80";
  float bounds[4] = {0, 0, 0, 0};
  float split = 0;  // where the emoji starts
  auto px = draw(t, [&] {
    nvgFontFaceId(vg, sans);
    nvgFontSize(vg, 32);
    nvgFillColor(vg, nvgRGBA(255, 255, 255, 255));
    nvgTextBounds(vg, 10, 44, text, nullptr, bounds);
    NVGglyphPosition pos[4];
    ASSERT_EQ(nvgTextGlyphPositions(vg, 10, 44, text, nullptr, pos, 4), 3);
    split = pos[2].x;
    nvgText(vg, 10, 44, text, nullptr);
  });
  int minx = t.w, maxx = -1, miny = t.h, maxy = -1, latin = 0, emojiPx = 0;
  for (int y = 0; y < t.h; ++y)
    for (int x = 0; x < t.w; ++x)
      if (t.at(px, x, y)[3] > 24) {
        minx = std::min(minx, x);
        maxx = std::max(maxx, x);
        miny = std::min(miny, y);
        maxy = std::max(maxy, y);
        (x < split ? latin : emojiPx)++;
      }
  EXPECT_GT(latin, 50);
  EXPECT_GT(emojiPx, 200);
  EXPECT_GE(minx, bounds[0] - 1);
  EXPECT_LE(maxx, bounds[2] + 1);
  EXPECT_LE(minx, bounds[0] + 3);
  EXPECT_GE(maxx, bounds[2] - 3);
  EXPECT_GE(miny, bounds[1] - 1);
  EXPECT_LE(maxy, bounds[3] + 1);
}

// Small squares in a translucent colour, two of them overlapping; a fill of
// two overlapping paths (their union); an outline.
void badge(NVGcontext* vg, float x, float y) {
  for (int i = 0; i < 4; ++i) {
    nvgBeginPath(vg);
    nvgRect(vg, x + 1.5f + 3.2f * float(i), y + 1.3f, 1.4f + (i >= 2 ? 3 : 0), 1.4f);
    nvgFillColor(vg, nvgRGBA(255, 255, 255, 160));
    nvgFill(vg);
  }
  nvgBeginPath(vg);
  nvgCircle(vg, x + 5, y + 8, 3);
  nvgRect(vg, x + 6, y + 6, 6, 5);
  nvgFill(vg);
  nvgBeginPath(vg);
  nvgRoundedRect(vg, x + 0.5f, y + 0.5f, 16, 13, 1.5f);
  nvgStrokeColor(vg, nvgRGBA(90, 200, 255, 255));
  nvgStrokeWidth(vg, 1);
  nvgStroke(vg);
}

TEST_F(Backend, AKeptDrawingMovedDrawsThePixelsOfTheDrawingMadeThere) {
  Target t(64, 32);
  const auto direct = draw(t, [&] { badge(vg, 30.4f, 9.7f); });
  const auto kept = draw(t, [&] {
    nvgScissor(vg, 0, 0, 20, 20);  // where it was caught: outside the scissor, nothing shows
    nvgKeepBegin(vg, 1, 2.1f, 3.3f);
    badge(vg, 2.1f, 3.3f);
    nvgKeepEnd(vg);
    nvgResetScissor(vg);
    ASSERT_TRUE(nvgDrawKept(vg, 1, 30.4f, 9.7f));
  });
  int worst = 0;
  for (int y = 0; y < t.h; ++y)
    for (int x = 20; x < t.w; ++x)
      for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(t.at(direct, x, y)[c]) - int(t.at(kept, x, y)[c])));
  EXPECT_LE(worst, 1);
  // The overlapping squares blend twice, as two fills do; the union once.
  EXPECT_GT(t.at(kept, 42, 11)[3], t.at(kept, 40, 11)[3]);
  EXPECT_EQ(t.at(kept, 37, 17)[3], t.at(kept, 35, 17)[3]);
}

}  // namespace
