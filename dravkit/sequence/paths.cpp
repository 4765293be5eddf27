#include "dravkit/sequence/paths.h"

#include "dravkit/sequence/records.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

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

// The segments of an absolute path already in normal form ("/a/b", or the
// root with none); false for any other path.
bool normalSegments(std::string_view path, std::vector<std::string_view>& segments) {
    if (path.empty() || path[0] != '/') return false;
    segments.clear();
    if (path.size() == 1) return true;
    for (std::size_t at = 1;;) {
        const std::size_t end = path.find('/', at);
        const std::string_view segment = path.substr(at, end == std::string_view::npos ? end : end - at);
        if (segment.empty() || segment == "." || segment == "..") return false;
        segments.push_back(segment);
        if (end == std::string_view::npos) return true;
        at = end + 1;
    }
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
    // Media paths are mostly absolute and normal already: their segments are
    // compared as they stand, which a project of thousands of clips asks for
    // at every write. The answer is the one of the general way below.
    std::vector<std::string_view> to, from;
    to.reserve(16);
    from.reserve(16);
    if (normalSegments(path, to) && normalSegments(base, from)) {
        std::size_t common = 0;
        while (common < to.size() && common < from.size() && to[common] == from[common]) ++common;
        if (common == to.size() && common == from.size()) return ".";
        std::string rel;
        for (std::size_t i = common; i < from.size(); ++i) rel += rel.empty() ? ".." : "/..";
        for (std::size_t i = common; i < to.size(); ++i) {
            if (!rel.empty()) rel += '/';
            rel += to[i];
        }
        return rel;
    }
    fs::path rel = fs::path(path).lexically_normal().lexically_relative(fs::path(base).lexically_normal());
    return rel.generic_string();
}

}  // namespace dravkit::sequence
