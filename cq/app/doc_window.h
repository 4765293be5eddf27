#pragma once
// The shell core's document windows: the record of each window with its
// drawing state, the process's window list, the input that reaches a
// window (positions in pixels, turned into points here), the main-loop tick
// that renders the windows, and closing.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cq/app/shell.h"
#include "cq/app/shortcut_chords.h"

namespace quor {
struct QuorOptions;
}

namespace cq::gpu {
struct Target;
}

namespace cq::app {

class AppHost;

struct WindowGraphics {
    std::unique_ptr<AppHost> host;
    gpu::Target* swapChain = nullptr;
    // A snapshot run's offscreen frame buffer of the pictures' size; the
    // swap chain then shows it scaled down. Null otherwise.
    gpu::Target* snapshotTarget = nullptr;
    bool rendering = false;
    bool closing = false;
    double lastDraw = 0;
    double lastClickTime = -10.0;
    float lastClickX = 0;
    float lastClickY = 0;
    int clickCount = 0;
    bool contextMenuPending = false;
    ContextMenu contextMenu;
    float contextMenuX = 0;
    float contextMenuY = 0;
    std::string title = "Cadrell Quor";
    bool firstFrameDone = false;
};

class DocWindow {
public:
    void* shellWindow = nullptr;  // the shell's record, set by createWindow
    std::unique_ptr<WindowGraphics> graphics;
    int id = 0;
    float scale = 1.0f;
    int pixelWidth = 1;
    int pixelHeight = 1;
    bool dirty = true;
    int cursor = 0;

    bool hasApp() const;
    AppHost* app() const;
    // One frame; without `update` only the drawing runs.
    void render(bool update);

    // Input from the shell, positions in pixels of the window's panel.
    void mouseButton(int button, bool down, float x, float y);
    void mouseMoved(float x, float y);
    void mouseLeft();
    void wheel(float dx, float dy);
    void resize(int width, int height, float scale);
    // True when the window took the key; false leaves it to the system and
    // the menu bar. `character` is what the key types without modifiers.
    bool keyDown(const PhysicalKey& key, bool repeat, const KeyState& state, std::uint32_t character);
    bool keyUp(const PhysicalKey& key);
    void character(std::uint32_t codePoint, bool ctrlChord);
    void focusChanged(bool hasFocus);
    void drop(const std::vector<std::string>& paths, float x, float y);
    void dragHover(const std::vector<std::string>& paths, float x, float y);
    void dragLeft();
    // The item chosen in the window's context menu (0: none).
    void contextChosen(int id);

    // Lets go of the window's swap chain (before its native window goes).
    void releaseSwapChain();
    // Takes the window off the list, destroys it; the last one quits.
    void close();
    // Frees the window's app, graphics and the record itself.
    void destroy();

private:
    friend DocWindow* openWindow(const std::string& path, bool hidden);
    DocWindow();
    ~DocWindow();
    bool leftDown_ = false;
    bool altUsed_ = false;  // from an Alt chord to the next release of Alt
};

// Process-wide state of the shell core (UI thread).
std::vector<DocWindow*>& documentWindows();
DocWindow* currentWindow();
void setCurrentWindow(DocWindow* window);  // only a window of the list, or null
DocWindow* windowById(int id);
Shell* shell();
void setShell(Shell* shell);
int& exitCode();
bool& quitting();
bool& automationRun();
void setLaunchOptions(const quor::QuorOptions& options);
const quor::QuorOptions& launchOptions();
quor::QuorOptions& nextWindowOptions();

// The modifier keys the shell saw last (the app's bits).
void setModifierState(unsigned bits);
unsigned modifierBits();
// The system's double-click time (seconds) and distance (points).
void setDoubleClick(double seconds, float distance);

// System dialogs running now; the tick draws nothing while there are any.
int modalDepth();
struct ModalScope {
    ModalScope();
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
};

// Callbacks run in order by the next tick; queueing wakes the loop.
void queueLater(std::function<void()> callback);

// How long a window may wait before its next frame, in whole milliseconds
// (rounded up): 0 while it wants frames.
int windowWait(bool wantsFrames, double interval, double sinceLastDraw);

// One turn of the main loop; answers the delay in ms to the next one.
int tick();

// Makes a document window (its app later opens `path`); null when the shell
// could not make it.
DocWindow* openWindow(const std::string& path, bool hidden);
// A new window's graphics: its size, the device, a target from `makeTarget`
// at that size, then its app with the launch options.
bool startGraphics(DocWindow& window, const std::function<gpu::Target*(int, int)>& makeTarget, int pixelWidth,
                   int pixelHeight, float scale);
// One frame of the current target, `target` of `width` x `height` pixels:
// the texture of a `pictureWidth` x `pictureHeight` picture whole and
// centred on black.
void drawPictureFitted(std::int32_t texture, int pictureWidth, int pictureHeight, gpu::Target& target, int width,
                       int height);
// The centred rectangle of that picture scaled to fit (x, y, w, h in pixels).
void fitPicture(int pictureWidth, int pictureHeight, int width, int height, int& x, int& y, int& w, int& h);
// Runs an "app:" command in the shell core, any other through the window's app.
void runCommand(DocWindow* window, const std::string& command);
void closeAll();
// Takes every window down at the end of the run.
void shutdownWindows();

}  // namespace cq::app
