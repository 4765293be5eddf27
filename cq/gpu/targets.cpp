// Render targets, window frames and the bgfx view ids handed out per frame.
#include "cq/gpu/covered_frame.h"
#include "cq/gpu/state.h"

#include "dravkit/log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cq::gpu {

namespace {

constexpr uint16_t kLastView = 250;
constexpr uint32_t kPanelTag = uint32_t('C') | uint32_t('Q') << 8 | uint32_t('W') << 16 | uint32_t('C') << 24;

bgfx::FrameBufferHandle makeSwapChain(Target& t) {
  // The panel record has no part to play with GL: the size is in device pixels already.
  return bgfx::createFrameBuffer(t.nativeHandle, uint16_t(std::min(t.width, 65535)),
                                 uint16_t(std::min(t.height, 65535)), bgfx::TextureFormat::BGRA8,
                                 bgfx::TextureFormat::D24S8);
}

Target* makeWindowTarget(void* handle, int32_t w, int32_t h, bool isPanel, float scale) {
  if (!handle || !ensureRunning()) return nullptr;
  Target* t = new Target();
  t->nativeHandle = handle;
  t->isPanel = isPanel;
  t->width = std::max(w, 1);
  t->height = std::max(h, 1);
  if (isPanel) {
    t->scale = scale > 0 ? scale : 1;
    t->panel = {kPanelTag, t->scale};
  }
  bgfx::FrameBufferHandle fb = makeSwapChain(*t);
  if (!bgfx::isValid(fb)) {
    dravkit::logError(isPanel ? "gpu: no swap chain for the window's panel (%dx%d)" : "gpu: no swap chain for the window (%dx%d)",
                      t->width, t->height);
    delete t;
    return nullptr;
  }
  t->frameBuffer = fb.idx;
  if (isPanel)
    dravkit::logMessage("gpu", "a panel's swap chain %dx%d (scale %.2f) on %s", t->width, t->height, double(t->scale),
                        state().deviceLine.c_str());
  else
    dravkit::logMessage("gpu", "a window's swap chain %dx%d on %s", t->width, t->height, state().deviceLine.c_str());
  return t;
}

// The new size of an offscreen target's frame buffer; the old size stays
// recorded when the remake fails.
void remakeOffscreen(Target& t, int32_t w, int32_t h) {
  if (t.offscreen.create(w, h, BGRA8, false, true)) {
    t.width = w;
    t.height = h;
  }
  t.frameBuffer = t.offscreen.frameBuffer;
}

void resizeSwapChain(Target& t, int32_t w, int32_t h, float scale) {
  t.width = w;
  t.height = h;
  t.scale = scale;
  if (t.isPanel) t.panel.scale = scale;
  bgfx::resizeFrameBuffer({t.frameBuffer}, uint16_t(std::min(w, 65535)), uint16_t(std::min(h, 65535)));
}

// Sizes, or for a panel the scale, that differ from the target's.
void fitTarget(Target& t, int32_t w, int32_t h, float scale) {
  w = std::max(w, 1);
  h = std::max(h, 1);
  if (t.isOffscreen) {
    if (w != t.width || h != t.height) remakeOffscreen(t, w, h);
    return;
  }
  if (!(scale > 0)) scale = 1;
  bool sameSize = w == t.width && h == t.height;
  if (sameSize && (!t.isPanel || scale == t.scale)) return;
  resizeSwapChain(t, w, h, scale);
}

uint16_t countView() {
  State& s = state();
  if (s.viewCounter >= kLastView) {
    bgfx::frame();
    advanceReleases();
    ++s.midFrameSubmits;
    s.viewCounter = 0;
  }
  return ++s.viewCounter;
}

}  // namespace

Target* panelSwapChain(void* panel, int32_t width, int32_t height, float scale) {
  return makeWindowTarget(panel, width, height, true, scale);
}

Target* windowSwapChain(void* window, int32_t width, int32_t height) {
  return makeWindowTarget(window, width, height, false, 1);
}

