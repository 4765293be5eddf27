#pragma once
// The timeline panel of one document window: the view over time and over the
// rows, the laid-out rows of the last frame, the selections, and the state
// that gestures and painters keep between frames. `draw` lays the panel out
// and paints it anew every frame (quor/timeline/panel.cpp); the view's
// arithmetic, the selection, the height zoom and the ruler with its scroll
// strip live in files of their own beside it.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dravkit/sequence/records.h"
#include "compat/nanovg/nanovg.h"
#include "dravkit/ui/rect.h"
#include "dravkit/ui/ui.h"
#include "quor/edit/common.h"
#include "quor/anim/channels.h"
#include "quor/timeline/drag_state.h"
#include "quor/timeline/peak_meters.h"
#include "quor/timeline/render_map.h"
#include "quor/timeline/shown_facts.h"
#include "quor/timeline/snap/snapper.h"
#include "quor/timeline/thumbnail_cache.h"
#include "dravkit/ui/waveform.h"

namespace quor {

class CadrellItems;
struct DropPlan;
struct MediaDrag;
struct TimelineFrame;

// The index of the first track of the list that holds an item with the
// item's id; -1 when none does.
std::int32_t trackIndexOfItem(const std::vector<const dravkit::sequence::Track*>& tracks,
                              const dravkit::sequence::Item& item);

class Timeline {
public:
    using Rect = dravkit::ui::Rect;
    using Sequence = dravkit::sequence::Sequence;
    using Track = dravkit::sequence::Track;
    using Item = dravkit::sequence::Item;

    // Fixed sizes of the panel, in points.
    static constexpr float kHeaderWidth = 152;
    static constexpr float kRightMargin = 10;
    static constexpr float kRulerHeight = 26;
    static constexpr float kStripHeight = 8;
    static constexpr float kRowGap = 2;
    static constexpr float kDefaultRowHeight = 58;

    // One laid-out track row of a frame; it points into the sequence shown
    // that frame and is valid for that frame only.
    struct Row {
        const Track* track = nullptr;
        float y = 0;       // top, already moved by the vertical scroll
        float height = 0;  // without the track's automation lanes
    };

    // What a pointer edit does; any other value counts as none.
    enum GestureKind : std::int32_t {
        kGestureNone = 0,
        kGestureMove = 1,  // also a copy and a swap
        kGestureResize = 2,
        kGestureRoll = 3,
        kGestureRipple = 4,
        kGestureSlip = 5,
        kGestureSlide = 6,
        kGestureRippleGap = 7,
        kGestureTrack = 8,
        kGestureTrackHeight = 9,
    };

    // What a press at a point would start; kind 0 starts nothing.
    struct GestureTarget {
        std::int32_t kind = kGestureNone;
        bool tail = false;
        std::string itemId;
        std::string otherItemId;
        std::string trackId;
        std::int64_t targetFrame = 0;
        std::int32_t cursor = 0;
        std::string hint;
    };

    // A pointer or key edit under way. Every update applies the edit again to
    // the sequence as it was at the press (`base`); the release commits the
    // last draft as one undo step.
    struct Gesture {
        std::int32_t kind = kGestureNone;
        bool tail = false;  // the grabbed edge is the item's end
        std::string itemId;
        std::string otherItemId;  // a roll's item right of the cut
        std::string trackId;
        std::set<std::string> movingIds;
        Sequence base;
        float startX = 0, startY = 0;
        double startFrame = 0;
        std::int64_t targetFrame = 0;
        float lastY = 0;
        bool copy = false;
        bool swap = false;
        bool trackOnly = false;
        bool begun = false;     // left the press box, or begun by keys
        bool timeFree = false;  // a move's time offset follows the pointer
        bool offLanes = false;  // a release removes the moved items
        std::int64_t offset = 0;
        std::int32_t trackOffset = 0;
        std::string refusal;
        std::int32_t cursor = 0;
        std::string description;
        std::optional<Snapper::Target> snap;
        bool byKeys = false;
        bool slipTool = false;
        bool fine = false;
        bool byFrame = false;
        bool slideTool = false;
        std::int64_t fineBaseOffset = 0;
        float fineX = 0;
        double fineFrame = 0;
        std::string motionFits;  // the animations the last draft lengthened
    };

    // The selected keyframes: one lane's owner and channel and the indexes
    // of its keys.
    struct KeySelection {
        FxOwner owner;
        AnimChannel channel;
        std::set<std::int32_t> keys;
        bool empty() const { return keys.empty(); }
        void clear() { *this = KeySelection(); }
    };

    // One automation lane laid out this frame: under the track `key` (empty
    // for the master's lanes), its top with the scroll applied.
    struct LaneRow {
        std::string key;
        FxOwner owner;
        AnimChannel channel;
        float y = 0;
        float height = 0;
        bool collapsed = false;
    };

