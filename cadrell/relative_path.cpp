#include "cadrell/relative_path.h"

#include <string_view>

#include "dravkit/sequence/paths.h"

namespace cadrell {

namespace {

// No empty, "." or ".." element: the text is its own lexically normal form.
bool plainElements(std::string_view text) {
    while (true) {
        const std::size_t slash = text.find('/');
        const std::string_view element = text.substr(0, slash);
        if (element.empty() || element == "." || element == "..") return false;
        if (slash == std::string_view::npos) return true;
        text.remove_prefix(slash + 1);
    }
}

}  // namespace

// The project file needs the same rule below this library, so it lives
// there. A project names hundreds of files inside its own folder; those are
// answered here without the general lexical work, with the same result.
std::string relativePath(const std::string& path, const std::string& base) {
    if (base.size() > 1 && base[0] == '/' && path.size() > base.size() + 1 && path[base.size()] == '/' &&
        path.compare(0, base.size(), base) == 0) {
        const std::string_view rest = std::string_view(path).substr(base.size() + 1);
        if (plainElements(std::string_view(base).substr(1)) && plainElements(rest)) return std::string(rest);
    }
    return dravkit::sequence::relativePathTo(path, base);
}

}  // namespace cadrell
