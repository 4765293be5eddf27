#pragma once
// The floating tool windows of a document window: scope windows and effect
// palettes in palette frames (placed where the user last left one, their
// body sizes remembered), and Motion Editor windows. Their owners draw the
// pictures; this makes, places, syncs, presents and closes the windows and
// routes their input back. The native side is the shell's
// ToolWindowPlatform; everything here runs on the UI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cq/app/doc_input.h"
#include "cq/app/shortcut_chords.h"

namespace cq::gpu {
struct Target;
}

namespace quor {
struct ToolPointer;
struct ToolWindowOwners;
}

namespace cq::app {

class DocWindow;
struct ContextItem;
struct ContextMenu;

enum class ToolWindowKind : int { Scope = 0, EffectPalette = 1, MotionEditor = 2, Viewer = 3 };
// "scope", "effect-palette", "motion-editor", else "viewer": the log tag.
const char* toolWindowKindName(ToolWindowKind kind);

// A rectangle in pixels.
struct ToolRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Palette frame metrics in points.
inline constexpr float kPaletteCaption = 26;
inline constexpr float kPaletteBorder = 4;
inline constexpr float kPaletteMinWidth = 300;
inline constexpr float kPaletteMinHeight = 186;
inline constexpr float kCascadeStep = 26;
// The Motion Editor window's menu bar over its body, in points.
inline constexpr float kMenuBarHeight = 22;

struct ToolWindow {
    ToolWindowKind kind = ToolWindowKind::Scope;
    std::string name;
    int scopeIndex = -1;
    DocWindow* document = nullptr;
    void* frame = nullptr;  // the platform's record; null once destroyed
    gpu::Target* swapChain = nullptr;
    int bodyWidth = 1;  // pixels, at least 1
    int bodyHeight = 1;
    std::string title;
    std::string raiseToken;
    bool active = false;
    bool closed = false;  // hidden, destroyed by the next sync
    std::string sizesKey;
    bool owned = false;   // an owned window over the document (not its child)
    std::uint64_t lastUse = 0;
    std::string placement;  // how it was placed, for the log
    bool fullScreen = false;  // the Video Window covers a display
    int displayNumber = 0;    // that display, counted from 1
    bool enabled = true;      // false while its document's export holds it

    bool isPalette() const { return kind == ToolWindowKind::Scope || kind == ToolWindowKind::EffectPalette; }
    float scale() const;  // the document window's pixels per point
    // The frame in the document window's client pixels.
    ToolRect rectInDocument() const;

