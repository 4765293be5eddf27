#pragma once
// Float samples into the little-endian integer PCM that the WAV and
// QuickTime writers store.

#include <cstddef>
#include <cstdint>

namespace cq::media {

// Each value clamped to -1..1 (NaN as 0), scaled by 8388607 (3 bytes) or
// 32767 (2 bytes) in double precision, rounded halves away from zero and
// stored lowest byte first.
void packPcm(const float* values, std::size_t count, int bytesPerSample, std::uint8_t* out);

}  // namespace cq::media
