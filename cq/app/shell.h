#pragma once
// The shell: what makes and manages the platform windows of the document
// windows. Two implementations: GTK 3 windows on a display, and a headless
// shell whose windows are offscreen frame buffers (scripted, hidden and
// off-screen runs). The application core never sees either.

#include <string>
#include <vector>

namespace cq::app {

class DocWindow;
class ToolWindowPlatform;

// One entry of a context menu; ids of 0 and below cannot be chosen.
struct ContextItem {
    std::string label;
    std::string keyText;
    int id = 0;
    bool enabled = true;
    bool checked = false;
    bool separator = false;
    std::vector<ContextItem> items;  // a submenu when not empty
};

struct ContextMenu {
    std::vector<ContextItem> items;
};

class Shell {
public:
    virtual ~Shell() = default;
    virtual const char* name() const = 0;
    // Makes the platform window and starts its graphics; false when either
    // failed (the caller then calls destroyWindow).
    virtual bool createWindow(DocWindow& window, bool hidden) = 0;
    virtual void destroyWindow(DocWindow& window) = 0;
    virtual void setTitle(DocWindow& window, const std::string& title) = 0;
    virtual void setCursor(DocWindow& window, int cursorKind) = 0;
    virtual void wake() = 0;  // any thread
    virtual void focusWindow(DocWindow& window) = 0;
    virtual void showContextMenu(DocWindow& window, const ContextMenu& menu, float x, float y) = 0;
    virtual void toggleFullScreen(DocWindow& window) = 0;
    virtual bool isFullScreen(DocWindow& window) = 0;
    virtual void minimize(DocWindow& window) = 0;
    virtual void zoom(DocWindow& window) = 0;
    virtual void* nativeWindow(DocWindow& window) = 0;
    virtual void quit(int exitCode) = 0;  // any thread
    // The native side of floating tool windows; null when the shell has none.
    virtual ToolWindowPlatform* toolWindowPlatform() { return nullptr; }

    int exitCode = 0;  // stored by quit
};

}  // namespace cq::app
