// The gyro warper's GPU record given back: at once on the UI thread, late
// (after the wait ended) from a worker, and nothing for a warper that never
// drew.
#include "dravkit/gyrostab/warper.h"

#include "cq/gpu/gpu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using dravkit::gyrostab::GpuServices;
using dravkit::gyrostab::GpuTarget;
using dravkit::gyrostab::gpuServices;
using dravkit::gyrostab::detail::Warper;

struct Counts {
  std::atomic<int> posts{0}, textures{0}, targets{0};
};

class WarperRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cq::gpu::ensureRunning()) << cq::gpu::lastError();
    cq::gpu::installGyroServices();
    GpuServices& s = gpuServices();
    auto post = s.postWork;
    auto texture = s.releaseTexture;
    auto target = s.releaseTarget;
    s.postWork = [post, this](const std::function<void()>& work, std::string& error, int64_t ms) {
      ++counts_.posts;
      return post(work, error, ms);
    };
    s.releaseTexture = [texture, this](int32_t& t) {
      if (t) ++counts_.textures;
      texture(t);
    };
    s.releaseTarget = [target, this](GpuTarget& t) {
      if (!t.empty()) ++counts_.targets;
      target(t);
    };
  }
  void TearDown() override { gpuServices() = GpuServices{}; }

  // Gives the warper's record what a warp leaves in it; the three textures.
  std::array<int32_t, 3> fill(Warper& w) {
    const std::vector<uint8_t> pixels(8 * 8 * 4, 128);
    Warper::Impl& r = *w.impl();
    r.objects->sourceTexture = cq::gpu::createTexture(8, 8, cq::gpu::BGRA8, pixels.data(), 32, false);
    r.objects->meshTexture = cq::gpu::createTexture(4, 2, cq::gpu::RGBA32F, nullptr, 0, false);
    cq::gpu::FrameBuffer out;
    EXPECT_TRUE(out.create(8, 8, cq::gpu::BGRA8, false, false));
    r.objects->output = {out.color, out.stencil, out.frameBuffer, 8, 8};
    r.sourceWidth = r.sourceHeight = 8;
    return {r.objects->sourceTexture, r.objects->meshTexture, int32_t(out.color) + 1};
  }
  static int alive(const std::array<int32_t, 3>& textures) {
    int n = 0;
    cq::gpu::TextureInfo info;
    for (int32_t t : textures) n += t && cq::gpu::textureInfo(t, info) ? 1 : 0;
    return n;
  }

  Counts counts_;
};

TEST_F(WarperRecord, AWarperThatNeverDrewReleasesNothing) {
  { Warper w; }
  EXPECT_EQ(counts_.posts, 1);
  EXPECT_EQ(counts_.textures, 0);
  EXPECT_EQ(counts_.targets, 0);
}

TEST_F(WarperRecord, OnTheUiThreadTheObjectsGoBeforeTheRecord) {
  auto w = std::make_unique<Warper>();
  const auto textures = fill(*w);
  ASSERT_EQ(alive(textures), 3);
  w.reset();
  EXPECT_EQ(alive(textures), 0);
  EXPECT_EQ(counts_.textures, 2);
  EXPECT_EQ(counts_.targets, 1);
}

TEST_F(WarperRecord, AReleaseThatRunsAfterItsWaitStillFreesTheObjects) {
  auto w = std::make_unique<Warper>();
  const auto textures = fill(*w);
  std::atomic<bool> destroyed{false};
  std::thread worker([&] {
    w.reset();  // waits 2 s for the UI thread, which is busy
    destroyed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(2300));
  worker.join();
  ASSERT_TRUE(destroyed);
  EXPECT_EQ(alive(textures), 3);  // the record is gone, the release still queued
  cq::gpu::runPendingWork();
  EXPECT_EQ(alive(textures), 0);
  EXPECT_EQ(counts_.textures, 2);
  EXPECT_EQ(counts_.targets, 1);
}

}  // namespace
