#pragma once
// What the inspector panel keeps: the process-wide preferences, a window's
// panel state, the output settings its pages edit and the Blend popup's
// state.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "dravkit/sequence/json.h"
#include "dravkit/sequence/records.h"
#include "dravkit/ui/rect.h"

struct NVGcontext;
struct NVGcolor;

namespace quor {

// Shared by every window of the process; the host keeps them through the hooks.
struct InspectorPrefs {
    std::string block;     // "timeline", "track", "group:ID"; empty: the timeline
    std::string clipView;  // "clip", "video", "sound"; empty: the Clip view
    bool tall = false;     // the inspector the window's whole height
    std::set<std::string> keptSections;
    std::function<void(const std::string&)> onBlock, onClipView, onSections;
    std::function<void(bool)> onTall;

    // The kept keys joined by ",", or "none".
    std::string keptText() const;
    // Tells onSections, when installed.
    void sectionsChanged() const;
};
InspectorPrefs& inspectorPrefs();

// The output settings of a track, a library group or the master as the
// output pages show and edit them.
struct OutputFields {
    bool layered = true;  // a track or a group: it has a Blend
    bool enabled = true;
    bool mute = false;
    bool solo = false;
    double opacity = 1.0;
    double volumeDb = 0;
    double pan = 0;
    std::string blend = "normal";
    double scale = 1.0;
    double x = 0;
    double y = 0;
    double rotation = 0;
    bool flipH = false;
    bool flipV = false;
    dravkit::sequence::Json grade;
    dravkit::sequence::Json effects;
    dravkit::sequence::KeyframeMap keyframes;
};

// What a page hands the output pages: every change is one call, which makes
// or joins the undo step.
using OutputEdit = std::function<void(OutputFields&)>;
using OutputApply = std::function<void(const std::string& label, const OutputEdit& edit, bool merge)>;

// 0: a track's or group's whole page; 1: the master's picture part; 2: the
// sound part only.
enum class OutputPart : int { whole = 0, masterPicture = 1, sound = 2 };

// The window's Blend popup: what the last drawn Blend button left, and what
// the menu shown holds until it is answered.
struct BlendPopup {
    std::string ownerLabel;
    std::string current = "normal";
    OutputApply apply;
    dravkit::ui::Rect button;
    bool armed = false;
    int scriptedChoice = -1;
    // The owner and callback of the menu on screen: a late answer goes to
    // the output whose menu it was, whatever page drew since.
    std::string shownOwner, shownCurrent;
    OutputApply shownApply;
};

constexpr int kBlendMenuFirstId = 4600;

// A window's panel state between frames.
struct InspectorPanel {
    float scroll = 0;
    float contentHeight = 0;
    bool revealPages = false;
    int revealFrames = 0;
    double cadrellRefusedAt = -1;
    int cadrellPage = 0;
    std::vector<std::string> groupCells;
    bool blendRowDrawn = false;
    // The scroll bar's track as last drawn; width 0 when the content fitted.
    dravkit::ui::Rect scrollTrack;
    // Which block the last frame showed and the last lines logged.
    std::string block;
    std::string loggedBlock;
    // The item block's last logged Auto Cadrell title and lead-in.
    std::string loggedCadrellTitle, loggedLeadIn;
    std::int64_t nothingFrame = -2;  // the frame the nothing-selected line was last seen
    std::string cellsText;
    // The inspector's hover text of this frame.
    std::string hoverText;
    // The scroll bar's thumb while it is dragged.
    bool scrollDragging = false;
    float scrollGrabY = 0;
};

// The id of an inspector control: FNV-1a of "inspector." and its name.
std::uint32_t inspectorId(const std::string& name);
// The 15 x 11 icon of a tall-layout button.
void drawLayoutIcon(NVGcontext* vg, const dravkit::ui::Rect& button, bool leftSide, bool tall,
                    const NVGcolor& colour);
// A section's triangle around (cx, cy): pointing down when open, else right.
void drawDisclosure(NVGcontext* vg, float cx, float cy, bool open, const NVGcolor& colour);
// A keyframe diamond around (cx, cy): filled when a key is there, else outlined.
void drawKeyDiamond(NVGcontext* vg, float cx, float cy, float half, const NVGcolor& colour, bool filled);
// The colour when the flag is set, else the toolkit's text colour.
NVGcolor colourOr(bool flag, const NVGcolor& colour);
// The index of a group colour's name, -1 when it is none.
int groupColourIndex(const std::string& colourName);
// An output channel's address for key descriptions.
struct AnimChannel;
AnimChannel outputChannel(const std::string& key);
bool hasKeys(const dravkit::sequence::KeyframeMap& keyframes, const std::string& key);

}  // namespace quor
