#pragma once
// The desktop's ties to project files: the file types (.cquor opens with
// this program, the sibling app's projects and FCPXML offered under Open
// With) and the desktop's list of recent files.

#include <string>

namespace cq::app {

// Writes the desktop entry and the MIME types under the user's data folder
// unless they already name this executable; .cquor's default handler is set
// only when no program has one.
void registerFileTypes();
// The program's own executable path (what the desktop entry runs).
std::string executablePath();
// The desktop entry's Exec line for an executable: the path quoted by the
// Desktop Entry rules, then %f.
std::string desktopExecLine(const std::string& executable);

// The desktop's recent files: a project added, one taken off, and every
// entry of this program removed (the others stay).
void addToShellRecent(const std::string& path);
void jumpListForget(const std::string& path);
void jumpListClear();
// The desktop's recent-files list (recently-used.xbel in the data folder).
std::string recentFilesPath();

}  // namespace cq::app
