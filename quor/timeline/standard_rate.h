#pragma once
// A frames-per-second number as a whole numerator and denominator, the
// broadcast rates recognised within 0.01.

#include <cstdint>

namespace quor {

// 23.976 gives 24000/1001; a number no broadcast rate is near is rounded to
// a whole number over 1 (0 gives 0/1: the caller keeps its own default).
void standardRate(double fps, std::int64_t& num, std::int64_t& den);

}  // namespace quor
