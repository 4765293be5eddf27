#include "quor/app/clock.h"

#include <cstdint>
#include <ctime>

namespace quor {

namespace {

std::int64_t nowNs() {
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

double nowSeconds() { return static_cast<double>(nowNs()) / 1e9; }

double nowMs() { return static_cast<double>(nowNs()) / 1e6; }

}  // namespace quor
