#include "quor/library/media_kind.h"

#include <string_view>

#include "quor/document/project_file.h"

namespace quor {

int mediaKind(const std::string& path) {
    static constexpr std::string_view video[] = {".mov", ".mp4", ".m4v", ".mkv", ".avi", ".webm", ".mxf",
                                                 ".mts", ".m2ts", ".mpg", ".mpeg", ".3gp", ".braw"};
    static constexpr std::string_view still[] = {".jpg", ".jpeg", ".png",  ".heic", ".heif", ".tif",
                                                 ".tiff", ".gif", ".bmp", ".webp", ".exr", ".dng"};
    static constexpr std::string_view audio[] = {".wav", ".mp3", ".m4a", ".aac", ".aif", ".aiff",
                                                 ".flac", ".ogg", ".opus", ".caf"};
    const std::string ext = lowerExtension(path);
    for (std::string_view e : video)
        if (ext == e) return kVideoMedia;
    for (std::string_view e : still)
        if (ext == e) return kStillMedia;
    for (std::string_view e : audio)
        if (ext == e) return kAudioMedia;
    return kNotMedia;
}

}  // namespace quor