Target* offscreenFrameBuffer(int32_t width, int32_t height) {
  if (!ensureRunning()) return nullptr;
  Target* t = new Target();
  t->isOffscreen = true;
  t->width = std::max(width, 1);
  t->height = std::max(height, 1);
  if (!t->offscreen.create(t->width, t->height, BGRA8, false, true)) {
    dravkit::logError("gpu: no offscreen frame buffer %dx%d on %s", t->width, t->height, state().deviceLine.c_str());
    delete t;
    return nullptr;
  }
  t->frameBuffer = t->offscreen.frameBuffer;
  dravkit::logMessage("gpu", "an offscreen frame buffer %dx%d (BGRA8 with a stencil, read back with readTexture) on %s",
                      t->width, t->height, state().deviceLine.c_str());
  return t;
}

void resizeTarget(Target* target, int32_t width, int32_t height, float scale) {
  if (target) fitTarget(*target, width, height, target->isOffscreen ? 1 : scale);
}

void releaseTarget(Target* target) {
  if (!target) return;
  State& s = state();
  if (s.currentTarget == target) s.currentTarget = nullptr;
  if (s.lastTarget == target) s.lastTarget = nullptr;
  if (target->isOffscreen) {
    target->offscreen.release();
  } else if (target->frameBuffer == kInvalidHandle) {
    delete target;
    return;
  } else {
    bgfx::destroy(bgfx::FrameBufferHandle{target->frameBuffer});
  }
  if (s.running) {
    // Lets the swap chain go at once.
    bgfx::frame();
    advanceReleases();
    s.viewCounter = 0;
  }
  delete target;
}

int32_t targetTexture(const Target* target) {
  if (!target || !target->isOffscreen || target->offscreen.color == kInvalidHandle) return 0;
  return int32_t(target->offscreen.color) + 1;
}

bool useTarget(Target* target) {
  if (!ensureRunning() || !target) return false;
  State& s = state();
  s.currentTarget = target;
  s.frameWidth = target->width;
  s.frameHeight = target->height;
  s.targetCleared = false;
  s.targetViewOpened = false;
  s.pass = {0, 0, 0, target->width, target->height};
  return true;
}

void beginFrame(int32_t width, int32_t height, float red, float green, float blue) {
  State& s = state();
  if (Target* t = s.currentTarget; t && (width != t->width || height != t->height))
    fitTarget(*t, width, height, t->scale);
  s.clearRed = red;
  s.clearGreen = green;
  s.clearBlue = blue;
  s.frameWidth = width;
  s.frameHeight = height;
  s.pass = {0, 0, 0, width, height};
}

void skipFrameClear() { state().targetCleared = true; }

bool copyOverFrame(int32_t texture) {
  State& s = state();
  Target* t = s.currentTarget;
  TextureInfo info;
  if (!t || !t->isOffscreen || t->offscreen.color == kInvalidHandle || s.targetViewOpened ||
      !textureInfo(texture, info) || (info.format != RGBA8 && info.format != BGRA8) || info.width != t->width ||
      info.height != t->height)
    return false;
  // A copy between frame buffers: a software rasterizer runs it as a plain
  // copy of rows, where a drawn quad would be shaded in blocks.
  s.targetCleared = true;
  const uint16_t view = nextView();
  bgfx::blit(view, {t->offscreen.color}, 0, 0, {uint16_t(texture - 1)}, 0, 0, uint16_t(std::min(info.width, 65535)),
             uint16_t(std::min(info.height, 65535)));
  return true;
}

void endFrame() {
  State& s = state();
  if (s.currentTarget && !s.targetViewOpened) nextView();
  s.lastTarget = s.currentTarget;
  s.currentTarget = nullptr;
  s.pass.frameBuffer = 0;
  s.pass.y = 0;
  s.pass.width = 0;
  s.pass.height = 0;
}

void present() {
  if (state().running) submitFrame();
}

uint32_t submitFrame() {
  uint32_t n = bgfx::frame();
  advanceReleases();
  state().viewCounter = 0;
  return n;
}

uint64_t midFrameSubmits() { return state().midFrameSubmits; }