    // A keyframe of a lane; index -1 for none.
    struct KeyRef {
        FxOwner owner;
        AnimChannel channel;
        std::int32_t index = -1;
    };

    // A keyframe (`key` >= 0) or line drag on a lane. Every move starts again
    // from the keys at the press, so moving back restores them exactly.
    struct KeyDrag {
        FxOwner owner;
        AnimChannel channel;
        std::int32_t key = -1;
        std::int32_t lineFirst = -1;
        std::int32_t lineSecond = -1;
        std::vector<dravkit::sequence::Keyframe> keysAtPress;
        float pressX = 0, pressY = 0;
        bool moved = false;
        bool timeUnlocked = false;
        bool stepped = false;  // its undo step is made; later moves join it
    };

    // A lane's height grip dragged; nothing is stored before the release.
    struct LaneHeightDrag {
        FxOwner owner;
        AnimChannel channel;
        std::string text;
        float startY = 0;
        std::int32_t startHeight = 0;
        std::int32_t height = 0;
    };

    // The selected cut point between two items.
    struct EditPoint {
        std::string outgoing;
        std::string incoming;
        std::int64_t frame = 0;
        std::int32_t side = 0;  // 0 outgoing, 1 incoming, 2 centre
    };

    // The scroll strip's drag: the span it stood for at the press, where the
    // thumb was grabbed, and its states.
    struct StripDrag {
        double span = 0;
        float grab = 0;
        bool dragging = false;
        bool hot = false;
    };

    // The span chosen with the Range Selection tool.
    struct RangeSelection {
        std::vector<std::string> trackIds;
        std::int64_t from = 0;
        std::int64_t to = 0;
    };

    // A border queued by the item painter, stroked over all rows.
    struct OutlineBox {
        float x = 0, y = 0, width = 0, height = 0, radius = 0;
        NVGcolor colour{};
        float strokeWidth = 1;
    };

    // An item's group colour; `found` is false outside any known group.
    struct GroupColour {
        NVGcolor colour{};
        bool found = false;
    };

    struct Point {
        float x = 0, y = 0;
    };

    struct SavedView {
        double start = 0;
        double framesPerPoint = 0;
        bool kept = false;
    };

    // The thumb of the scroll strip: the visible span's ends and the thumb
    // as drawn (at least 6 points wide, inside the strip).
    struct StripThumb {
        float x0 = 0, x1 = 0;
        float x = 0, w = 0;
    };

    // The ruler's tick step: the first of the candidate steps whose width
    // reaches 96 points.
    struct RulerStep {
        double seconds = 0;
        std::int64_t frames = 1;
    };

    // --- the panel's frame (panel.cpp) ----------------------------------------
    void draw(TimelineFrame& frame, const Rect& panel);
    std::string describeLayout(const Sequence& sequence) const;
    std::vector<Row> layoutRows(const Sequence& sequence, float top) const;
    float contentHeight(const Sequence& sequence) const;
    // The frame's cursor and hint out-fields, each where the frame has one.
    void setGestureOutcome(TimelineFrame& frame, std::int32_t cursor, const std::string& text);

    // --- gestures and drafts (gestures.cpp, drafts.cpp, drag_update.cpp) -------
    void beginGesture(TimelineFrame& frame, const GestureTarget& target, float x, float y, std::uint32_t modifiers);
    void dragGesture(TimelineFrame& frame, float x, float y);
    void endGesture(TimelineFrame& frame);
    // Fills `draft` with the base and the gesture's edit; false with the
    // gesture's `refusal` set when the edit refused.
    bool makeDraft(TimelineFrame& frame, Gesture& gesture, Sequence& draft);
    edit::MediaRoom mediaRoomOf(const TimelineFrame& frame, const Item& item, double fps) const;
    std::int64_t limitEdgeOffset(const TimelineFrame& frame, const Gesture& gesture, std::int64_t offset) const;
    // The items linked to the item whose edge (its end for the tail, else its
    // start) lies where its own does, in track and item order; none with
    // Keep Pairs off.
    static std::vector<const Item*> partnersAtEdge(const Sequence& base, const std::string& id, bool tail,
                                                   bool keepPairs);
    static std::string dragGestureHint(const Gesture& gesture, std::int64_t offset, bool byFrame);
    // "Release to remove 1 clip": linked items count once.
    static std::string dragRemoveText(const Gesture& gesture);
    void cycleCutPointSide();

