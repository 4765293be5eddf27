#pragma once
// RGB frames into the 4:2:0 pictures the H.264 and HEVC encoders take.

#include <cstddef>
#include <cstdint>

namespace dravkit::prores {
class SliceWorkers;
}

namespace cq::media {

enum class YuvLayout {
    Nv12,       // 8-bit luma plane, then one plane of Cb, Cr pairs
    Yuv420p,    // 8-bit luma, Cb and Cr planes
    Yuv420p10,  // the same at 10 bits, in 16-bit words (codes not shifted)
};

struct YuvPicture {
    YuvLayout layout = YuvLayout::Nv12;
    std::uint8_t* planes[3] = {};   // Nv12 uses the first two
    std::ptrdiff_t strides[3] = {}; // bytes
};

// Converts full-range RGB rows from the top (8-bit BGRA, or 16-bit RGBA
// when `deep`; alpha unused) into MPEG-range Y'CbCr 4:2:0 with BT.709
// coefficients, or BT.2020's for matrix code point 9. Chroma is the mean of
// each 2x2 block's pixels inside the picture. Block rows are spread over
// `workers` and the calling thread; null: the process's own pool.
void rgbToYuv420(const void* pixels, std::ptrdiff_t rowBytes, bool deep, int width, int height, int matrix,
                 const YuvPicture& destination, dravkit::prores::SliceWorkers* workers = nullptr);

// The CPUs this process may run on, at least 1.
int hardwareThreads();

}  // namespace cq::media
