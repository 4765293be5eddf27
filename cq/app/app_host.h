#pragma once
// What the shell calls on a window's application; the editor's own plugs in
// through quor_host.h.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quor {
struct QuorOptions;
class QuorApp;
struct ToolWindowOwners;
}

namespace cq::app {

struct FrameSizes {
    int pointWidth = 1;
    int pointHeight = 1;
    int pixelWidth = 1;
    int pixelHeight = 1;
    double now = 0;  // steady seconds
};

// Modifier bits of the app's input: 1 Shift, 2 Control, 4 Option, 8 Cmd,
// 16 Caps Lock, 32 Num Lock (the Ctrl key gives Cmd, Alt gives Option).
enum Modifier : unsigned {
    ModShift = 1,
    ModControl = 2,
    ModOption = 4,
    ModCmd = 8,
    ModCapsLock = 16,
    ModNumLock = 32,
};

struct KeyPress {
    int key = 0;        // the toolkit's key code
    int scan = 0;       // the hardware key code
    unsigned modifiers = 0;
    bool repeat = false;
    int character = 0;  // the lower-case character it types, 0 when none
};

class AppHost {
public:
    virtual ~AppHost() = default;

    virtual void firstFrame() = 0;
    // One frame: the per-frame update when `update`, the drawing, then
    // `present` (which submits the GPU frame).
    virtual void frame(const FrameSizes& sizes, bool update, const std::function<void()>& present) = 0;
    virtual bool wantsClose() = 0;  // the scripted run is over
    virtual bool wantsFrames() const = 0;
    virtual double frameInterval() const = 0;  // seconds
    virtual bool scriptedRunFinished() const = 0;
    virtual bool stoppedAfterError() const = 0;
    virtual bool askToSave() = 0;  // true: the window may close

    // Input, positions in points.
    virtual void pointerMoved(float x, float y) = 0;
    virtual void mouseButton(int button, bool down, float x, float y, int clickCount, unsigned modifiers) = 0;
    virtual void wheel(float dx, float dy, unsigned modifiers) = 0;
    virtual void keyDown(const KeyPress& key) = 0;
    virtual void keyUp(int key) = 0;  // -1: every key held (the focus went)
    virtual void typed(const std::string& utf8) = 0;
    virtual void focusChanged(bool hasFocus) = 0;
    virtual void drop(const std::vector<std::string>& paths, float x, float y, unsigned modifiers) = 0;

    // A drag of files over the window (points); its end without a drop.
    virtual void dragHover(const std::vector<std::string>& /*paths*/, float /*x*/, float /*y*/,
                           unsigned /*modifiers*/) {}
    virtual void dragLeft() {}
    // The id chosen in the window's context menu, 0 when none was.
    virtual void menuItemChosen(int /*id*/) {}

    // Runs a window command by name; the answer is logged by the caller.
    virtual std::string command(const std::string& command, const std::string& source) = 0;

    // The editor's application object behind this host; null for a stand-in
    // (the menus then treat the window as one without an app).
    virtual quor::QuorApp* quorApp() { return nullptr; }
    // The owners of the window's floating tool windows; null for none.
    virtual quor::ToolWindowOwners* toolWindowOwners() { return nullptr; }
};

// Makes a window's application from its launch options; null when it
// cannot start.
using AppFactory = std::function<std::unique_ptr<AppHost>(const quor::QuorOptions& options)>;
// Why the factory's last null answer came, set by the factory; empty means
// no interface font could be loaded.
std::string& appStartRefusal();
void setAppFactory(AppFactory factory);
const AppFactory& appFactory();

}  // namespace cq::app
