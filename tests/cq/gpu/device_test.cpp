// The device start, window frames, view ids and work from other threads,
// headless on Mesa's software rasterizer.
#include "cq/gpu/gpu.h"
#include "cq/gpu/state.h"
#include "dravkit/log.h"
#include "tests/cq/gpu/gpu_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace gputest {

namespace {

StartRecord record;
std::mutex linesMutex;
std::vector<std::string> lines;

struct GpuEnvironment : ::testing::Environment {
  void SetUp() override {
    ownLogFolder("gpu-tests");
    dravkit::setLogListener([](const char* tag, const std::string& text, bool error) {
      if (error || std::string(tag) == "gpu") {
        std::lock_guard<std::mutex> lock(linesMutex);
        lines.push_back(text);
      }
    });
    record.describeBefore = cq::gpu::describeDevice();
    record.pixelsErrorBefore = cq::gpu::pixelsError();
    // A worker posts before the UI thread has started the device: it must
    // neither start the device itself nor be run anywhere but on the UI thread.
    std::atomic<uint32_t> ranOn{0};
    std::string error;
    std::thread worker([&] {
      cq::gpu::postWork([&] { ranOn = cq::gpu::currentThreadId(); }, error, 0);
    });
    worker.join();
    record.earlyPostError = error;
    record.startedByWorker = cq::gpu::state().startTried;
    // Forced software rendering wins over a GPU preference.
    setenv("CQ_DEV_WARP", "1", 1);
    cq::gpu::setRendererPreference(2);
    record.started = cq::gpu::ensureRunning();
    cq::gpu::setRendererPreference(1);  // too late: ignored
    cq::gpu::runPendingWork();
    record.earlyWorkRanOnUiThread = ranOn == cq::gpu::currentThreadId();
  }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GpuEnvironment);

struct Frame {
  cq::gpu::Target* target;
  explicit Frame(int w, int h, float r = 0, float g = 0, float b = 0) {
    target = cq::gpu::offscreenFrameBuffer(w, h);
    cq::gpu::useTarget(target);
    cq::gpu::beginFrame(w, h, r, g, b);
  }
  ~Frame() { cq::gpu::releaseTarget(target); }
};

}  // namespace

const StartRecord& startRecord() { return record; }

std::vector<std::string> gpuLines() {
  std::lock_guard<std::mutex> lock(linesMutex);
  return lines;
}

std::vector<uint8_t> readRgba8(int32_t texture, int32_t x, int32_t y, int32_t w, int32_t h) {
  std::vector<uint8_t> px(size_t(w) * h * 4, 0);
  EXPECT_TRUE(cq::gpu::readTexturePixels(texture, x, y, w, h, cq::gpu::ReadRGBA8, px.data(), w * 4));
  return px;
}

TEST(GpuDevice, StartsOnceOnTheUiThreadAndNamesTheDevice) {
  const StartRecord& r = startRecord();
  EXPECT_EQ(r.describeBefore, "no GPU device: the GPU device has not been started yet");
  ASSERT_TRUE(r.started);
  EXPECT_TRUE(cq::gpu::isWarp());
  const std::string& line = cq::gpu::deviceLine();
  EXPECT_EQ(line, "OpenGL 3.3, GPU 0001:0000 (software rendering, the CPU's rasterizer)");
  EXPECT_EQ(cq::gpu::describeDevice(), line);
  EXPECT_EQ(cq::gpu::lastError(), "bgfx runs on " + line + ", no device error");
  EXPECT_EQ(cq::gpu::state().rendererPreference, 2);  // the later change was ignored
  EXPECT_GT(cq::gpu::initMilliseconds(), 0.0);
  EXPECT_NE(cq::gpu::d3d11Device(), nullptr);
  int32_t stencil = cq::gpu::stencilFormat();
  EXPECT_TRUE(stencil == bgfx::TextureFormat::D0S8 || stencil == bgfx::TextureFormat::D24S8);
  std::string startLine = "bgfx (API 166) on " + line +
                          ": headless (each window a swap chain of its own), single-threaded (its frames rendered on "
                          "the UI thread), init ";
  bool found = false;
  for (const std::string& l : gpuLines())
    if (l.rfind(startLine, 0) == 0) {
      found = true;
      EXPECT_NE(l.find(" ms; RGBA16F frame buffers, a stencil of "), std::string::npos) << l;
    }
  EXPECT_TRUE(found);
}

