#include "cadrell/relative_path.h"

#include "dravkit/sequence/paths.h"

namespace cadrell {

// The project file needs the same rule below this library, so it lives there.
std::string relativePath(const std::string& path, const std::string& base) {
    return dravkit::sequence::relativePathTo(path, base);
}

}  // namespace cadrell
