#pragma once

namespace quor {

// Seconds of the monotonic clock: only differences mean anything. Never goes
// backwards, ignores changes of the wall clock; any thread, no lock.
double nowSeconds();
// The same clock in milliseconds, with a fraction: whole nanoseconds / 1e6.
double nowMs();

}  // namespace quor