TEST(GpuDevice, SoftwareIsForcedOnlyByShortValuesBeginningWithOne) {
  const char* saved = std::getenv("CQ_DEV_WARP");
  std::string keep = saved ? saved : "";
  struct Case {
    const char* value;
    bool forced;
  } cases[] = {{"1", true}, {"10", true}, {"1234567", true}, {"12345678", false},
               {"", false}, {"0", false}, {"yes", false}, {nullptr, false}};
  for (const Case& c : cases) {
    if (c.value)
      setenv("CQ_DEV_WARP", c.value, 1);
    else
      unsetenv("CQ_DEV_WARP");
    EXPECT_EQ(cq::gpu::warpForced(), c.forced) << (c.value ? c.value : "(unset)");
  }
  setenv("CQ_DEV_WARP", keep.c_str(), 1);
}

TEST(GpuFrames, PackAndByteConversions) {
  EXPECT_EQ(cq::gpu::packRgba(1, 0.5f, 0, 1), 0xFF8000FFu);
  EXPECT_EQ(cq::gpu::packRgba(2, -1, 0, 1), 0xFF0000FFu);
  EXPECT_EQ(cq::gpu::packRgba(NAN, 0, 0, 0), 0x00000000u);
  struct Case {
    float v;
    uint8_t b;
  } cases[] = {{0.5f, 128}, {1.5f, 255}, {-0.25f, 0}, {NAN, 0}, {0.5f / 255.0f, 0}, {1.5f / 255.0f, 2}};
  for (const Case& c : cases) EXPECT_EQ(cq::gpu::toByte(c.v), c.b) << c.v;
}

TEST(GpuFrames, AnEmptyFrameStillClearsTheTarget) {
  Frame f(8, 6, 1, 0.5f, 0);
  cq::gpu::endFrame();
  cq::gpu::present();
  std::vector<uint8_t> px(8 * 6 * 4);
  ASSERT_TRUE(cq::gpu::readWindowPixels(8, 6, px.data()));
  EXPECT_EQ(cq::gpu::pixelsLabel(), "offscreen frame buffer 8x6");
  EXPECT_EQ(cq::gpu::pixelsError(), "");
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 128);
  EXPECT_EQ(px[2], 0);
  EXPECT_EQ(px[3], 255);
}

TEST(GpuFrames, TheWindowReadBackNeedsADrawnFrame) {
  const StartRecord& r = startRecord();
  EXPECT_EQ(r.pixelsErrorBefore, "no window's pixels asked yet");
  std::vector<uint8_t> px(4 * 4 * 4);
  EXPECT_FALSE(cq::gpu::readWindowPixels(0, 4, px.data()));
  EXPECT_EQ(cq::gpu::pixelsError(), "no picture of 0x4 px asked");
  {
    Frame f(4, 4);
    cq::gpu::endFrame();
    cq::gpu::present();
  }  // the last drawn target is released
  EXPECT_FALSE(cq::gpu::readWindowPixels(4, 4, px.data()));
  EXPECT_EQ(cq::gpu::pixelsError(), "no window frame has been drawn yet");
}

TEST(GpuFrames, AZeroSizedFrameKeepsTheTargetAtOnePixel) {
  Frame f(4, 4);
  cq::gpu::beginFrame(0, 0, 0, 0, 0);
  EXPECT_EQ(f.target->width, 1);
  EXPECT_EQ(f.target->height, 1);
  EXPECT_EQ(cq::gpu::state().frameWidth, 0);
  EXPECT_EQ(cq::gpu::currentPass().width, 0);
  cq::gpu::endFrame();
  cq::gpu::present();
}

TEST(GpuFrames, The251stViewSubmitsTheFrameFirst) {
  Frame f(4, 4, 0, 0, 1);
  uint64_t before = cq::gpu::midFrameSubmits();
  uint16_t last = 0;
  for (int i = 0; i < 250; ++i) last = cq::gpu::nextView();
  EXPECT_EQ(last, 250);
  EXPECT_EQ(cq::gpu::midFrameSubmits(), before);
  EXPECT_EQ(cq::gpu::nextView(), 1);
  EXPECT_EQ(cq::gpu::midFrameSubmits(), before + 1);
  cq::gpu::endFrame();
  cq::gpu::present();
  // The window was cleared once, before the cut.
  std::vector<uint8_t> px(16 * 4);
  ASSERT_TRUE(cq::gpu::readWindowPixels(4, 4, px.data()));
  EXPECT_EQ(px[2], 255);
}

