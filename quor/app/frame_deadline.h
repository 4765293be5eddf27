#pragma once
// A time on the monotonic clock (seconds) until which the windows keep
// drawing frames without input, for a panel that animates by itself (a
// fading scroll bar). Writers only raise it; UI thread only.

namespace quor {

extern double drawFramesUntil;

inline void keepDrawingUntil(double seconds) {
    if (seconds > drawFramesUntil) drawFramesUntil = seconds;
}

}  // namespace quor
