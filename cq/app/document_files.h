#pragma once
// The file of a document window's project: Duplicate, Rename, Move To, New
// from Template, the window for a new project, the atomic project writer and
// the recent list behind File > Open Recent. UI thread.

#include <string>

namespace quor {
class QuorApp;
}

namespace cq::app {

class DocWindow;

// Writes `text` over `path` through a temporary file that then replaces it;
// a failure is logged and leaves the target as it was.
bool writeProjectFile(const std::string& path, const std::string& text);
// The path with ".cquor" appended unless its file name ends so exactly.
std::string withProjectExtension(const std::string& path);

// A new window showing the project file at `path` (null when none could be
// made).
DocWindow* openInNewWindow(const std::string& path);

// File > Duplicate: a save panel, the copy written and opened in a window.
void duplicateProject(quor::QuorApp& app);
// File > Rename (moveTo false) and File > Move To (moveTo true).
void renameOrMove(DocWindow& window, quor::QuorApp& app, bool moveTo);
// Writes the project at `newPath` and retires the old file; empty when done,
// else the reason. The document changes only after the new file is in place.
std::string relocateProject(DocWindow* window, quor::QuorApp& app, const std::string& newPath, bool moveTo);
// File > New from Template: a window whose app starts from the template.
void newFromTemplate(const std::string& templateName);
// The current window while it holds a never-edited untitled project, else
// a new window (null when none could be made).
DocWindow* newProjectWindow();
// The folder of the running executable.
std::string appFolder();
// The user's Videos folder; empty when the desktop names none.
std::string videosFolder();

// The recent list (newest first, at most 20), kept in settings.json; neither
// changes in an automation run.
void addRecent(const std::string& path);
// Takes off every entry naming the file of `path`.
void forgetRecent(const std::string& path);
// Empties the list and this program's entries of the desktop's recent files.
void clearRecent();

// A window's bookkeeping after each frame that did not close it: the
// recovery copy, the recent list when its project's path changed, and the
// poster after a save.
void documentAfterFrame(DocWindow& window);
// Before a window with a project file closes: its poster (not in automation
// runs).
void posterBeforeClose(DocWindow& window);
// What the after-frame check remembered of a closed window.
void forgetWindowFiles(int windowId);

}  // namespace cq::app
