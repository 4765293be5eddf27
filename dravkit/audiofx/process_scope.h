#pragma once
// What every built-in process call does around its work: flush-to-zero and
// denormals-are-zero while it runs (filter states decay into denormals in
// silence, which is slow on every x86), the caller's mode restored after, and
// the block's non-finite samples made 0 before they reach any state.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dravkit/audiofx/processors.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace dravkit::audiofx {

inline uint32_t floatBits(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// NaN or an infinity: every exponent bit set. Tested on the bits so that the
// scans below vectorise.
inline bool nonFiniteBits(uint32_t b) { return (b & 0x7f800000u) == 0x7f800000u; }

// Non-finite samples become 0; a clean block is only read.
inline void clearNonFinite(float* samples, int frames) {
    uint32_t bad = 0;
    for (int i = 0; i < frames; ++i) bad |= (floatBits(samples[i]) & 0x7f800000u) + 0x00800000u;
    if (!(bad & 0x80000000u)) return;  // no exponent was all ones
    for (int i = 0; i < frames; ++i)
        if (nonFiniteBits(floatBits(samples[i]))) samples[i] = 0;
}

// Whether every value has the first one's bits; frames > 0.
bool allSameBits(const float* values, int frames);

class ProcessScope {
public:
    // Only the floating-point mode; the caller clears non-finite samples itself.
    struct ModeOnly {};
    explicit ProcessScope(ModeOnly) { enter(); }
    ProcessScope(float* left, float* right, int frames) {
        enter();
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
    void enter() {
#if defined(__x86_64__) || defined(__i386__)
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | 0x8040u);  // FTZ (bit 15) and DAZ (bit 6)
#elif defined(__aarch64__)
        saved_ = __builtin_aarch64_get_fpcr64();
        __builtin_aarch64_set_fpcr64(saved_ | (1ull << 24));  // FZ
#endif
    }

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

// 10^(dB / 20) and 20 log10(x) in single precision: a gain or a detector
// level needs no more than the samples it meets, and these run per sample.
inline double dbToGain(double dB) { return std::exp2f(static_cast<float>(dB * 0.16609640474436813)); }
inline double levelDb(double x) {
    return x > 1e-9 ? 6.020599913279624 * std::log2f(static_cast<float>(x)) : -180.0;
}

// Every lane constant through the block and every smoother already at its
// lane's value: each sample would read the same values.
template <std::size_t N, std::size_t M>
inline bool steadyLanes(const ParamLane (&lanes)[N], const Smoother* smoothers, const int (&smoothed)[M]) {
    for (const ParamLane& l : lanes)
        if (!l.constant) return false;
    for (std::size_t k = 0; k < M; ++k) {
        const Smoother& s = smoothers[k];
        if (!s.primed || s.value != lanes[smoothed[k]].at(0)) return false;
    }
    return true;
}

// One lane per catalogue parameter of the kind, with its defaults, and
// whether each is clean and constant over the block. Lanes outside `scan`
// (a bit per lane) are not looked through: each value is checked as read.
template <std::size_t N>
inline void lanesOf(const EffectSpec& spec, const float* const* values, int frames, ParamLane (&lanes)[N],
                    unsigned scan = ~0u) {
    for (std::size_t i = 0; i < N; ++i) {
        const float* v = values ? values[i] : nullptr;
        lanes[i].values = v;
        lanes[i].clean = lanes[i].constant = true;
        if (v && !(scan & (1u << i))) {
            lanes[i].clean = lanes[i].constant = false;
        } else if (v && frames > 0) {
            // Most lanes hold one value: a bare comparison pass settles both
            // flags for them, and only a lane that moves is looked through
            // for bad values.
            lanes[i].constant = allSameBits(v, frames);
            if (lanes[i].constant) {
                lanes[i].clean = !nonFiniteBits(floatBits(v[0]));
            } else {
                uint32_t bad = 0;
                for (int k = 0; k < frames; ++k) bad |= (floatBits(v[k]) & 0x7f800000u) + 0x00800000u;
                lanes[i].clean = !(bad & 0x80000000u);
            }
        }
        // As a lane would carry it, so a bad value acts exactly as the default.
        lanes[i].fallback = i < spec.params.size() ? static_cast<float>(spec.params[i].defaultValue) : 0.0f;
    }
}

}  // namespace dravkit::audiofx
