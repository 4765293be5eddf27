#include "cadrell/relative_path.h"

#include "dravkit/sequence/paths.h"

namespace cadrell {

// The project file below this library keeps the rule, with its quick way for
// the normal absolute paths a project names by the hundred.
std::string relativePath(const std::string& path, const std::string& base) {
    return dravkit::sequence::relativePathTo(path, base);
}

}  // namespace cadrell