    // --- edits driven by keys, scripts and the live trim (key_gestures.cpp,
    // scripted_slip.cpp, live_trim.cpp) ------------------------------------------
    // Starts a gesture on the item, live at once; false, nothing changed, while
    // a gesture runs or when the open sequence has no such item.
    bool beginKeyGesture(TimelineFrame& frame, std::int32_t kind, const std::string& itemId, bool tail,
                         const std::string& otherItemId);
    // Redrafts the running gesture at `offset` frames from its start (not an
    // increment); a refused offset drops the draft.
    void dragByKeys(TimelineFrame& frame, std::int64_t offset);
    // Ends a gesture begun by keys as the pointer's release does; a pointer
    // gesture is left alone.
    void finishKeyGesture(TimelineFrame& frame);
    // Esc: drops a pointer Slip tool slip, whose draft never reached the
    // document (`changed` false); false when no such slip runs.
    bool cancelSlip(bool& changed);
    // "ID:FRAMES" or "ID#K:FRAMES": one slip as one undo step; the answer
    // begins with "Slip Clip " exactly when a slip was made.
    std::string scriptedSlip(TimelineFrame& frame, const std::string& value);
    // Picks the edit point (the one selected item's end, else the cut nearest
    // the playhead), moves the playhead there through `movePlayhead` and
    // begins the trim by keys; false when there is no edit point or the
    // gesture cannot begin.
    bool startLiveTrim(TimelineFrame& frame, const std::string& why, bool ripple,
                       const std::function<void(std::int64_t)>& movePlayhead);

    // --- what a running trim, slip or slide shows elsewhere (edit_previews.cpp);
    // records computed on demand, holding ids, never pointers ----------------
    // The room of media that has no length limit.
    static constexpr std::int64_t kUnlimitedRoom = (std::int64_t(1) << 61) - 1;
    // One slipped item: where it lies and the media left around it.
    struct SlipRoom {
        std::string itemId;
        std::string trackId;
        std::int32_t clipIndex = -1;  // an Auto Cadrell clip's index
        std::int64_t first = 0;
        std::int64_t end = 0;
        std::int64_t mediaFirst = 0;  // also the room before it
        std::int64_t roomAfter = 0;
    };
    // The viewer's four-picture view of a slip or a slide.
    struct SlipView {
        std::string itemId;
        std::int32_t clipIndex = -1;
        std::int64_t first = 0;
        std::int64_t last = 0;
        std::int64_t mediaFirst = 0;
        std::int64_t offset = 0;
        std::string beforeId;  // empty: a gap
        std::string afterId;
        bool slide = false;
        bool valid = false;
    };
    // One edit-point frame the viewer's trim preview shows.
    struct TrimFrame {
        std::string itemId;  // empty: a gap
        std::int64_t frame = 0;
        std::string label;  // "OUT", "IN", "FIRST", "LAST", "BEFORE", "AFTER"
        bool moves = false;
    };
    struct TrimFrames {
        std::vector<TrimFrame> frames;
        std::int64_t offset = 0;
        std::string kind;
        bool valid = false;
    };
    std::vector<SlipRoom> slipRooms(const TimelineFrame& frame, const Sequence& sequence) const;
    SlipView slipView(const Sequence& open, const CadrellItems* cadrellItems) const;
    TrimFrames trimFrames() const;
    // The Slip tool over an Auto Cadrell item: the hover's outcome, and a
    // press that answers why its clip cannot slip yet; true when it took the
    // pointer update.
    bool slipCadrellClip(TimelineFrame& frame, const std::vector<Row>& drawn);
    // The ghosts of the media left around each slipped clip with their
    // length pills, and the slip's log line when it changed.
    void drawSlipOverlay(TimelineFrame& frame, const Sequence& shown, const std::vector<Row>& drawn);
    std::string slipText;  // the slip's last logged line

    // The card under the pointer of a move dragged off the lanes.
    void drawRemoveCard(TimelineFrame& frame, float x, float y);

    // --- what a press would start (targets.cpp) ---------------------------------
    GestureTarget gestureTargetAt(const TimelineFrame& frame, const Sequence& sequence, float x, float y,
                                  std::uint32_t modifiers) const;
    static std::string gestureTargetHint(const GestureTarget& target);

    // --- the pointer over the track rows (tracks_pointer.cpp) -------------------
    void handleTracksPointer(TimelineFrame& frame, const Rect& tracks, const std::vector<Row>& drawn);

