#pragma once
// While a document window exports, its close button and its floating tool
// windows (all but the Video Window) are held, and the export's progress is
// shown on the program's launcher entry where the desktop listens (the
// com.canonical.Unity.LauncherEntry "Update" signal on the session bus).

#include <functional>
#include <string>

namespace quor {
class QuorApp;
}

namespace cq::app {

class DocWindow;

// What a progress text shows: none, a running bar or a paused one, at
// value of total.
struct TaskbarProgress {
    enum State { None, Normal, Paused };
    State state = None;
    int value = 0;
    int total = 0;
};
// "%d%" a running bar out of 100 (clamped), "%d/%d" with a total above 0 a
// paused bar, anything else a full paused bar, "" none.
TaskbarProgress taskbarProgressOf(const std::string& text);


// Once a frame, after the app's update: applies the hold when `exporting`
// changed (logged once per change) and shows `progress` when it changed.
void updateExportHold(DocWindow& document, bool exporting, const std::string& progress);
// The same, read from the window's app.
void updateExportHold(DocWindow& document);

// Disables or enables the document's tool windows but its Video Window;
// the count of windows set.
int setToolWindowsDisabled(DocWindow& document, bool disabled);

// Sends a launcher entry's progress ("progress" 0-1, "progress-visible");
// empty: the session bus's own signal. Tests put theirs in.
using LauncherSignal = std::function<bool(double progress, bool visible, std::string& error)>;
LauncherSignal& launcherSignal();
// The desktop file the launcher entry names.
std::string launcherEntryUri();

}  // namespace cq::app
