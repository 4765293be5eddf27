#pragma once
// ICC 2.1 display profiles of the output colours and the PNG "cICP" chunk:
// what every still carries so that colour-managed and HDR-aware readers
// show it as it was graded.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cq::image {

// Colours are cq::media::MovieColour ids: 0 Rec. 709, 1 sRGB, 2 P3-D65,
// 3 Rec. 2020, 4 Rec. 2100 PQ, 5 Rec. 2100 HLG; any other is 0.
std::vector<std::uint8_t> buildIccProfile(int colour);
// The profile's description ("sRGB IEC61966-2.1", ...).
const char* iccDescriptionOf(int colour);
// H.273 primaries and transfer; the chunk's matrix is always 0 (RGB) and
// its range full.
void cicpOf(int colour, int& primaries, int& transfer);

// Puts a cICP chunk right behind IHDR in PNG bytes; false when they do not
// start with the signature and a 13-byte IHDR.
bool insertCicpChunk(std::string& png, int primaries, int transfer);
// The same for a finished PNG file, rewritten through a temporary file in
// its folder that replaces it only once complete.
bool writePngColourTags(const std::string& path, int primaries, int transfer, std::string& error);

// A profile's description (v2 "desc" or the first record of a v4 "mluc");
// empty when there is none or its bounds do not hold.
std::string iccProfileName(std::string_view profile);

// CRC-32 as PNG chunks use it.
std::uint32_t pngCrc(const std::uint8_t* data, std::size_t size);

}  // namespace cq::image

// The export and the movie writers reach these by their media names.
namespace cq::media {
using cq::image::buildIccProfile;
using cq::image::cicpOf;
using cq::image::iccProfileName;
using cq::image::writePngColourTags;
}  // namespace cq::media
