#pragma once
// The owners of a document window's floating tool windows: the viewer's
// scope windows, the effect palettes and the Motion Editors. Each subsystem
// fills its slots; an empty slot wants no window and hears nothing, so the
// shell runs without them. The shell reads the lists once a frame and
// reports back sizes, input and closes by the window's name.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dravkit/ui/key_event.h"
#include "dravkit/ui/menu.h"

namespace quor {

// What an owner drew for its window this frame: a GPU texture (the GPU
// layer's handle, 0 for none) and its size in pixels.
struct ToolPicture {
    std::int32_t texture = 0;
    int width = 0;
    int height = 0;
};

// A pointer event of a window's body, in points in the body. Phases: 0 move,
// 1 press, 2 release, 3 wheel (notches), 4 leave. Flags are the app's
// modifier bits (2 added for a right press).
struct ToolPointer {
    int phase = 0;
    float x = 0;
    float y = 0;
    float wheel = 0;
    unsigned flags = 0;
    int clicks = 0;
};

// The body size of a window as its owner draws it.
struct ToolBodySize {
    float width = 0;   // points
    float height = 0;  // points
    bool shown = false;
    float scale = 1;   // pixels per point to draw at
};

// The viewer's scope windows, by scope number 0-3.
struct ScopeWindows {
    std::function<bool(int scope)> wanted;
    std::function<void(int scope, const std::string& reason)> close;
    std::function<void(int scope, const ToolBodySize& size)> bodySize;
    std::function<void(int scope, const ToolPointer& pointer)> pointer;
    std::function<bool(int scope, ToolPicture& picture)> picture;
};

struct EffectPalettes {
    // One palette's drawing record (defined with the graphs that read it).
    struct Palette;

    // The identity of a palette: a kind letter ("v" a video effect, "a" a
    // sound's, others for other kinds), the owner's type ("clip", ...) and
    // id, the effect's id (a clip's native effect: its uid), its index in the
    // owner's list, its display name, a further text and index.
    struct Key {
        std::string kind, ownerType, owner, effect;
        int index = 0;
        std::string displayName, further;
        int furtherIndex = -1;

        // "v|clip|i24": the kind and the owner.
        std::string ownerText() const { return kind + "|" + ownerType + "|" + owner; }
        // "v|clip|i24|fx1" for the kinds "v" and "a"; empty for the others.
        std::string text() const { return kind == "v" || kind == "a" ? ownerText() + "|" + effect : std::string(); }
    };

    // An open palette as listed each frame.
    struct Listed {
        std::string name;
        std::string title;
        std::string viewKind;    // "au": an audio unit's own view
        std::string raiseToken;  // a new value brings the window to the front
        std::string sizeText;    // "WxH" in points, may be empty
        std::string effectId;    // empty when the palette names none
    };

    std::function<std::vector<Listed>()> list;
    std::function<void(const std::string& name, const std::string& reason)> close;
    std::function<void(const std::string& name, const std::string& why)> noOwnView;
    std::function<void(const std::string& name, const ToolBodySize& size)> bodySize;
    std::function<void(const std::string& name, bool active)> setActive;
    std::function<void(const std::string& name, const ToolPointer& pointer)> pointer;
    std::function<void(const std::string& name, const dravkit::ui::KeyEvent& key)> key;
    std::function<void(const std::string& name, const std::string& utf8)> typed;
    std::function<bool(const std::string& name, ToolPicture& picture)> picture;
    // The palette whose context menu the app's frame asked for; empty for none.
    std::function<std::string()> contextMenuOwner;
    // The palette's corner menu; empty when it is gone or not shown.
    std::function<dravkit::ui::Menu(const std::string& name)> cornerMenu;
};

struct MotionEditors {
    struct Listed {
        std::string name;
        std::string title;
        std::string raiseToken;
    };

    std::function<std::vector<Listed>()> list;
    std::function<void(const std::string& name, const std::string& reason)> closeEditor;  // keeps its state
    std::function<void(const std::string& name, const ToolBodySize& size)> bodySize;
    std::function<void(const std::string& name, bool active)> setActive;
    std::function<void(const std::string& name, const ToolPointer& pointer)> pointer;
    std::function<void(const std::string& name, const dravkit::ui::KeyEvent& key)> key;
    std::function<void(const std::string& name, int keyCode)> keyUp;
    std::function<void(const std::string& name, const std::string& utf8)> typed;
    std::function<bool(const std::string& name)> editingText;
    std::function<bool(const std::string& name, ToolPicture& picture)> picture;
    // The editor whose context menu the app's frame asked for; empty for none.
    std::function<std::string()> contextMenuOwner;
    // Whether a "motion.layer." command can run in the active editor.
    std::function<bool(const std::string& command)> layerCommandEnabled;
};

// The viewer's side of the Video Window.
struct VideoWindowOwner {
    // The window opened (its picture's width in pixels) or closed.
    std::function<void(bool open, int pictureWidth, bool edr)> shown;
    // The viewer's current frame to show in it.
    std::function<bool(ToolPicture& picture)> picture;
};

// What a scripted snapshot asks of the tool windows.
struct SnapshotLayout {
    int pixelWidth = 0;  // the snapshot's size; zero when none is set up
    int pixelHeight = 0;
    float pointWidth = 0;
    float pointHeight = 0;
    // The window's area that the palettes are laid out against (points);
    // used when both sides are above 1.
    float areaX = 0, areaY = 0, areaWidth = 0, areaHeight = 0;
};

struct ToolWindowOwners {
    ScopeWindows scopes;
    EffectPalettes effectPalettes;
    MotionEditors motionEditors;
    VideoWindowOwner videoWindow;
    // Set by the shell's sync: tool windows are native windows here (the
    // viewer offers scope windows 1 to 3 only then).
    bool nativeToolWindows = false;
    // Pixels per point of a scripted snapshot; 0 when none is set.
    std::function<float()> snapshotScale;
    std::function<SnapshotLayout()> snapshotLayout;
    // Set by the shell: draws the window's open palettes and Motion Editors
    // into a snapshot's RGBA picture, saying what it drew.
    std::function<bool(std::vector<std::uint8_t>& rgba, int width, int height, std::string& account)>
        drawIntoSnapshot;
};

}  // namespace quor
