#pragma once

#include <cmath>
#include <cstdint>

namespace dravkit::sequence {

// The nearest integer with halves away from zero; 0 when the double is not
// finite or the result lies beyond the signed 64-bit range.
inline int64_t roundHalfAway(double v) {
    if (!std::isfinite(v)) return 0;
    double r = std::round(v);
    if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) return 0;
    return static_cast<int64_t>(r);
}

}  // namespace dravkit::sequence
