#pragma once

#include <string>

namespace cadrell {

// The path written relative to the base folder, both made lexically normal
// first; empty when either is empty or no relative form exists.
std::string relativePath(const std::string& path, const std::string& base);

}  // namespace cadrell
