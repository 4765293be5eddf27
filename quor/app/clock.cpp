#include "quor/app/clock.h"

#include <cstdint>
#include <ctime>

namespace quor {

double nowSeconds() {
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    std::int64_t ns = static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    return static_cast<double>(ns) / 1e9;
}

}  // namespace quor
