// Broadcast frame rates.

#include "quor/timeline/standard_rate.h"

#include <cmath>

namespace quor {

void standardRate(double fps, std::int64_t& num, std::int64_t& den) {
    static constexpr struct {
        double value;
        std::int64_t num, den;
    } kRates[] = {{23.976, 24000, 1001}, {24, 24, 1},         {25, 25, 1}, {29.97, 30000, 1001},
                  {30, 30, 1},           {50, 50, 1},         {59.94, 60000, 1001}, {60, 60, 1}};
    for (const auto& r : kRates)
        if (fps - r.value < 0.01 && r.value - fps < 0.01) {
            num = r.num;
            den = r.den;
            return;
        }
    // A number a 64-bit count cannot hold (or NaN) gives 0, not an undefined conversion.
    const double rounded = std::trunc(fps + 0.5);
    num = std::isfinite(rounded) && std::fabs(rounded) < 9.2e18 ? std::int64_t(rounded) : 0;
    den = 1;
}

}  // namespace quor
