#pragma once
// The decoder's integer inverse transform, exact in 64-bit arithmetic.

#include <cstddef>
#include <cstdint>

namespace dravkit::prores {

// Reconstructs one 8x8 block of dequantized coefficients (raster order) into
// b-bit samples clamped to [low, high]. acRows has bit y set when row y holds
// any coefficient other than the DC; acBound is at least the size of every
// such coefficient.
void inverseTransform(const int32_t* coefficients, uint8_t acRows, uint32_t acBound, uint16_t* out,
                      ptrdiff_t stride, int bits, int low, int high);

// The same for a block whose only coefficient is the DC, in closed form.
void fillDc(int32_t dc, uint16_t* out, ptrdiff_t stride, int bits, int low, int high);

}  // namespace dravkit::prores
