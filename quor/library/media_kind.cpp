#include "quor/library/media_kind.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "dravkit/ui/movie_names.h"
#include "dravkit/ui/r3d.h"
#include "dravkit/ui/still_names.h"
#include "quor/document/project_file.h"

namespace quor {

namespace fs = std::filesystem;

int mediaKind(const std::string& path) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (dravkit::ui::isStillPath(name)) return kStillMedia;
    if (dravkit::ui::isMoviePath(name) || dravkit::ui::isR3dPath(name)) return kVideoMedia;
    static constexpr std::string_view sounds[] = {".wav", ".aif", ".aiff", ".aifc", ".mp3",
                                                  ".m4a", ".aac", ".caf",  ".flac"};
    const std::string ext = lowerExtension(path);
    for (std::string_view e : sounds)
        if (ext == e) return kAudioMedia;
    return kNotMedia;
}

const char* mediaKindName(int kind) {
    switch (kind) {
    case kVideoMedia: return "video";
    case kStillMedia: return "still";
    case kAudioMedia: return "audio";
    default: return "not media";
    }
}

std::vector<std::string> mediaFilesIn(const std::string& folder, std::size_t largest) {
    std::vector<std::string> out;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end && out.size() < largest; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        std::error_code typeError;
        if (name.starts_with('.')) {
            if (entry.is_directory(typeError)) it.disable_recursion_pending();
            continue;
        }
        if (entry.is_regular_file(typeError) && mediaKind(name) != kNotMedia) out.push_back(entry.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace quor
