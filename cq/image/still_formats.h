#pragma once
// The still reader's file formats: JPEG (libjpeg-turbo), PNG (libpng), TIFF
// (libtiff), HEIF (libheif), and the other picture types through FFmpeg.
// Each tells a file's header without decoding it and decodes it into a
// straight-alpha RGBA raster in its stored orientation.

#include <cstdint>
#include <string>

#include "cq/image/still_pixels.h"

namespace cq::image {

enum class StillKind { Jpeg, Png, Tiff, Heif, Bmp, Gif, WebP, Icon, Other };

struct StillHeader {
    StillKind kind = StillKind::Other;
    uint32_t width = 0;  // as stored
    uint32_t height = 0;
    int orientation = 1;  // from the file's EXIF or tag, clamped to 1..8
    int bitsPerChannel = 8;
    int channels = 3;    // alpha counted
    bool alpha = false;
    std::string profile;  // the embedded ICC profile's bytes
};

// False with the reader's reason (without the caller's wording around it).
bool readStillHeader(const std::string& path, StillHeader& header, std::string& error);
// Decodes the first picture. A JPEG may come out smaller (its DCT scaling)
// but never below want x want's fitted size; `deep` asks for 16-bit
// samples when the file has more than 8 bits. `colourDone` is set when the
// decoder has already brought the colours to sRGB (CMYK).
bool readStillRaster(const std::string& path, const StillHeader& header, int wantWidth, int wantHeight, bool deep,
                     Raster& raster, bool& colourDone, std::string& error);
// libheif's reason why it cannot read the file.
std::string heifReason(const std::string& path);

// The EXIF orientation in a block of EXIF data (with or without the
// "Exif\0\0" lead): 1 when there is none; clamped to 1..8.
int exifOrientation(const uint8_t* data, std::size_t size);

}  // namespace cq::image
