#include "tests/cq/color/gpu_env.h"

#include "cq/gpu/gpu.h"
#include "cq/gpu/vg_context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace colortest {

namespace {

NVGcontext* context = nullptr;

struct Environment : ::testing::Environment {
  void SetUp() override {
    ASSERT_TRUE(cq::gpu::ensureRunning());
    context = cq::gpu::createVgContext();
    ASSERT_NE(context, nullptr);
  }
  void TearDown() override { cq::gpu::deleteVgContext(context); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

NVGcontext* vg() { return context; }

int patchImage(const std::vector<float>& rgba) {
  std::vector<uint16_t> px;
  for (float v : rgba) px.push_back(uint16_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535)));
  return cq::gpu::createImage(context, int(rgba.size() / 4), 1, px.data(), false, 0, true);
}

double halfToDouble(uint16_t h) {
  int e = (h >> 10) & 31, m = h & 1023;
  double v = e == 0 ? std::ldexp(m, -24) : std::ldexp(1024 + m, e - 25);
  return (h & 0x8000) ? -v : v;
}

uint16_t toHalf(float f) {
  if (f == 0) return 0;
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  const uint32_t sign = (bits >> 16) & 0x8000;
  const int32_t exponent = int32_t((bits >> 23) & 0xff) - 127 + 15;
  return uint16_t(sign | uint32_t(exponent) << 10 | ((bits >> 13) & 0x3ff));
}

std::vector<float> readTexture(int32_t texture, int32_t width, int32_t height) {
  std::vector<float> out;
  cq::gpu::TextureInfo info;
  if (cq::gpu::textureInfo(texture, info) && info.format == cq::gpu::RGBA8) {
    std::vector<uint8_t> bytes(size_t(width) * height * 4);
    if (cq::gpu::readTexturePixels(texture, 0, 0, width, height, cq::gpu::ReadRGBA8, bytes.data(), width * 4))
      for (uint8_t b : bytes) out.push_back(b / 255.0f);
    return out;
  }
  std::vector<uint16_t> half(size_t(width) * height * 4);
  if (!cq::gpu::readTexturePixels(texture, 0, 0, width, height, cq::gpu::ReadRGBA16F, half.data(), width * 8))
    return out;
  for (uint16_t h : half) out.push_back(float(halfToDouble(h)));
  return out;
}

std::vector<float> readImage(int image, int32_t width, int32_t height) {
  return readTexture(cq::gpu::imageTexture(context, image), width, height);
}

}  // namespace colortest
