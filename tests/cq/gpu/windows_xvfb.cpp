// Two native windows presenting through window surfaces of the one device,
// drawing the same texture (run under a virtual X server).
#include "cq/gpu/gpu.h"
#include "tests/cq/gpu/gpu_env.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros (None, Bool, ...) that its headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace {

Window openWindow(Display* dpy, int x, int w, int h) {
  Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), x, 0, unsigned(w), unsigned(h), 0, 0, 0);
  XSelectInput(dpy, win, StructureNotifyMask);
  XMapWindow(dpy, win);
  for (XEvent e;;) {
    XNextEvent(dpy, &e);
    if (e.type == MapNotify && e.xmap.window == win) break;
  }
  return win;
}

// 0xRRGGBB of a presented pixel, as the X server shows it.
unsigned long shown(Display* dpy, Window win, int x, int y) {
  XImage* img = XGetImage(dpy, win, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return 0xdeadbeef;
  unsigned long p = XGetPixel(img, 0, 0) & 0xffffff;
  XDestroyImage(img);
  return p;
}

void drawFrame(cq::gpu::Target* t, int w, int h, int32_t texture) {
  ASSERT_TRUE(cq::gpu::useTarget(t));
  cq::gpu::beginFrame(w, h, 0, 0, 0);
  ASSERT_TRUE(cq::gpu::blit(texture, 2, 2, 0, 0, 2, 2, 0, 0, 0, w, h, false, false));
  cq::gpu::endFrame();
}

TEST(GpuWindows, TwoWindowsShareOneTextureAndPresentUpright) {
  gputest::ownLogFolder("gpu-windows-test");
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  cq::gpu::setNativeDisplay(dpy);
  ASSERT_TRUE(cq::gpu::ensureRunning()) << cq::gpu::lastError();
  // Side by side: the server keeps no pixels of a covered part of a window.
  Window w1 = openWindow(dpy, 0, 64, 48), w2 = openWindow(dpy, 300, 80, 40);
  cq::gpu::Target* t1 = cq::gpu::windowSwapChain(reinterpret_cast<void*>(w1), 64, 48);
  cq::gpu::Target* t2 = cq::gpu::windowSwapChain(reinterpret_cast<void*>(w2), 80, 40);
  ASSERT_NE(t1, nullptr);
  ASSERT_NE(t2, nullptr);
  // Red, green / blue, white.
  const uint8_t px[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  int32_t texture = cq::gpu::createTexture(2, 2, cq::gpu::RGBA8, px, 0, false);
  ASSERT_NE(texture, 0);

  drawFrame(t1, 64, 48, texture);
  drawFrame(t2, 80, 40, texture);
  cq::gpu::present();
  XSync(dpy, False);
  struct Probe {
    Window win;
    int x, y;
    unsigned long rgb;
  } probes[] = {{w1, 2, 2, 0xff0000},   {w1, 61, 2, 0x00ff00}, {w1, 2, 45, 0x0000ff},
                {w1, 61, 45, 0xffffff}, {w2, 2, 2, 0xff0000},  {w2, 77, 37, 0xffffff}};
  for (const Probe& p : probes) EXPECT_EQ(shown(dpy, p.win, p.x, p.y), p.rgb) << p.x << "," << p.y;

  // The last drawn window read back through a screenshot of its swap chain.
  std::vector<uint8_t> buf(100 * 100 * 4, 7);
  ASSERT_TRUE(cq::gpu::readWindowPixels(60, 30, buf.data()));
  EXPECT_EQ(cq::gpu::pixelsLabel(), "window's swap chain 80x40");
  EXPECT_EQ(cq::gpu::pixelsError(), "");
  EXPECT_EQ(buf[0], 255);
  EXPECT_EQ(buf[1], 0);
  EXPECT_EQ(buf[3], 255);
  std::vector<uint8_t> wide(2000 * 10 * 4, 7);
  ASSERT_TRUE(cq::gpu::readWindowPixels(2000, 10, wide.data()));
  EXPECT_EQ(cq::gpu::pixelsError(), "the window's swap chain only 80x40 px");
  EXPECT_EQ(wide[79 * 4 + 3], 255);
  EXPECT_EQ(wide[80 * 4], 7);  // past the captured width: left as it was

  // A resized swap chain keeps its handle and presents at the new size.
  uint16_t handle = t1->frameBuffer;
  XResizeWindow(dpy, w1, 96, 64);
  XSync(dpy, False);
  cq::gpu::resizeTarget(t1, 96, 64, 1);
  EXPECT_EQ(t1->frameBuffer, handle);
  drawFrame(t1, 96, 64, texture);
  cq::gpu::present();
  XSync(dpy, False);
  EXPECT_EQ(shown(dpy, w1, 93, 61), 0xffffffu);
  EXPECT_EQ(shown(dpy, w1, 2, 61), 0x0000ffu);

  // Same size, new scale: a panel's swap chain takes it, a window's ignores it.
  Window w3 = openWindow(dpy, 600, 32, 32);
  cq::gpu::Target* panel = cq::gpu::panelSwapChain(reinterpret_cast<void*>(w3), 32, 32, 2);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->panel.scale, 2.0f);
  cq::gpu::resizeTarget(panel, 32, 32, 1.5f);
  EXPECT_EQ(panel->scale, 1.5f);
  EXPECT_EQ(panel->panel.scale, 1.5f);
  cq::gpu::resizeTarget(t2, 80, 40, 3);
  EXPECT_EQ(t2->scale, 1.0f);
  drawFrame(panel, 32, 32, texture);
  cq::gpu::present();
  XSync(dpy, False);
  EXPECT_EQ(shown(dpy, w3, 30, 30), 0xffffffu);
  cq::gpu::releaseTarget(panel);
  XDestroyWindow(dpy, w3);

  cq::gpu::releaseTexture(texture);
  cq::gpu::releaseTarget(t1);
  cq::gpu::releaseTarget(t2);
  XDestroyWindow(dpy, w1);
  XDestroyWindow(dpy, w2);
  XSync(dpy, False);
}

}  // namespace