    // Tells the owner the body's size in points, whether shown, and the scale.
    void reportBodySize(bool shown);
    // Reads the body size from the frame's layout; on a change resizes the
    // swap chain, reports it and marks the document for drawing.
    bool updateBodySize();
    // The user closed the window (`reason` for the owner): the owner is told
    // at once, the window hidden and marked closed for the next sync.
    void closeByUser(const std::string& reason);
    void setActive(bool active);
    // Makes this Motion Editor the active one of its document: the others
    // hear that they are not.
    void activateEditor();
    // A pointer event of the body in pixels; the owner gets points.
    void sendPointer(int phase, float x, float y, float wheel, unsigned flags, int clicks);
    // A button of the body: 0 left, 1 right; `clicks` 2 for a double click.
    void pointerButton(int button, bool down, float x, float y, int clicks);
    // Keys and typed text that reach the body; true when taken.
    bool keyDown(const PhysicalKey& key, bool repeat, const KeyState& state, std::uint32_t character);
    bool keyUp(const PhysicalKey& key);
    void typed(const std::string& utf8);
    // The end of a move or resize of a palette frame by the user: clamps it,
    // refreshes the body, remembers place and size and writes palettes.json.
    void moveEnded();
    // Lets go of the swap chain and the native window; tells the owner the
    // body is no longer shown when asked. The record stays for the caller.
    void destroy(bool tellOwner);
};

// A display of the machine in the system's order: what menus and logs call
// it, its whole area and its work area in screen pixels.
struct DisplayInfo {
    int number = 0;  // counted from 1
    std::string name;
    ToolRect area;
    ToolRect work;
};

// Where a native popup menu opens: a point in the frame's client pixels,
// the menu's top-left there, or its top-right when `rightAligned`.
struct PopupAnchor {
    int x = 0;
    int y = 0;
    bool rightAligned = false;
};

// The native side of tool windows, given by a shell that has them.
class ToolWindowPlatform {
public:
    virtual ~ToolWindowPlatform() = default;
    // Makes the frame with its body at `rect` (document client pixels; for
    // a palette the whole frame, for another kind its client area), shows
    // and raises it; false with the reason when it cannot.
    virtual bool createFrame(ToolWindow& window, const ToolRect& rect, std::string& error) = 0;
    virtual void destroyFrame(ToolWindow& window) = 0;
    virtual void setTitle(ToolWindow& window, const std::string& title) = 0;
    virtual void hide(ToolWindow& window) = 0;
    virtual void raise(ToolWindow& window) = 0;
    virtual ToolRect frameRect(const ToolWindow& window) = 0;
    virtual void setFrameRect(ToolWindow& window, const ToolRect& rect) = 0;
    // A swap chain on the body; null when none can be made.
    virtual gpu::Target* makeSwapChain(ToolWindow& window, int width, int height) = 0;
    // The work area of the document's display, in its client pixels.
    virtual ToolRect workArea(const DocWindow& document) = 0;
    // Shows a context menu over the body at (x, y) points in it; the choice
    // goes to the document window. False when it could not.
    virtual bool showContextMenu(ToolWindow& window, const ContextMenu& menu, float x, float y) = 0;
    // The machine's displays, listed afresh.
    virtual std::vector<DisplayInfo> displays() = 0;
    // Puts the Video Window full screen over `display`, kept above, or (null)
    // in a window of its client size `clientWidth` x `clientHeight` pixels
    // centred on the work area of the display it is on. Never takes the keys.
    virtual void placeVideoWindow(ToolWindow& window, const DisplayInfo* display, int clientWidth,
                                  int clientHeight) = 0;
    // A popup menu over the frame; `chosen` hears the chosen id once the
    // menu has closed (0 when none was). False when it could not be shown.
    virtual bool popupMenu(ToolWindow& window, const std::vector<ContextItem>& items, const PopupAnchor& anchor,
                           std::function<void(int)> chosen) = 0;
    // Lets the frame (and so its body) take input or not; the document's
    // export holds its palettes and editors.
    virtual void setEnabled(ToolWindow& window, bool enabled) = 0;
    // Greys the document window's close button while its export holds it.
    virtual void setDocumentClosable(DocWindow& document, bool closable) = 0;
    // The frame's client size in pixels (the body's frame for a palette).
    virtual ToolRect clientRect(const ToolWindow& window) { return frameRect(window); }
};

// The next value of the process-wide use counter (a new window, a click).
std::uint64_t nextToolWindowUse();

// The process-wide list, in creation order (all document windows).
std::vector<std::unique_ptr<ToolWindow>>& toolWindows();
ToolWindow* findToolWindow(const DocWindow* document, ToolWindowKind kind, const std::string& name);
// The owners of a document window's tool windows; null without an app.
quor::ToolWindowOwners* toolWindowOwners(const DocWindow* document);

// The body of a frame of `kind` laid out in a frame of that pixel size.
void toolBodySize(ToolWindowKind kind, int frameWidth, int frameHeight, float scale, int& width, int& height);

// Makes, places and shows a tool window; null when the shell has no tool
// windows or the window could not be made (logged).
ToolWindow* createToolWindow(DocWindow& document, ToolWindowKind kind, const std::string& name,
                             const std::string& title, float bodyWidth, float bodyHeight, int cascadeIndex);
// Keeps a palette rectangle (document client pixels) inside the document;
// `heightCut` is set when its height had to be cut.
void clampToolWindowRect(const ToolWindow& window, ToolRect& rect, bool* heightCut = nullptr);
// Brings the document's tool windows into line with what their owners want.
void syncToolWindows(DocWindow& document);
// Copies each owner's picture into its window's swap chain.
void presentToolWindows(DocWindow& document);
// Shows the context menu the app asked for over the palette or Motion Editor
// it belongs to; false when it belongs to none (the document shows it).
bool showToolWindowContextMenu(DocWindow& document, const ContextMenu& menu, float x, float y);
// Esc in the document: closes its scope window used last; true when it did.
bool closeToolWindowOnEsc(DocWindow& document);
// Destroys every tool window of a closing document window.
void closeToolWindowsOf(DocWindow& document);

// What a key press in a tool window's body does.
struct ToolKeyDecision {
    enum Kind {
        NotHandled,  // left to the system
        Close,       // Esc in a scope window: hide it
        ToDocument,  // the document window's own key handling decides
        RunCommand,  // the document's command `command`
        Swallow,     // taken, nothing runs (a held shortcut)
        ToOwner,     // a key event with `keyCode` for the window's owner
    };
    Kind kind = NotHandled;
    std::string command;
    int keyCode = -1;
    bool activateEditor = false;  // a Layer menu chord in a Motion Editor
};
ToolKeyDecision decideToolKey(ToolWindowKind kind, const PhysicalKey& key, bool repeat, const KeyState& state,
                              const std::vector<Shortcut>& accelerators, bool editingText);

// Printable text of a tool window's typing as UTF-8: control characters,
// DEL and ill-formed sequences (lone surrogates among them) dropped.
std::string toolTypedText(const std::string& utf8);

}  // namespace cq::app
