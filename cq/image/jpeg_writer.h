#pragma once
// RGBA pictures in memory encoded as the bytes of a JPEG or PNG file. The
// alpha is dropped, never blended.
#include <cstdint>
#include <string>
#include <vector>

namespace cq {

// Pixels are rows from the top, bytes R, G, B, A. `jpeg` false gives PNG;
// `quality` (0 to 1, clamped) is for JPEG only. `bytes` is cleared first.
bool writeJpeg(const std::vector<std::uint32_t>& pixels, int width, int height, bool jpeg, double quality,
               std::string& bytes, std::string& error);

} // namespace cq