uint16_t nextView() {
  State& s = state();
  uint16_t id = countView();
  uint16_t fb = s.currentTarget ? s.currentTarget->frameBuffer : kInvalidHandle;
  setupView(id, fb, 0, 0, std::max(s.frameWidth, 1), std::max(s.frameHeight, 1));
  if (!s.targetCleared) {
    bgfx::setViewClear(id, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH | BGFX_CLEAR_STENCIL,
                       packRgba(s.clearRed, s.clearGreen, s.clearBlue, 1), 1.0f, 0);
    s.targetCleared = true;
  }
  bgfx::touch(id);
  s.targetViewOpened = true;
  return id;
}

uint16_t viewOn(int32_t frameBuffer, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (frameBuffer == 0) return nextView();
  uint16_t id = countView();
  setupView(id, uint16_t(frameBuffer - 1), x, y, width, height);
  return id;
}

uint16_t openView(int32_t frameBuffer, int32_t width, int32_t height, bool clear) {
  uint16_t id = viewOn(frameBuffer, 0, 0, width, height);
  if (clear && frameBuffer != 0) {
    bgfx::setViewClear(id, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH | BGFX_CLEAR_STENCIL, 0, 1.0f, 0);
    bgfx::touch(id);
  }
  return id;
}

uint16_t openRawView(uint16_t frameBufferHandle, int32_t width, int32_t height, bool clear) {
  uint16_t id = countView();
  setupView(id, frameBufferHandle, 0, 0, width, height);
  bgfx::setViewClear(id, clear ? BGFX_CLEAR_COLOR | BGFX_CLEAR_STENCIL : BGFX_CLEAR_NONE, 0, 1.0f, 0);
  bgfx::touch(id);
  return id;
}

void setupView(uint16_t view, uint16_t frameBufferHandle, int32_t x, int32_t y, int32_t width, int32_t height) {
  auto clampU16 = [](int32_t v) { return uint16_t(std::clamp(v, 0, 65535)); };
  bgfx::setViewFrameBuffer(view, {frameBufferHandle});
  bgfx::setViewRect(view, clampU16(x), clampU16(y), width <= 0 ? 1 : clampU16(width), height <= 0 ? 1 : clampU16(height));
  bgfx::setViewMode(view, bgfx::ViewMode::Sequential);
  bgfx::setViewTransform(view, nullptr, nullptr);
  bgfx::setViewClear(view, BGFX_CLEAR_NONE, 0, 1.0f, 0);
}

void bindTarget(int32_t frameBuffer) {
  State& s = state();
  int32_t w = 0, h = 0;
  if (frameBuffer == 0) {
    w = s.frameWidth;
    h = s.frameHeight;
  } else if (!frameBufferSize(frameBuffer, w, h)) {
    w = h = 0;
  }
  s.pass = {frameBuffer, 0, 0, w, h};
}

void setPassRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  Pass& p = state().pass;
  p.x = x;
  p.y = y;
  p.width = width;
  p.height = height;
}

Pass currentPass() { return state().pass; }
void setCurrentPass(const Pass& pass) { state().pass = pass; }

uint16_t passView(bool& drawsIntoFrameBuffer) {
  Pass p = state().pass;
  drawsIntoFrameBuffer = p.frameBuffer != 0;
  if (p.frameBuffer == 0) return nextView();
  int32_t w = p.width, h = p.height;
  if (w <= 0 || h <= 0) frameBufferSize(p.frameBuffer, w, h);
  return viewOn(p.frameBuffer, p.x, p.y, w, h);
}

uint32_t packRgba(float red, float green, float blue, float alpha) {
  auto channel = [](float v) {
    float c = v > 0 ? std::min(v, 1.0f) : 0.0f;  // NaN gives 0 too
    return uint32_t(c * 255.0f + 0.5f);
  };
  return channel(red) << 24 | channel(green) << 16 | channel(blue) << 8 | channel(alpha);
}

uint8_t toByte(float value) {
  if (std::isnan(value)) return 0;
  return uint8_t(std::nearbyint(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

}  // namespace cq::gpu
