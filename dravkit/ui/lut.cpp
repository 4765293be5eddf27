#include "dravkit/ui/lut.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dravkit::ui {

namespace {

// Position of v on a table of n entries over [lo, hi]: the lower index and
// the fraction towards the next one. A flat domain reads the first entry.
void locate(float v, float lo, float hi, int32_t n, int32_t& i, float& f) {
  float span = hi - lo;
  float u = span != 0 ? std::clamp((v - lo) / span, 0.0f, 1.0f) : 0.0f;
  if (!(u == u)) u = 0;  // NaN
  u *= float(n - 1);
  i = std::clamp(int32_t(std::floor(u)), 0, std::max(n - 2, 0));
  f = n > 1 ? u - float(i) : 0.0f;
}

}  // namespace

void Lut::apply(float* rgb) const {
  if (has1d()) {
    for (int c = 0; c < 3; ++c) {
      int32_t i;
      float f;
      locate(rgb[c], min1d[c], max1d[c], size1d, i, f);
      int32_t j = std::min(i + 1, size1d - 1);
      rgb[c] = entries1d[size_t(i) * 3 + c] * (1 - f) + entries1d[size_t(j) * 3 + c] * f;
    }
  }
  if (has3d()) {
    const int32_t n = size3d;
    int32_t i[3], j[3];
    float f[3];
    for (int c = 0; c < 3; ++c) {
      locate(rgb[c], min3d[c], max3d[c], n, i[c], f[c]);
      j[c] = std::min(i[c] + 1, n - 1);
    }
    auto at = [&](int32_t r, int32_t g, int32_t b) { return &entries3d[((size_t(b) * n + g) * n + r) * 3]; };
    for (int c = 0; c < 3; ++c) {
      float c00 = at(i[0], i[1], i[2])[c] * (1 - f[0]) + at(j[0], i[1], i[2])[c] * f[0];
      float c10 = at(i[0], j[1], i[2])[c] * (1 - f[0]) + at(j[0], j[1], i[2])[c] * f[0];
      float c01 = at(i[0], i[1], j[2])[c] * (1 - f[0]) + at(j[0], i[1], j[2])[c] * f[0];
      float c11 = at(i[0], j[1], j[2])[c] * (1 - f[0]) + at(j[0], j[1], j[2])[c] * f[0];
      float c0 = c00 * (1 - f[1]) + c10 * f[1];
      float c1 = c01 * (1 - f[1]) + c11 * f[1];
      rgb[c] = c0 * (1 - f[2]) + c1 * f[2];
    }
  }
}

std::string Lut::contentKey() const {
  // FNV-1a over everything that shapes the result.
  uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&h](const void* data, size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t k = 0; k < bytes; ++k) {
      h ^= p[k];
      h *= 0x100000001b3ull;
    }
  };
  mix(&size1d, sizeof size1d);
  mix(min1d, sizeof min1d);
  mix(max1d, sizeof max1d);
  mix(entries1d.data(), entries1d.size() * sizeof(float));
  mix(&size3d, sizeof size3d);
  mix(min3d, sizeof min3d);
  mix(max3d, sizeof max3d);
  mix(entries3d.data(), entries3d.size() * sizeof(float));
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

}  // namespace dravkit::ui
