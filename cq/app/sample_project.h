#pragma once
// The sample project installed with the editor: copied to the user's
// Videos folder (or a folder the user picks) and opened from there; opened
// in place, with a status line saying how to keep a copy, when no copy can
// be made. UI thread.

#include <string>

namespace cq::app {

// Where the search for the installed sample starts: the executable's folder
// unless set (tests); empty restores it.
void setSampleSearchFolder(const std::string& folder);
// "Sample" beside the executable, else "resources/Sample" in its folder or
// an ancestor's; empty when the sample is not installed.
std::string installedSampleFolder();
std::string installedSampleProject();
// The copy in Videos when it exists, else empty.
std::string copiedSampleProject();
// File > Open Sample Project.
void copySampleProject();

}  // namespace cq::app
