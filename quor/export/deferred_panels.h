#pragma once
// System file panels that commands ask for: a command only records the panel
// it wants (QuorApp::deferredPanel, a later request replacing an earlier
// one), and the window opens it once its frame is drawn, never inside the
// frame and never during an MCP call, since a system panel runs a modal loop
// of its own.

#include <string>

namespace quor {

class QuorApp;

// The values of QuorApp::deferredPanel.
enum class FilePanel : int {
    none = 0,
    open = 1,
    save = 2,
    saveAs = 3,
    exportMovie = 4,
    allowAccess = 5,
    addToLibrary = 6,
    replaceMedia = 7,
    exportSubtitles = 8,
    importSubtitles = 9,
    exportSelected = 10,
    addMotionGraphicsClip = 11,
    exportStillFrame = 12,
    relink = 13,
    importProject = 14,
    exportFcpxml = 15,
    replaceMusic = 16,
    replaceMusicSheet = 17,
    interchange = 18,
};

// Takes the panel the last frame asked for (leaving none) and opens it,
// handing its answer on; run after the frame is drawn.
void openDeferredPanel(QuorApp& app);

// After a system panel: the window's input starts a fresh frame, so the
// panel's clicks and keys do not reach the window's panels.
void endSystemPanel(QuorApp& app);

// Where a panel starts: the project file's folder, else the folder of the
// file the project was made from, else empty.
std::string panelStartFolder(const QuorApp& app);

}  // namespace quor
