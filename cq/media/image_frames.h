#pragma once
// Pictures of the types the still reader leaves to FFmpeg (BMP, GIF, WebP,
// icons): their size, and their first picture as straight-alpha RGBA.

#include <cstdint>
#include <string>
#include <vector>

namespace cq::media {

struct ImageFileInfo {
    std::string codec;  // "bmp", "gif", "webp", "ico"
    int width = 0;
    int height = 0;
    int bitsPerChannel = 8;
};

// False with FFmpeg's reason for a file that is none of these types.
bool probeImageFile(const std::string& path, ImageFileInfo& info, std::string& error);
// Refuses pictures of more than `maxPixels` before decoding them.
bool decodeImageFile(const std::string& path, uint64_t maxPixels, std::vector<uint8_t>& rgba, int& width,
                     int& height, std::string& error);

}  // namespace cq::media
