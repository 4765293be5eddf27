// A typical interface frame drawn through the vector-drawing back end into a
// 1920 x 1080 target: 12 panel shapes, 2000 clips on 40 lanes, 600 buttons
// with outlines, 841 ruler ticks and lane lines, 400 labels.
// Each frame ends with a one-pixel read-back so that the GPU work is done
// within the timed frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

#include "compat/bgfx/bgfx.h"
#include "compat/nanovg/nanovg.h"
#include "cq/gpu/nvg_backend.h"

namespace {

constexpr int kW = 1920, kH = 1080;

struct Scene {
  bgfx::TextureHandle color{UINT16_MAX}, probe{UINT16_MAX};
  bgfx::FrameBufferHandle fb{UINT16_MAX};
  NVGcontext* vg = nullptr;
  std::vector<std::string> labels;

  bool start() {
    bgfx::renderFrame();
    bgfx::Init init;
    init.type = bgfx::RendererType::Direct3D11;
    init.resolution.width = 0;
    init.resolution.height = 0;
    init.limits.transientVbSize = 16 << 20;
    init.limits.transientIbSize = 8 << 20;
    if (!bgfx::init(init)) return false;
    color = bgfx::createTexture2D(kW, kH, false, 1, bgfx::TextureFormat::RGBA8, BGFX_TEXTURE_RT);
    bgfx::TextureHandle hs[2] = {color, bgfx::createTexture2D(kW, kH, false, 1, bgfx::TextureFormat::D24S8,
                                                              BGFX_TEXTURE_RT_WRITE_ONLY)};
    fb = bgfx::createFrameBuffer(2, hs, true);
    probe = bgfx::createTexture2D(1, 1, false, 1, bgfx::TextureFormat::RGBA8,
                                  BGFX_TEXTURE_BLIT_DST | BGFX_TEXTURE_READ_BACK);
    vg = cq::vg::createContext(1);
    if (!vg) return false;
    if (nvgCreateFont(vg, "sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf") < 0) return false;
    for (int i = 0; i < 400; ++i) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "Clip %03d  00:%02d:%02d:%02d", i, i % 60, (i * 7) % 60, i % 25);
      labels.emplace_back(buf);
    }
    return true;
  }

  void stop() {
    cq::vg::deleteContext(vg);
    bgfx::destroy(fb);
    bgfx::destroy(probe);
    bgfx::shutdown();
  }

  void drawFrame(int frame) {
    bgfx::setViewFrameBuffer(1, fb);
    bgfx::setViewRect(1, 0, 0, kW, kH);
    bgfx::setViewMode(1, bgfx::ViewMode::Sequential);
    // Cleared as the interface window's view is: depth too, which spares the
    // rasterizer keeping the depth bits of a stencil-only clear.
    bgfx::setViewClear(1, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH | BGFX_CLEAR_STENCIL, 0x202020ff, 1.0f, 0);
    bgfx::touch(1);
    nvgBeginFrame(vg, kW, kH, 1.0f);
    // Panels with headers.
    for (int p = 0; p < 6; ++p) {
      float x = (p % 3) * 640.0f, y = (p / 3) * 540.0f;
      nvgBeginPath(vg);
      nvgRoundedRect(vg, x + 4, y + 4, 632, 532, 6);
      nvgFillColor(vg, nvgRGBA(40, 40, 44, 255));
      nvgFill(vg);
      nvgBeginPath(vg);
      nvgRect(vg, x + 4, y + 4, 632, 24);
      nvgFillPaint(vg, nvgLinearGradient(vg, x, y, x, y + 28, nvgRGBA(70, 70, 80, 255), nvgRGBA(50, 50, 56, 255)));
      nvgFill(vg);
    }
    // Clips on 40 track lanes: rectangles, coloured by track.
    for (int lane = 0; lane < 40; ++lane) {
      nvgFillColor(vg, nvgRGBA(uint8_t(60 + lane * 4), 90, uint8_t(200 - lane * 3), 255));
      for (int i = 0; i < 50; ++i) {
        nvgBeginPath(vg);
        nvgRect(vg, float((i * 37 + lane * 11 + frame) % 1880), float(40 + lane * 25), 34, 20);
        nvgFill(vg);
      }
    }
    // Buttons and handles: rounded rectangles with outlines.
    for (int i = 0; i < 600; ++i) {
      float x = float((i * 53) % 1860), y = float(30 + (i % 40) * 26);
      nvgBeginPath(vg);
      nvgRoundedRect(vg, x, y, 48, 18, 4);
      nvgFillColor(vg, nvgRGBA(80, uint8_t(100 + (i / 100) * 20), 120, 230));
      nvgFill(vg);
      nvgStrokeColor(vg, nvgRGBA(0, 0, 0, 160));
      nvgStrokeWidth(vg, 1);
      nvgStroke(vg);
    }
    // Ruler ticks and lane separators.
    nvgStrokeColor(vg, nvgRGBA(255, 255, 255, 60));
    nvgStrokeWidth(vg, 1);
    for (int i = 0; i < 800; ++i) {
      nvgBeginPath(vg);
      float x = float(i * 2.4f);
      nvgMoveTo(vg, x, 10);
      nvgLineTo(vg, x, i % 10 == 0 ? 28.0f : 20.0f);
      nvgStroke(vg);
    }
    for (int lane = 0; lane <= 40; ++lane) {
      nvgBeginPath(vg);
      nvgMoveTo(vg, 0, float(38 + lane * 25));
      nvgLineTo(vg, float(kW), float(38 + lane * 25));
      nvgStroke(vg);
    }
    // Labels.
    nvgFontFace(vg, "sans");
    nvgFontSize(vg, 13);
    nvgFillColor(vg, nvgRGBA(230, 230, 230, 255));
    nvgTextAlign(vg, NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    for (int i = 0; i < 400; ++i) {
      float x = float((i * 97) % 1700), y = float(50 + (i % 40) * 25);
      nvgText(vg, x, y, labels[i].c_str(), nullptr);
    }
    nvgEndFrame(vg);
    bgfx::blit(2, probe, 0, 0, color, kW / 2, kH / 2, 1, 1);
    uint8_t px[4];
    uint32_t ready = bgfx::readTexture(probe, px);
    while (bgfx::frame() < ready) {
    }
  }
};

void BM_InterfaceFrame(benchmark::State& state) {
  Scene scene;
  if (!scene.start()) {
    state.SkipWithError("no GPU device");
    return;
  }
  int frame = 0;
  scene.drawFrame(frame++);  // glyphs into the atlas, programs built
  auto processCpu = [] {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
  };
  double cpu0 = processCpu();
  for (auto _ : state) scene.drawFrame(frame++);
  // CPU time of every thread (the rasterizer's included) per frame: less
  // sensitive than frames per second to other work on the machine.
  state.counters["all-threads-ms/frame"] = (processCpu() - cpu0) / double(state.iterations());
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  cq::vg::Stats s = cq::vg::stats(scene.vg);
  state.counters["draws/frame"] = double(s.draws) / double(frame);
  state.counters["vertices/frame"] = double(s.vertices) / double(frame);
  scene.stop();
}
BENCHMARK(BM_InterfaceFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
