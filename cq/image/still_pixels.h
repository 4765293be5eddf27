#pragma once
// Pixel work of the still reader: RGBA rasters of 8 or 16 bits a sample,
// converted from their colour profile to sRGB, premultiplied, scaled with a
// cubic filter and turned upright.

#include <cstdint>
#include <string>
#include <vector>

namespace cq::image {

struct Raster {
    int width = 0;
    int height = 0;
    bool deep = false;          // 16-bit samples (native order), else 8-bit
    bool premultiplied = false;  // colours already scaled by their alpha
    std::vector<uint8_t> bytes;  // rows top to bottom, R G B A, no padding

    std::size_t sampleBytes() const { return deep ? 2 : 1; }
    std::size_t rowBytes() const { return std::size_t(width) * 4 * sampleBytes(); }
};

// The most pixels a still is decoded to in one piece (1 GiB at 8 bits).
inline constexpr uint64_t kMaxStillPixels = uint64_t(1) << 28;

// An RGB profile's colours to sRGB with LittleCMS, alpha kept. False, the raster untouched, when the profile
// cannot be used.
bool convertToSrgb(Raster& raster, const std::string& profile);
// Does nothing to a raster already premultiplied.
void premultiply(Raster& raster);
// 8-bit samples widened to 16 (v * 257).
void widen(Raster& raster);
// Premultiplied RGBA scaled to width x height with a cubic filter widened
// for reductions; colours kept within their alpha.
Raster scaleCubic(const Raster& source, int width, int height);
// Stored rows turned upright for an EXIF orientation (1 to 8).
Raster upright(const Raster& source, int orientation);

}  // namespace cq::image