    // --- view arithmetic and hit tests (view_zoom.cpp) ------------------------
    static std::int64_t viewLengthOf(const Sequence& sequence);
    static std::int64_t maxViewLengthOf(const Sequence& sequence);
    // The same from a sequence's end frame and rate, for callers that have it.
    static std::int64_t viewLengthFor(std::int64_t length, double fps);
    static std::int64_t maxViewLengthFor(std::int64_t length, double fps);
    void applyPendingFit();
    void clampView(std::int64_t longest);
    void zoomToFit();
    void toggleFit();
    void zoomAbout(double factor, double frame);
    double setZoomLevel(const Sequence& sequence, double level, double frame);
    double zoomLevel(const Sequence& sequence) const;
    void showFrames(double from, double to);
    void revealFrame(std::int64_t frame);
    std::string describeView(const Sequence& sequence) const;
    // Hit tests on the rows of the last frame. The rows are matched to the
    // given sequence's tracks by position, so a sequence changed since that
    // frame is never read through stale pointers: with a different number of
    // tracks nothing is hit.
    const Item* itemAt(const Sequence& sequence, float x, float y) const;
    const Track* trackAt(const Sequence& sequence, float y) const;
    bool isOverTracks(float x, float y) const;
    bool isOverHeaderOrRuler(float x, float y) const;
    bool isAboveRows(float y) const;
    std::vector<std::int64_t> editPoints(const Sequence& sequence, const CadrellItems* cadrellItems) const;

    // Frames and x of the lanes, both ways.
    double frameAtX(float x) const { return double(x - lanesX) * framesPerPoint + viewStart; }
    float xOfFrame(double frame) const { return float((frame - viewStart) / framesPerPoint + lanesX); }

    // --- track height zoom (height_zoom.cpp) ----------------------------------
    float trackRowHeight(const Track& track) const;
    float setTrackHeightScale(const Sequence& sequence, double factor, float anchorY);
    std::string describe(const Sequence& sequence) const;

    // --- selection (selection.cpp) ---------------------------------------------
    void setSelection(std::set<std::string> ids, std::string anchor);
    void selectAll(const Sequence& sequence);
    void clickSelect(const Sequence& sequence, const Item* item, const Track* track, std::uint32_t modifiers);
    // True when an item was selected.
    bool selectNeighbour(const Sequence& sequence, int dx, int dy);
    void selectCadrellClips(std::string itemId, std::int32_t anchor, std::set<std::int32_t> clips);
    void pruneSelection(const Sequence& sequence);
    // Empties the item and Auto Cadrell clip selections; the keys, the
    // current track and the cut point stay.
    void clearSelection();

    // --- ruler, scroll strip and wheel (ruler.cpp) -----------------------------
    static RulerStep rulerStep(double fps, double framesPerPoint);
    static StripThumb stripThumb(const Rect& strip, double span, double start, double visible);
    void drawRuler(TimelineFrame& frame, const Rect& ruler);
    void drawScrollStrip(TimelineFrame& frame, const Rect& strip);
    void dragScrollStrip(TimelineFrame& frame, const Rect& strip);
    void handleWheelAndPan(TimelineFrame& frame, const Rect& panel);

    // --- items (items.cpp, label_band.cpp) and overlays (overlays.cpp) ---------
    GroupColour groupColourOf(const TimelineFrame& frame, const Item& item) const;
    // Paints an item's label band; the rect of its "fx" mark, all zero when none.
    Rect drawLabelBand(TimelineFrame& frame, const Rect& band, NVGcolor fill, const std::string& label,
                       std::int32_t iconKind, float reserve, bool hasActivePlugins);
    // Logs on described frames which fill every grouped item gets, when it changed.
    void describeGroupFills(TimelineFrame& frame, const Sequence& sequence);
    // The selected items' borders, logged when they changed; empty when none.
    std::string describeOutlines() const;

    // --- context menus, track actions, gaps and explode (context_menus.cpp,
    // track_actions.cpp, close_gap.cpp) ------------------------------------------
    // False, with nothing changed, when the open sequence has no such item.
    bool openItemMenu(TimelineFrame& frame, const std::string& itemId, float x, float y);
    // `atFrame` is the frame under a lane's context click, -1 from the header.
    void openTrackMenu(TimelineFrame& frame, const Track& track, float x, float y, std::int64_t atFrame);
    // A context click on the lanes: the menu of the item under it, else of
    // its track with the frame under it; false when over neither.
    bool contextClick(TimelineFrame& frame, float x, float y);
    bool openTrackMenuByLabel(TimelineFrame& frame, const std::string& label);
    bool openTrackMenuAt(TimelineFrame& frame, const std::string& label, std::int64_t atFrame, float x, float y);
    // A choice of the menu opened last; later choices, and choices whose item
    // or track went in between, do nothing.
    void menuChosen(TimelineFrame& frame, std::int32_t id);
    std::string trackAction(TimelineFrame& frame, const std::string& trackId, std::int32_t code, const char* why,
                            bool confirmed);
    std::string closeGapAt(TimelineFrame& frame, const std::string& trackId, std::int64_t at, const char* why);
    bool explode(TimelineFrame& frame, const std::string& itemId);
    // The item's cut is ready with every clip's source assigned.
    static bool canExplode(const TimelineFrame& frame, const std::string& itemId);
    void scrollTrackIntoView(const Sequence& sequence, const std::string& trackId);
    std::string menuItemId;               // the item whose menu is open
    std::string menuTrackId;              // the track whose header menu is open
    std::vector<std::string> cutToValues; // entry 400 + n stands for value n
    std::int64_t menuFrame = -1;          // the lane frame the header menu was opened at
    std::string renameTrackId;            // the track whose name its header edits
    bool renaming = false;

