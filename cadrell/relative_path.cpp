#include "cadrell/relative_path.h"

#include <string_view>
#include <vector>

#include "dravkit/sequence/paths.h"

namespace cadrell {

namespace {

// The elements of an absolute path that is its own lexically normal form
// (no empty, "." or ".." element, no trailing separator); false otherwise.
bool plainElements(std::string_view path, std::vector<std::string_view>& out) {
    if (path.size() < 2 || path[0] != '/') return false;
    path.remove_prefix(1);
    while (true) {
        const std::size_t slash = path.find('/');
        const std::string_view element = path.substr(0, slash);
        if (element.empty() || element == "." || element == "..") return false;
        out.push_back(element);
        if (slash == std::string_view::npos) return true;
        path.remove_prefix(slash + 1);
    }
}

}  // namespace

// The project file needs the same rule below this library, so it lives
// there. A project names hundreds of files by absolute paths that are
// already normal; those are answered here without the general lexical
// work, with the same result.
std::string relativePath(const std::string& path, const std::string& base) {
    std::vector<std::string_view> to, from;
    to.reserve(16);
    from.reserve(16);
    if (!plainElements(path, to) || !plainElements(base, from)) return dravkit::sequence::relativePathTo(path, base);
    std::size_t common = 0;
    while (common < to.size() && common < from.size() && to[common] == from[common]) ++common;
    if (common == to.size() && common == from.size()) return ".";
    std::string out;
    for (std::size_t i = common; i < from.size(); ++i) out += out.empty() ? ".." : "/..";
    for (std::size_t i = common; i < to.size(); ++i) {
        if (!out.empty()) out += '/';
        out += to[i];
    }
    return out;
}

}  // namespace cadrell
