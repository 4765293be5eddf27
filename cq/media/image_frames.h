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

// `codec` names the type the caller found by the file's first bytes ("bmp",
// "gif", "webp" or "ico"): only that type's demuxer reads the file, over the
// file protocol alone, so no file can lead FFmpeg anywhere else. False with
// FFmpeg's reason for a file that is not a picture of that type.
bool probeImageFile(const std::string& path, const std::string& codec, ImageFileInfo& info, std::string& error);
// Refuses pictures of more than `maxPixels` before decoding them.
bool decodeImageFile(const std::string& path, const std::string& codec, uint64_t maxPixels,
                     std::vector<uint8_t>& rgba, int& width, int& height, std::string& error);

}  // namespace cq::media
