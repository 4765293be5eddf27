#include "cq/media/pcm_pack.h"

#include <cmath>

namespace cq::media {

void packPcm(const float* values, std::size_t count, int bytesPerSample, std::uint8_t* out) {
    const double scale = bytesPerSample == 3 ? 8388607.0 : 32767.0;
    for (std::size_t i = 0; i < count; ++i) {
        double v = values[i];
        v = v > 1.0 ? 1.0 : v < -1.0 ? -1.0 : v == v ? v : 0.0;
        const auto code = std::uint32_t(std::int32_t(std::round(v * scale)));
        out[0] = std::uint8_t(code);
        out[1] = std::uint8_t(code >> 8);
        if (bytesPerSample == 3) out[2] = std::uint8_t(code >> 16);
        out += bytesPerSample;
    }
}

}  // namespace cq::media
