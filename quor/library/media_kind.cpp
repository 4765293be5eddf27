#include "quor/library/media_kind.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "dravkit/ui/movie_names.h"
#include "dravkit/ui/still_names.h"
#include "quor/document/project_file.h"

namespace quor {

namespace fs = std::filesystem;

int mediaKind(const std::string& path) {
    // The file name's extension, read in place: the timeline asks this of
    // every item it draws, every frame.
    const std::size_t slash = path.find_last_of('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1, dot = path.rfind('.');
    std::string ext;  // short: kept inside the string itself
    if (dot != std::string::npos && dot > start)
        for (std::size_t i = dot + 1; i < path.size(); ++i) {
            const char c = path[i];
            ext += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        }
    if (dravkit::ui::isStillExtension(ext)) return kStillMedia;
    if (dravkit::ui::isMovieExtension(ext) || ext == "r3d") return kVideoMedia;
    static constexpr std::string_view sounds[] = {".wav", ".aif", ".aiff", ".aifc", ".mp3",
                                                  ".m4a", ".aac", ".caf",  ".flac"};
    const std::string dotted = lowerExtension(path);
    for (std::string_view e : sounds)
        if (dotted == e) return kAudioMedia;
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