    // --- what the panel keeps between frames -----------------------------------
    std::optional<Gesture> gesture;
    std::optional<EditPoint> editPoint;
    std::optional<RangeSelection> rangeSelection;
    std::optional<DragState> drop;
    std::string cutHoverItem;
    std::int64_t cutHoverFrame = -1;
    bool cutHoverForced = false;  // the cut line shows with any tool
    std::vector<OutlineBox> outlines;  // per frame
    std::string lastDrawText;
    std::string groupsText;
    // A gesture's changed copy of the live sequence, shown while it exists.
    std::optional<Sequence> draft;
    const Sequence* shownSequence = nullptr;  // the sequence drawn this frame
    StripDrag stripDrag;
    double panStartView = -1;  // the view start when a Hand or Option pan began
    float panLastX = 0, panLastY = 0;
    std::string borderHint;
    float borderHintY = 0;
    std::string headerHint;
    std::string badgeHint;
    bool picturePending = false, picturePendingBefore = false;
    bool animating = false, animatingBefore = false;
    // Clip pictures of this window and each sound clip's waveform columns by item id.
    ThumbnailCache thumbnailCache;
    // Every render the open timeline needs, behind the strip and the red bars.
    RenderMap renderMap;
    std::map<std::string, dravkit::ui::WaveColumns> waveforms;
    std::string hint;  // shown by the window

    double framesPerPoint = 0;  // 0 until the first frame fits
    std::int64_t viewLength = 0;
    std::int64_t maxViewLength = 0;
    // The live sequence's end frame, read once at the start of each frame.
    std::int64_t liveEndFrame = 0;
    // The shown sequence's facts, read by each frame's scan and kept for the
    // live sequence between frames (track_scan.h).
    ShownFacts shownFacts;
    bool fitPending = true;
    double viewStart = 0;
    float scrollY = 0;
    double trackHeightScale = 1.0;
    SavedView savedView;
    float lanesX = 0, lanesWidth = 1;
    float rowsTop = 0, rowsHeight = 0;
    Rect tracksArea;

    std::set<std::string> selection;  // item ids of the open sequence
    std::string anchorItem;           // a Shift range extends from it
    std::string currentTrack;
    KeySelection keySelection;
    std::string cadrellClipItem;  // the Auto Cadrell item whose clips are selected
    std::int32_t cadrellClipAnchor = -1;
    std::set<std::int32_t> cadrellClips;
    bool cadrellClipsChanged = false;

    // 0 none, 1 playhead scrub, 2 pan, 3 marquee, 4 item, track or track
    // height gesture, 6 Auto Cadrell anchor, 7 zoom drag, 9 cancelled until
    // the button is up, 10 Auto Cadrell cut, 12 automation key, 13 range
    // selection, 14 zoom rectangle, 15 lane height.
    std::int32_t dragMode = 0;
    Point dragFrom, dragTo;  // where the drag began and where it was last seen
    std::uint32_t pressModifiers = 0;
    std::set<std::string> boxBase;  // the selection a box selection adds to
    bool viewScrolled = false;      // the view moved under a drag this frame
    bool keepPairs = true;
    std::vector<Row> rows;  // the last frame's, for hit tests between frames
    float panelTop = 0, panelHeight = 0;

    // Snapping of dragged edges.
    struct SnapMark {
        std::int64_t frame = 0;
        std::int32_t kind = 0;
        std::string name;
        double beatTime = 0;
        double number = 0;
        std::int32_t label = -1;
    };
    Snapper snapper;
    std::optional<SnapMark> snapMark;  // this frame's snap, drawn then cleared
    std::string lastMagnetText;
    // Pulls the nearest candidate onto the nearest target within 8 points
    // while the Magnet is on: true with `delta` = target − candidate. A
    // candidate does not snap to its own place before the drag (candidate −
    // `skipOffset`); `fallback` names the edge in the log when the snapped
    // candidate is not in the list.
    bool snapFrames(TimelineFrame& frame, const std::vector<std::int64_t>& candidates,
                    const std::set<std::string>& excluded, bool playheadTarget, std::int64_t& delta,
                    std::int64_t fallback, bool dropMode, std::int64_t skipOffset);
    bool snapTo(TimelineFrame& frame, const std::vector<std::int64_t>& candidates,
                const std::set<std::string>& excluded, bool playheadTarget, std::int64_t& delta,
                std::int64_t fallback, bool dropMode, std::int64_t skipOffset) {
        return snapFrames(frame, candidates, excluded, playheadTarget, delta, fallback, dropMode, skipOffset);
    }
    // The snap line and its tag over the panel's height; the mark lasts one frame.
    void drawSnapMark(TimelineFrame& frame, float panelTop, float panelHeight);