TEST(GpuFrames, PassesBindFrameBuffersAndComeBack) {
  Frame f(10, 5);
  int32_t fb = 0, tex = 0;
  ASSERT_TRUE(cq::gpu::makeFrameBuffer(fb, tex, 7, 3, cq::gpu::RGBA8, false, false));
  cq::gpu::Pass saved = cq::gpu::currentPass();
  cq::gpu::bindTarget(fb);
  cq::gpu::Pass p = cq::gpu::currentPass();
  EXPECT_EQ(p.frameBuffer, fb);
  EXPECT_EQ(p.width, 7);
  EXPECT_EQ(p.height, 3);
  bool intoFrameBuffer = false;
  cq::gpu::passView(intoFrameBuffer);
  EXPECT_TRUE(intoFrameBuffer);
  cq::gpu::setCurrentPass(saved);
  cq::gpu::passView(intoFrameBuffer);
  EXPECT_FALSE(intoFrameBuffer);
  cq::gpu::endFrame();
  cq::gpu::present();
  cq::gpu::releaseFrameBuffer(fb, tex);
  EXPECT_EQ(fb, 0);
  EXPECT_EQ(tex, 0);
}

TEST(GpuWork, PostedWorkRunsOnTheUiThread) {
  const StartRecord& r = startRecord();
  // Posted before the start: the worker did not start the device, timed out,
  // and the UI thread ran the work at its next tick.
  EXPECT_FALSE(r.startedByWorker);
  EXPECT_EQ(r.earlyPostError, "the UI thread did not run the GPU work in time");
  EXPECT_TRUE(r.earlyWorkRanOnUiThread);

  std::string error;
  bool ran = false;
  EXPECT_TRUE(cq::gpu::postWork([&] { ran = true; }, error, 0));  // from the UI thread: at once
  EXPECT_TRUE(ran);

  // A worker with time to wait: the UI thread ticks until it is done.
  std::atomic<bool> done{false}, result{false};
  std::atomic<uint32_t> ranOn{0};
  std::thread waiter([&] {
    std::string e;
    result = cq::gpu::postWork([&] { ranOn = cq::gpu::currentThreadId(); }, e, 30000);
    done = true;
  });
  while (!done) {
    cq::gpu::runPendingWork();
    std::this_thread::yield();
  }
  waiter.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(ranOn, cq::gpu::currentThreadId());

  // Closing while a worker waits: it returns with the closing text and its work never runs.
  std::atomic<bool> closedRan{false};
  std::string closedError;
  std::atomic<bool> posting{false};
  std::thread closer([&] {
    posting = true;
    cq::gpu::postWork([&] { closedRan = true; }, closedError, 60000);
  });
  while (!posting) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  cq::gpu::stopPostedWork();
  closer.join();
  cq::gpu::runPendingWork();
  EXPECT_FALSE(closedRan);
  EXPECT_EQ(closedError, "the app is closing: no GPU work any more");
  std::string later;
  std::thread afterwards([&] { cq::gpu::postWork([] {}, later, 10); });
  afterwards.join();
  EXPECT_EQ(later, "the app is closing: no GPU work any more");
}

TEST(GpuWork, ReleasesWaitForTheirTurn) {
  auto object = std::make_shared<int>(7);
  std::weak_ptr<int> watch = object;
  cq::gpu::releaseLater(std::move(object));
  cq::gpu::submitFrame();
  EXPECT_FALSE(watch.expired());  // survives the next submit
  cq::gpu::submitFrame();
  EXPECT_TRUE(watch.expired());  // let go at the one after

  cq::gpu::releaseTextureLater(0);
  int32_t tex = cq::gpu::createTexture(2, 2, cq::gpu::RGBA8, nullptr, 0, false);
  ASSERT_NE(tex, 0);
  std::thread worker([tex] { cq::gpu::releaseTextureLater(tex); });
  worker.join();
  cq::gpu::TextureInfo info;
  EXPECT_TRUE(cq::gpu::textureInfo(tex, info));
  cq::gpu::runPendingWork();
  EXPECT_FALSE(cq::gpu::textureInfo(tex, info));
}

}  // namespace gputest
