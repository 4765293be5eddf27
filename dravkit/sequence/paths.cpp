#include "dravkit/sequence/paths.h"

#include "dravkit/sequence/records.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace dravkit::sequence {

namespace {

// An entry counts as present when its own status (links not followed) can be
// read; any failure to read it counts as missing.
bool entryExists(const fs::path& p) {
    std::error_code ec;
    fs::file_status st = fs::symlink_status(p, ec);
    if (ec) return false;
    return st.type() != fs::file_type::not_found && st.type() != fs::file_type::none &&
           st.type() != fs::file_type::unknown;
}

}  // namespace

std::string folderOf(const std::string& path) {
    if (path.empty()) return {};
    std::error_code ec;
    fs::path abs = fs::absolute(fs::path(path), ec);
    if (ec) return fs::path(path).parent_path().string();
    return abs.lexically_normal().parent_path().string();
}

std::string resolveMediaRef(const MediaRef& ref, const std::string& folder) {
    if (!ref.path.empty() && entryExists(fs::path(ref.path))) return ref.path;
    if (!ref.relative.empty() && !folder.empty()) {
        fs::path joined = (fs::path(folder) / fs::path(ref.relative)).lexically_normal();
        if (entryExists(joined)) return joined.string();
    }
    return ref.path;
}

bool isProjectPath(const std::string& path) {
    std::string ext = fs::path(path).filename().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return ext == ".cquor";
}

std::string relativePathTo(const std::string& path, const std::string& base) {
    if (path.empty() || base.empty()) return {};
    fs::path rel = fs::path(path).lexically_normal().lexically_relative(fs::path(base).lexically_normal());
    return rel.generic_string();
}

}  // namespace dravkit::sequence
