#pragma once
// What every built-in process call does around its work: flush-to-zero and
// denormals-are-zero while it runs (filter states decay into denormals in
// silence, which is slow on every x86), the caller's mode restored after, and
// the block's non-finite samples made 0 before they reach any state.

#include <cmath>
#include <cstddef>

#include "dravkit/audiofx/processors.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace dravkit::audiofx {

// Non-finite samples become 0.
inline void clearNonFinite(float* samples, int frames) {
    for (int i = 0; i < frames; ++i)
        if (!std::isfinite(samples[i])) samples[i] = 0;
}

class ProcessScope {
public:
    ProcessScope(float* left, float* right, int frames) {
#if defined(__x86_64__) || defined(__i386__)
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | 0x8040u);  // FTZ (bit 15) and DAZ (bit 6)
#elif defined(__aarch64__)
        saved_ = __builtin_aarch64_get_fpcr64();
        __builtin_aarch64_set_fpcr64(saved_ | (1ull << 24));  // FZ
#endif
        clearNonFinite(left, frames);
        clearNonFinite(right, frames);
    }
    ~ProcessScope() {
#if defined(__x86_64__) || defined(__i386__)
        _mm_setcsr(saved_);
#elif defined(__aarch64__)
        __builtin_aarch64_set_fpcr64(saved_);
#endif
    }
    ProcessScope(const ProcessScope&) = delete;
    ProcessScope& operator=(const ProcessScope&) = delete;

private:
#if defined(__aarch64__)
    unsigned long long saved_ = 0;
#else
    unsigned int saved_ = 0;
#endif
};

// A time in ms as a one-pole coefficient, recomputed only when the time moved.
inline void updateTimeCoeff(double ms, double rate, double& coeff, double& lastMs) {
    if (ms == lastMs) return;
    lastMs = ms;
    coeff = std::exp(-1.0 / (std::fmax(ms, 0.01) * 0.001 * rate));
}

inline double dbToGain(double dB) { return std::exp(dB * 0.11512925464970229); }  // 10^(dB / 20)

inline double levelDb(double x) { return x > 1e-9 ? 20.0 * std::log10(x) : -180.0; }

// One lane per catalogue parameter of the kind, with its defaults.
template <std::size_t N>
inline void lanesOf(const EffectSpec& spec, const float* const* values, ParamLane (&lanes)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        lanes[i].values = values ? values[i] : nullptr;
        // As a lane would carry it, so a bad value acts exactly as the default.
        lanes[i].fallback = i < spec.params.size() ? static_cast<float>(spec.params[i].defaultValue) : 0.0f;
    }
}

}  // namespace dravkit::audiofx
