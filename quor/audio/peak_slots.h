#pragma once
// The per-track peak meters of an audio output: one left and right pair per
// track position for the first 128 tracks. The audio thread only raises a
// value; the UI thread takes it back to 0 in one exchange, so neither locks.

#include <atomic>
#include <bit>
#include <cstdint>

namespace quor {

// Stores v when it is larger than what the slot holds.
inline void raiseMax(std::atomic<float>& slot, float v) {
    float held = slot.load(std::memory_order_relaxed);
    while (v > held && !slot.compare_exchange_weak(held, v, std::memory_order_relaxed)) {
    }
}

// The values are kept as float bits, as the timeline's frame record reads
// them (TimelineFrame::meters); they are never negative, so their bits order
// like the values.
struct PeakSlots {
    static constexpr int kTracks = 128;

    std::atomic<std::uint32_t> values[kTracks * 2] = {};

    // Tracks from position 128 on have no slot.
    void raise(std::int64_t track, float left, float right) {
        if (track < 0 || track >= kTracks) return;
        raiseBits(values[2 * track], left);
        raiseBits(values[2 * track + 1], right);
    }
    // The largest value since the last take; channel 0 left, 1 right.
    float take(std::int64_t track, int channel) {
        if (track < 0 || track >= kTracks || channel < 0 || channel > 1) return 0;
        return std::bit_cast<float>(values[2 * track + channel].exchange(0, std::memory_order_relaxed));
    }

private:
    static void raiseBits(std::atomic<std::uint32_t>& slot, float v) {
        if (!(v > 0)) return;  // also NaN
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
        std::uint32_t held = slot.load(std::memory_order_relaxed);
        while (bits > held && !slot.compare_exchange_weak(held, bits, std::memory_order_relaxed)) {
        }
    }
};

}  // namespace quor
