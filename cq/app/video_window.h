#pragma once
// The Video Window: the viewer's picture a second time, in a window of its
// own or full screen on a chosen display, black around the picture. It never
// takes the keys by itself, so the document window keeps its shortcuts.

#include <string>
#include <vector>

#include "cq/app/menu_states.h"
#include "cq/app/tool_windows.h"

namespace cq::app {

// The Video Window's client size in a window, in points.
inline constexpr float kVideoWindowWidth = 960;
inline constexpr float kVideoWindowHeight = 540;

// The machine's displays as the tool window platform lists them (none
// without one).
std::vector<DisplayInfo> listDisplays();

// Opens, places or closes the document's Video Window: "toggle", "window"
// or "screen:N" (a display counted from 1); `reason` goes to the log. True
// when done as asked.
bool setVideoWindow(DocWindow* document, const std::string& mode, const std::string& reason);
// Puts an existing Video Window in a window (0 or a number naming no
// display) or full screen on that display.
void placeVideoWindow(ToolWindow& window, int displayNumber);

// The picture inside a body of w x h pixels for a sequence of the given size
// (16:9 when a side is below 1): its rounded width, and its rectangle.
int videoPictureRect(int bodyWidth, int bodyHeight, int sequenceWidth, int sequenceHeight, ToolRect* rect = nullptr);
// The same for the window's body and its document's open sequence.
int videoPictureRect(const ToolWindow& window, ToolRect* rect = nullptr);

// The Video Window's menu as popup entries, ids from 1 in table order, with
// each command's state for the document; `commands` gets each id's command
// at (id - 1).
std::vector<ContextItem> videoWindowMenu(DocWindow* document, std::vector<std::string>& commands);
// Shows that menu at (x, y), pixels in the window's frame, and runs the
// chosen command for its document.
void showVideoWindowMenu(ToolWindow& window, int x, int y);

// The entries of View > Video Window.
std::vector<DynamicMenuItem> videoWindowMenuItems(DocWindow* document);
bool videoWindowOpen(const DocWindow* document);
// "" (none open), "window" or "screen:N".
std::string videoWindowMode(const DocWindow* document);

// Fills the host's Video Window command and the "--video-window" start.
void installVideoWindowCommands();
// Applies the launch's "--video-window" once per process.
void applyVideoWindowOption(DocWindow& document, const std::string& value);

}  // namespace cq::app
