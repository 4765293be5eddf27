#pragma once
// PNG files of 8 or 16 bits a channel with their colour tags: sRGB as the
// sRGB chunk; every other colour as an embedded ICC profile and a cICP
// chunk (primaries, transfer, full range), which is what HDR readers go by.

#include <cstdint>
#include <string>
#include <vector>

namespace cq::image {

// `pixels` are 16-bit RGBA, rows from the top; `bits` 8 or 16; `colour` one
// of dravkit::ui::platform::StillColour (any other is BT.709). The file is
// written under a temporary name and moved into place when complete.
bool writePngFile(const std::string& path, int width, int height, const std::vector<std::uint16_t>& pixels, int bits,
                  int colour, std::string& error);

// The PNG's bytes, as written to the file.
bool encodePng(int width, int height, const std::vector<std::uint16_t>& pixels, int bits, int colour,
               std::string& bytes, std::string& error);

}  // namespace cq::image