    // Where an automation lane's owner exists: an item (kind 0), each item
    // of a track (1) or the whole sequence (2).
    struct OwnerSpan {
        std::int64_t first = 0;
        std::int64_t end = 0;  // exclusive
        double visibleEnd = 0;
        std::string itemId;  // empty for the sequence
    };
    std::vector<OwnerSpan> ownerSpans(const Sequence& sequence, int ownerKind, const std::string& ownerId) const;
    static const OwnerSpan* spanAt(const std::vector<OwnerSpan>& spans, double frame);

    // --- automation lanes (automation_lanes.cpp, lane_drawing.cpp, lane_keys.cpp)
    using OwnerLanes = std::vector<std::pair<FxOwner, AnimChannel>>;
    float laneHeight(const dravkit::sequence::Json& settings, const std::string& member, const FxOwner& owner,
                     const AnimChannel& channel) const;
    std::vector<LaneRow> layoutLanes(const Sequence& sequence, const std::vector<Row>& laidRows) const;
    Rect laneDisclosureRect(const LaneRow& row) const;
    const LaneRow* laneRowOf(const FxOwner& owner, const AnimChannel& channel) const;
    // The commands answer with a message and make one undo step when there
    // is something to change.
    std::string toggleTrackAutomationShown(TimelineFrame& frame, const std::string& trackId, const char* why);
    std::string toggleTrackLanesCollapsed(TimelineFrame& frame, const std::string& trackId, const char* why);
    std::string setLanesCollapsed(TimelineFrame& frame, const OwnerLanes& lanes, bool collapse,
                                  const std::string& what, const char* why);
    std::string setLaneHeight(TimelineFrame& frame, const FxOwner& owner, const AnimChannel& channel,
                              std::int32_t height, const std::string& what, const char* why);
    // An empty track id describes the master's lanes.
    std::string describeTrackLanes(const Sequence& sequence, const std::string& trackId) const;
    std::string describeLaneRows(const Sequence& sequence, const std::vector<LaneRow>& laid,
                                 const std::string& key) const;
    std::string describeLanes(const Sequence& sequence) const;
    // The lanes' part of the panel's description: the lanes, the hidden ones, the headers' indent.
    std::string describeLanesLayout(const Sequence& sequence) const;
    void logTrackLanes(const Sequence& sequence);
    void logLaneSpans(const Sequence& sequence);
    // Draws one lane's header; true in the frame its disclosure is clicked.
    bool drawLaneHeader(TimelineFrame& frame, const Sequence& sequence, const LaneRow& row, float panelX);
    void laneHeightGrip(TimelineFrame& frame);
    void drawLaneContents(TimelineFrame& frame, const Sequence& sequence, const Rect& panel, const Rect& rowsArea);
    // The pointer over the lanes; true when it took the pointer this frame.
    bool handleAutomation(TimelineFrame& frame, const dravkit::ui::Ui::Interaction& lanesInteraction);
    bool hitLaneKey(const Sequence& sequence, const LaneRow& row, float x, float y, std::int32_t& index) const;
    bool keyPoint(const Sequence& sequence, const FxOwner& owner, const AnimChannel& channel, std::int32_t index,
                  float& x, float& y) const;
    bool lanePoint(const FxOwner& owner, const AnimChannel& channel, double atFrame, double fraction, float& x,
                   float& y) const;
    float laneLineY(const Sequence& sequence, const FxOwner& owner, const AnimChannel& channel, double atFrame) const;
    std::string deleteSelectedKeys(TimelineFrame& frame, const char* cause);
    std::vector<LaneRow> lanes;  // this frame's, in layout order
    std::optional<LaneHeightDrag> laneHeightDrag;
    KeyRef hoveredKey;
    KeyDrag keyDrag;
    std::string trackLanesSignature;
    std::string laneSpansText;

    // --- the Blade (blade.cpp) --------------------------------------------------
    // Cuts the item, and with `keepPairs` the items linked with it, where the
    // frame lies strictly inside them on unlocked tracks, as one undo step;
    // answers how many items were chosen.
    std::uint64_t bladeCut(TimelineFrame& frame, const std::string& itemId, std::int64_t at, bool keepPairs);
    // An Option-press with the Select tool: cut at the release unless the
    // press became a drag (a copy).
    struct PendingBlade {
        std::string itemId;
        std::int64_t frame = -1;
    };
    std::string bladeItemId;  // what a click would cut this frame, at bladeFrame
    std::int64_t bladeFrame = -1;
    bool optionBlade = false;
    std::optional<PendingBlade> pendingBlade;

