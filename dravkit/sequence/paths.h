#pragma once
// Media paths: the folder of a project, stored paths resolved against it,
// and the relative form written beside every path.

#include <string>

namespace dravkit::sequence {

struct MediaRef;

std::string folderOf(const std::string& path);
std::string resolveMediaRef(const MediaRef& ref, const std::string& folder);
bool isProjectPath(const std::string& path);

// The path written relative to the base folder, both made lexically normal
// first; empty when either is empty or no relative form exists.
std::string relativePathTo(const std::string& path, const std::string& base);

}  // namespace dravkit::sequence
