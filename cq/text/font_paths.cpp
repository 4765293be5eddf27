#include "cq/text/font_paths.h"

namespace cq::text {

// The font layer's tables of known foreign paths and of the faces it serves
// with the program's own font files come with that layer; until then every
// path is opened as given.
std::string windowsFontPath(const std::string& path) { return path; }

std::vector<std::pair<int, std::string>> knownFaces(const std::string&) { return {}; }

} // namespace cq::text
