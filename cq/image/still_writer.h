#pragma once
// The one still writer: a 16-bit RGBA picture becomes a JPEG, TIFF or PNG
// of 8 bits a channel, a PNG or TIFF of 16 bits, or a HEIF of 10 bits, with
// the ICC profile of its colour (and, in a PNG, a cICP chunk). Stills are
// always opaque. A file is written under a temporary name beside the
// target and moved over it only when complete: a failure never leaves
// anything under the final name.

#include <cstdint>
#include <string>
#include <vector>

namespace cq::image {

enum class StillContainer { Jpeg, Tiff, Png, Heif };

// The output colour-space id (1 sRGB, 5 HLG, 6 PQ, 8 P3-D65, 9 Rec. 2020,
// others Rec. 709) as the MovieColour of its profile.
int movieColourOfSpace(int colourSpace);

// Kind 1 JPEG (quality 0..1, clamped), 2 TIFF 8 bits, anything else PNG 8
// bits. `pixels` are R, G, B, A rows from the top, no gaps.
bool writeStill8(const std::string& path, int kind, int width, int height, const std::vector<std::uint16_t>& pixels,
                 int colourSpace, double quality, std::string& error);
// Kind 1 PNG 16 bits, 2 TIFF 16 bits, 3 HEIF 10 bits; else "no still format".
bool writeStill16(const std::string& path, int kind, int width, int height, const std::vector<std::uint16_t>& pixels,
                  int colourSpace, std::string& error);
// What both entries call; `colour` is a MovieColour.
bool writeStillFile(const std::string& path, StillContainer container, const std::string& formatName, bool eightBit,
                    int wantedBits, int width, int height, const std::vector<std::uint16_t>& pixels, int colour,
                    double quality, std::string& error);

// The 16-bit kind of a path's extension (any case): png 1, tif/tiff 2,
// heic/heif 3, else 0. A last name that is only dots or starts with its
// only dot has no extension.
int stillKindOfPath(const std::string& path);
std::string stillExtension(int kind);   // "tiff", "heic", else "png"
std::string stillFormatName(int kind);  // "TIFF 16 bits", "HEIF 10 bits", else "PNG 16 bits"

// "3840x2160, 16 bits a channel, RGB, its profile Display P3"; empty when
// the file cannot be read.
std::string describeStill(const std::string& path);

// Empty when HEIF stills of 10 bits can be written here, else why not.
// Worked out and logged once per process.
std::string heifTenBitStatus();

}  // namespace cq::image

// The export reaches the writer by its media names.
namespace cq::media {
using cq::image::describeStill;
using cq::image::heifTenBitStatus;
using cq::image::stillExtension;
using cq::image::stillFormatName;
using cq::image::stillKindOfPath;
using cq::image::writeStill16;
using cq::image::writeStill8;
using cq::image::writeStillFile;
}  // namespace cq::media
