#pragma once
// The two roundings of the sound code.

#include <cmath>
#include <cstdint>

namespace dravkit {

// Halves away from zero; 0 for a value that is not finite.
inline int64_t roundAway(double x) { return std::isfinite(x) ? int64_t(std::llround(x)) : 0; }
// Halves to even (the default rounding mode); 0 for a value that is not finite.
inline int64_t roundEven(double x) { return std::isfinite(x) ? int64_t(std::nearbyint(x)) : 0; }

}  // namespace dravkit
