#pragma once
// How the writers publish a file: it is written under a temporary name in
// the target's folder and moved over the target only once complete, so a
// failed or abandoned write never leaves a partial file under the final
// name nor destroys the file that was there.

#include <cstdio>
#include <string>

namespace cq::media {

// path + "." + process id + "-" + a counter: writers to one target in
// several processes or jobs never share a temporary file.
std::string temporaryStem(const std::string& path);

// Creates a new file for this write alone: never one planted in advance,
// never through a link. Null, with errno, when it cannot be made.
std::FILE* createExclusive(const std::string& path, const char* mode);

// Makes a rename in the path's folder durable; failures ignored.
void syncFolderOf(const std::string& path);

// Flush, sync to the disk and close; false, with the first failure's
// errno, when any step fails.
bool closeDurably(std::FILE* f);

// Syncs a closed file's data to the disk; false with errno on failure.
bool syncFileAt(const std::string& path);

}  // namespace cq::media
