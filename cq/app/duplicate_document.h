#pragma once
// Whole-project file work of the shell: a copy of the open project beside
// its file, and the sample project's folder copied for the user.

#include <string>

namespace quor {
class QuorApp;
}

namespace cq::app {

// Writes a copy of the app's project as "NAME copy.cquor" (then "NAME copy
// 2.cquor", ...) in its folder; the copy's path goes to `copyPath`. Answers
// the refusal, empty when done. The open project is left as it was.
std::string duplicateDocument(quor::QuorApp& app, std::string& copyPath);

// The first free copy name for a project file; a path whose status cannot
// be read counts as taken; empty when none is free.
std::string freeCopyPath(const std::string& folder, const std::string& name);

// Copies the top-level files of `source` into `destination`, never replacing
// a file that is already there. True with a summary when the destination
// then holds `baseName`.cquor, else false with the error.
bool copySampleFolder(const std::string& source, const std::string& destination, const std::string& baseName,
                      std::string& summary, std::string& error);

}  // namespace cq::app
