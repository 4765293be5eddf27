#pragma once
// How the font layer serves font paths that projects and templates carry.
#include <string>
#include <utility>
#include <vector>

namespace cq::text {

// The file to open for a font path: a system font path of another platform
// that the font layer knows becomes the installed file standing for it; any
// other path is kept.
std::string windowsFontPath(const std::string& path);

// (face index, face name) pairs the font layer serves under a known path, in
// its table's order; empty for any other path.
std::vector<std::pair<int, std::string>> knownFaces(const std::string& path);

} // namespace cq::text
