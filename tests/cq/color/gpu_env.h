#pragma once
// Headless GPU fixtures of the colour passes: a vector context, patch
// pictures and read-back as floats.

#include <cstdint>
#include <vector>

struct NVGcontext;

namespace colortest {

NVGcontext* vg();
// A w x 1 RGBA16 picture of the given RGBA values (0..1, rounded to 16 bits).
int patchImage(const std::vector<float>& rgba);
// The RGBA16F (or RGBA8/RGBA16) texture behind a result image read back as floats.
std::vector<float> readImage(int image, int32_t width, int32_t height);
std::vector<float> readTexture(int32_t texture, int32_t width, int32_t height);
double halfToDouble(uint16_t h);
// A half float of a value within the normal range, cut to 10 bits (0 stays 0).
uint16_t toHalf(float value);

}  // namespace colortest
