#pragma once
// The scopes of a document window: the waveform and the three other scopes,
// switched on per timeline, fed from the compositor's scope copy of the
// viewer's frame, drawn over a corner of the viewer's picture or into
// palette windows, and shown beside the picture while a colour control is
// dragged. The viewer panel calls the per-frame entry points; the shell's
// scope windows reach it through the slots `installScopes` fills.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dravkit/ui/rect.h"
#include "dravkit/ui/ui.h"
#include "quor/viewer/scope.h"

struct NVGcontext;

namespace dravkit::sequence {
class Json;
}

namespace quor {

class QuorApp;
class CompositorOutputs;
class ReadbackRing;
struct ToolPicture;
struct ToolWindowOwners;

// The compositor's copy of the viewer's frame for the scopes.
struct ScopePicture {
    std::int32_t texture = 0;  // the GPU layer's id, 0 when none this frame
    int width = 0, height = 0;
};
ScopePicture scopePictureOf(const CompositorOutputs* outputs);

class ViewerScopes {
public:
    ViewerScopes(QuorApp& app, NVGcontext* vg);
    ~ViewerScopes();
    ViewerScopes(const ViewerScopes&) = delete;
    ViewerScopes& operator=(const ViewerScopes&) = delete;

    // While set, every scope that is on shows in its palette, none over the viewer.
    void setPalettesHosted(bool hosted) { hosted_ = hosted; }
    bool palettesHosted() const { return hosted_; }
    // When set, asked once a frame whether the shell offers scope windows.
    std::function<bool()> palettesOffered;

    // Once a frame before the compositor makes the viewer's frame: makes and
    // lets go of scopes and asks `outputs` (may be null) for a scope copy when one is due.
    void updateCapture(CompositorOutputs* outputs, double now);
    // After the viewer's picture: captures `frame`, works the scopes'
    // controls and draws them over `picture` (the part of the picture on
    // screen). `freshPicture`: the compositor made a new picture this frame.
    void drawOver(dravkit::ui::Ui& ui, const dravkit::ui::Rect& picture, const ScopePicture& frame,
                  bool freshPicture);

    // A colour control's drag started (`key` may be empty; `label` names it).
    void showWhileDragging(const std::string& label, const std::string& key);
    // A colour control's drag goes on this frame though the toolkit does not report it.
    void stillDragging() { stillDragging_ = true; }
    // Each frame: the scope shown for a drag, beside the picture.
    void drawWhileDragging(dravkit::ui::Ui& ui, const dravkit::ui::Rect& library, const dravkit::ui::Rect& viewer);
    int shownWhileDragging() const { return shownKind_; }

    // After the window's frame: each open palette's surface.
    void drawPalettes();

    // "view.scope.parade", ".histogram", ".vectorscope" and their ".on" and ".off" forms.
    std::optional<std::string> command(const std::string& name, const std::string& via);
    // Lets the waveform go (turned off); answers its statistics line.
    std::string releaseWaveform();
    std::string palettesText() const;

    // The shell's scope windows, kinds 0-3.
    bool paletteWanted(int kind) const;
    void paletteChanged(int kind, bool open, float width, float height, float scale);
    // Events: 0 move, 1 press, 2 release, 3 wheel, 4 leave.
    void paletteInput(int kind, int event, float x, float y, float wheel);
    bool paletteSurface(int kind, ToolPicture& picture) const;
    void closePalette(int kind, const std::string& why);

    VideoScope* scope(int kind) const { return kind >= 0 && kind <= 3 ? scopes_[kind].get() : nullptr; }

private:
    struct Palette {
        bool drawn = false;
        float width = 0, height = 0, scale = 1;
        dravkit::ui::Input input;
        std::unique_ptr<ReadbackRing> ring;
    };
    // One description line per turn-on, after the second result of a fresh picture.
    struct Description {
        bool done = false;
        std::int64_t target = -1;
    };

    dravkit::sequence::Json& state() const;
    bool on(int kind) const;
    bool active(int kind) const;
    bool shotPending() const;
    void make(int kind);
    void letGo(int kind);
    void feed(int kind, const ScopePicture& frame, bool immediate);
    void overViewer(dravkit::ui::Ui& ui, int kind, const dravkit::ui::Rect& picture);
    void describe(int kind, bool freshPicture);
    std::string placement(int kind) const;
    // Runs the commands a scope's controls asked for; true when it was closed.
    bool act(int kind, const ScopeAction& action);
    void resetPaletteInput(Palette& palette);

    QuorApp& app_;
    NVGcontext* vg_;
    bool hosted_ = false;
    std::array<std::unique_ptr<VideoScope>, 4> scopes_;
    std::array<Palette, 4> palettes_;
    std::array<Description, 4> descriptions_;
    double frameTime_ = 0;
    bool captureAtOnce_ = false;
    int lastBefore_ = -1;  // the measured side last seen (-1 none yet)
    double lastGain_ = 1;
    dravkit::ui::Rect visible_;
    // The scope shown while a colour control is dragged.
    int shownKind_ = -1;
    std::string shownLabel_;
    bool shownLogged_ = false;
    bool stillDragging_ = false;
};

// Fills the app's scope slots and the shell's scope windows (`owners` may be
// null) from one `ViewerScopes`, which the slots share with the caller.
std::shared_ptr<ViewerScopes> installScopes(QuorApp& app, NVGcontext* vg, ToolWindowOwners* owners);

}  // namespace quor
