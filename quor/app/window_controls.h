#pragma once
// How the window's timeline is worked (tool, switches, zoom slider, tag
// colour), the held keys, the open modal panels, and the slots through which
// the timeline, the viewer, the player and the library answer the window's
// commands and keys. An empty slot means that part is not in this window:
// the command then says so and changes nothing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dravkit/ui/key_event.h"
#include "quor/toolbar/tools.h"

namespace quor {

enum Tool : int { kToolSelect = 0, kToolTrim = 1, kToolLive = 2, kToolZoom = 8 };

// The clip view as the commands read it.
struct ClipViewState {
    std::string source;  // empty: no clip
    bool shown = false;  // the viewer shows it instead of the sequence
    std::int64_t playhead = 0;
    std::int64_t length = 0;
    bool playing = false;
    // What the source edits read of the open source.
    std::string name;
    int kind = 0;  // the values of `mediaKind`
    bool still = false;
    bool hasPicture = false;
    bool hasSound = false;
    bool usePicture = true;
    bool useSound = true;
    std::int64_t markIn = -1;   // -1: not set
    std::int64_t markOut = -1;  // exclusive; -1: not set
};

struct WindowControls {
    int tool = kToolSelect;
    bool chooserOpen = false;
    bool liveTrimRipple = false;
    bool liveTrimRunning = false;
    std::int64_t liveTrimFrom = 0;
    bool magnet = true;
    bool magnetOverride = false;
    bool keepPairs = true;
    bool holdPositions = false;
    bool trimPreview = true;
    double zoomSlider = 0;
    std::string tagColour = "Green";

    ClipViewState clipView;
    double speed = 0;  // the player's, while it plays
    bool loop = false;

    // Held keys.
    bool zHeld = false;
    int zoomCounterAtZ = 0;
    bool spaceHeld = false;
    bool spaceDragged = false;
    bool replayingSpace = false;

    // Keyboard focus and the open modal panels.
    int focusedField = 0;
    bool popupOpen = false;
    std::vector<dravkit::ui::KeyEvent> frameKeys;
    bool relinkOpen = false;
    bool customSpeedOpen = false;
    bool durationOpen = false;
    bool startTimecodeOpen = false;
    bool newGroupOpen = false;
    bool editMarkOpen = false;
    bool templateDialogOpen = false;
    bool motionTemplateOpen = false;
    bool pasteSettingsOpen = false;
    std::uint32_t modifiers = 0;  // the modifier keys held this frame
    bool dragUnderWay = false;
    bool pointerHeld = false;
    float pointerX = -1, pointerY = -1;
};

// What the timeline, viewer, player and library do for the window.
struct ViewServices {
    // Timeline view.
    std::function<std::string()> describeView;
    std::function<std::string()> describe;
    std::function<double()> framesPerPoint;
    std::function<void()> zoomToFit;
    std::function<void(double factor, std::int64_t frame)> zoomAbout;
    std::function<void(double position, std::int64_t frame)> setZoomFromSlider;
    std::function<void(double zoom)> setTracksHeightZoom;
    std::function<void()> fitOrBack;
    std::function<int()> zoomCounter;
    // Moves the selection to a neighbour; false when there is none.
    std::function<bool(int across, int down)> selectNeighbour;

    // Timeline editing.
    std::function<std::string(const std::string& trackId, int action, const std::string& reason)> trackAction;
    std::function<std::string(const std::string& trackId, std::int64_t frame, const std::string& reason)> closeGapAt;
    std::function<std::string(bool after, bool destination, bool shift, const std::string& via)> selectAround;
    std::function<std::string(const std::string& via)> addMarker;
    std::function<std::string(const std::string& via)> deleteMarker;
    std::function<std::string(const std::string& via)> addFlag;
    std::function<std::string(const std::string& name, const std::string& via)> retimeCommand;
    std::function<bool(const std::string& label)> startLiveTrim;
    std::function<void(std::int64_t offset)> dragByKeys;
    std::function<void()> finishKeyGesture;
    // Answers whether a slip by keys was going on; `changed` whether the clip had changed.
    std::function<bool(bool& changed)> cancelKeySlip;
    std::function<std::optional<std::string>(const dravkit::ui::KeyEvent& key)> editingKey;
    // What Esc cancels before a slip by keys, in order (a cut's or a clip's
    // drag of an Auto Cadrell item, a drag out of the effects browser, the
    // library's marquee, a drag of library tiles): each answers its text when
    // it was going on and is now cancelled.
    std::vector<std::function<std::optional<std::string>()>> escCancels;
    // Editors that own the keys while open, in order (the subtitle editor,
    // an AI prompt clip's generation panel, the inspector's typing): each
    // answers its text when it took the key.
    std::vector<std::function<std::optional<std::string>(const dravkit::ui::KeyEvent& key)>> editors;
    std::function<bool(const dravkit::ui::KeyEvent& key)> isTimelineKey;
    std::function<std::string(const dravkit::ui::KeyEvent& key)> notTimelineKeyText;
    std::function<void(bool apply, bool remove)> closeMarkerDialog;
    // The Custom Speed (1), Change Duration (2), Start Timecode (3) and New
    // Group (4) panels: closed, applying or not; answers their text.
    std::function<std::string(int panel, bool apply, const std::string& label)> closePanel;

    // Viewer, clip view and player.
    std::function<void(double speed, const std::string& via)> play;
    std::function<void(float gain)> setGain;
    std::function<void(bool on, double seconds)> setLoop;
    std::function<void(std::int64_t frame)> seek;
    std::function<std::string()> destinationTrack;  // a track id, empty when none
    std::function<std::string(bool in, bool clear, const std::string& label)> clipViewMark;
    std::function<std::string(int kind, const std::string& label)> sourceEdit;
    std::function<std::string(bool in)> goToMark;
    std::function<std::string(bool picture, int track, const std::string& label)> setDestinationTrack;
    std::function<std::string(int viewer, double zoom, float x, float y, const std::string& via)> viewerZoom;
    std::function<std::string(int level, const std::string& via)> setPreviewQuality;
    std::function<std::optional<std::string>(const std::string& name, const std::string& via)> extraScopeCommand;
    std::function<void(const std::string& label)> clipViewFromLibrary;
    std::function<bool()> pointerOverViewer;
    std::function<bool()> viewerZoomedIn;  // the picture is larger than the viewer
    std::function<std::string()> releaseWaveformReader;  // its statistics line

    // Library.
    std::function<std::optional<std::string>(int key, const std::string& label)> tileMarkKey;
    std::function<std::string(bool all, const std::string& label)> librarySelectAll;
    std::function<std::string(const std::string& label)> libraryRemoveSelected;
};

// Audio While Scrubbing, one setting for the whole process.
bool& audioWhileScrubbing();

}  // namespace quor