    // --- playhead scrub, zoom and pan (view_gestures.cpp) -----------------------
    // The scrub reaches from 0 to the live sequence's view length.
    void scrubToX(TimelineFrame& frame, float x);
    // A press on an empty place: true when the Range Selection, Zoom or Hand
    // tool took it.
    bool beginToolDrag(TimelineFrame& frame, const Sequence& live, const std::vector<Row>& drawn);
    void dragRangeOrZoom(TimelineFrame& frame, const Sequence& live, const std::vector<Row>& drawn);
    float zoomPressX = 0, zoomPressY = 0;
    double zoomPressFrame = 0;
    double zoomPressScale = 0;
    bool zoomDragged = false;
    std::uint64_t zoomDragCount = 0;  // Z drags begun: an unchanged count at Z up was a tap

    // --- drag scroll (drag_scroll.cpp) --------------------------------------------
    void dragAutoScroll(TimelineFrame& frame, const Sequence& live, const Rect& tracks, std::int64_t scrubExtent);
    void logDragScroll(TimelineFrame& frame, const Sequence& live, const char* message) const;
    double scrollClock = -1;
    std::int32_t scrollDirection = 0;  // 0 none, -1 left, 1 right, 2 up, 3 down
    double scrollLogTime = 0;

    // --- drop plans (drop_plan.cpp); they change nothing ------------------------
    // Media dragged over the lanes at x, y with the modifier bits held.
    DropPlan planDrop(TimelineFrame& frame, const MediaDrag& media, float x, float y, std::uint32_t modifiers);
    // A folder dropped onto a track over a song: a new Auto Cadrell item cut to
    // the song, whose item id goes into `songId`.
    DropPlan dropFolderOverSong(TimelineFrame& frame, const std::string& folder, float x, float y,
                                std::string& songId);

    // --- track headers (track_headers.cpp), effect badges (fx_badges.cpp) and
    // the rows' borders (row_borders.cpp) ---------------------------------------
    // The rows' height grips: the first hovered one lights its border; a press
    // begins the height gesture, a double click gives the default height.
    void handleHeightGrips(TimelineFrame& frame, const std::vector<Row>& laidOut);
    // Logs the headers' order top to bottom when the tracks' order, ids or names changed.
    void describeHeaders(const Sequence& sequence, const std::vector<Row>& laidOut);
    // A clip's "fx" mark as a button; `area` is the row's visible span.
    void clipFxBadge(TimelineFrame& frame, const Item& item, const Rect& mark, const Rect& area);
    // This frame's clicks on clip and header badges: selects the owner and shows its effects.
    void handleFxBadgeClicks(TimelineFrame& frame);
    // The centre of the item's badge in the last frame; false, outputs untouched, when none was drawn.
    bool fxBadgeCentre(const std::string& itemId, float& x, float& y) const;
    // Scripted points in the last frame's rows (points.cpp), matched to the
    // sequence's tracks by position. A track's lane at a frame, `fraction`
    // of its height down (kept 0.02 to 0.98 inside it); false when no lane
    // of that label is shown or the frame lies outside the lanes.
    bool trackPointAt(const Sequence& sequence, const std::string& label, double frame, double fraction, float& x,
                      float& y) const;
    // The centre of a track's header, "LABEL^F" putting it F of its height
    // down; false when the header is not shown.
    bool headerPoint(const Sequence& sequence, const std::string& labelAndFraction, float& x, float& y) const;
    // Every row's and expanded lane's bottom border across the header column,
    // at rest, lit or dragged; described on scripted frames.
    void drawRowBorders(TimelineFrame& frame, const std::vector<Row>& laidOut, const Rect& clip);

    struct FxBadge {
        std::string itemId;
        float x = 0, y = 0, width = 0, height = 0;
    };
    // The bottom border of one automation lane, as the lanes' painter lays it out.
    struct LaneBorder {
        float y = 0, height = 0;  // the lane's top and height
        bool collapsed = false;
        bool dragged = false;  // its height drag runs
        std::string label;     // owner's short label, ":" and the channel's key
    };
    PeakMeters meters;
    std::string headerOrderText;
    std::vector<FxBadge> fxBadges;  // this frame's clip badges, in drawing order
    std::string fxBadgeHeld;        // the item whose badge holds the pointer
    std::string fxClickedItem;      // taken by the same frame's badge step
    std::string fxClickedTrack;
    std::vector<LaneBorder> laneBorders;  // filled by the lanes' painter each frame
    std::string bordersText;

private:
    // The draft is remade in a work copy of the base: only the tracks the
    // last edit could reach are copied back, so an update costs what the
    // edit reaches, not the whole sequence.
    Sequence draftWork;
    std::vector<std::size_t> draftTouched;
    bool draftWorkFresh = false;  // draftWork is the base but for draftTouched
    bool remakeDraft(TimelineFrame& frame, Gesture& gesture);
    // The draft at the gesture's offset, as a drag or a key makes it: Hold
    // positions refuses an edit that would move other items.
    bool redraft(TimelineFrame& frame, Gesture& gesture);
    std::string applyDraftEdit(TimelineFrame& frame, Gesture& gesture, Sequence& draft) const;
    std::vector<std::size_t> tracksReached(const Gesture& gesture) const;
    void selectCutPointOf(TimelineFrame& frame, const Gesture& gesture);
    void updateBoxSelection(const std::vector<Row>& drawn, float x, float y);
    // The Blade tool's and Option's blade target under the pointer.
    void hoverBlade(TimelineFrame& frame, const Sequence& live, bool overTracks, bool free, std::int32_t tool);
    // The Z key's zoom: its hover, press, drag and release; true while it owns the pointer.
    bool zoomByKey(TimelineFrame& frame, bool pressed, bool overTracksOrRuler, bool free);
    void beginRange(TimelineFrame& frame, const std::vector<Row>& drawn);
    void dragRange(TimelineFrame& frame, const Sequence& live, const std::vector<Row>& drawn);
    void endRange(TimelineFrame& frame, const Sequence& live);

    void checkCadrellClipSelection(const TimelineFrame& frame, const Sequence& shown);
    void fillVisibleRows(TimelineFrame& frame, const Rect& band);
    void drawRowsAndHeaders(TimelineFrame& frame, const Rect& band, const Rect& tracksTime);
    void takeHoverHints(TimelineFrame& frame);
    std::string headerControlsText() const;

    // The painters and handlers of the frame that other parts of the panel
    // bring (painter_slots.cpp), called in the frame's order.
    float trackLanesHeight(const Track& track) const;
    // The track's automation lanes as its header's switch shows them.
    int trackLaneCountOf(const Track& track) const;
    bool trackLanesHidden(const Track& track) const;
    float masterLanesHeight(const Sequence& sequence) const;
    void updateMeters(TimelineFrame& frame);
    void logLanes(TimelineFrame& frame, bool atRest);
    void resetPictureMemo();
    void handleGrips(TimelineFrame& frame, const Rect& band);
    void drawBeatGridStep(TimelineFrame& frame, const Rect& ruler, const Rect& tracksTime);
    void drawItems(TimelineFrame& frame, const Row& row, const Rect& clip);
    void drawHeader(TimelineFrame& frame, const Row& row, const Rect& header);
    void renameField(TimelineFrame& frame, const Track& track, const std::string& label, const Rect& r);
    void drawLanesAndBorders(TimelineFrame& frame, const Rect& band);
    void refreshRenderStatus(TimelineFrame& frame);
    void drawRenderStrip(TimelineFrame& frame, const Rect& strip, bool log);
    // Red bars along the top of the item's box over its frames still waiting for a render.
    void drawWaitingBars(TimelineFrame& frame, const Item& item, const Track& track, const Rect& box);
    void handleBadgeClicks(TimelineFrame& frame);
    void handlePointer(TimelineFrame& frame, const Rect& tracksTime);
    void renderStatusHint(TimelineFrame& frame, const Rect& panel);
    void drawOverlaysOverRows(TimelineFrame& frame, const Rect& tracksTime);
    void describeFills(TimelineFrame& frame);
    void drawOverlaysOverTime(TimelineFrame& frame, const Rect& timeArea);
    void drawOverlaysOverPanel(TimelineFrame& frame, const Rect& panel);
};

struct CadrellResult;
// The timeline frames clip k of an Auto Cadrell item's cut plan spans: from
// its first frame to the frame after its last.
void cadrellClipSpan(const dravkit::sequence::Item& item, const CadrellResult& result, double fps, std::int32_t k,
                     std::int64_t& first, std::int64_t& end);

// "%.2f s" of the frames at the rate; "? s" for an unlimited room.
std::string formatSeconds(double rate, std::int64_t frames);
// A slip pill's length: "+1:00", "\u22121:30:05" (the sign a minus before the
// item), counting whole frames per second.
std::string slipRoomText(std::int64_t frames, std::int64_t fps, bool before);

// The word of a gesture kind in log lines ("move", "ripple gap", ...).
const char* gestureKindName(std::int32_t kind);
// The least frame offset that keeps the items at or after frame 0.
std::int64_t minMoveOffset(const dravkit::sequence::Sequence& sequence, const std::set<std::string>& ids);
// The hint line of a move or copy under way.
std::string moveDragHint(bool copy, std::int64_t offset, std::int32_t trackOffset, bool stoppedAtStart,
                         const std::string& refusal);

}  // namespace quor
