#pragma once
// The application object of one document window: it owns the window's open
// project and the state of its panels, runs once per frame, and carries every
// command of the editor under a command name. Services that work for the
// window reach it through `services` (quor/app/app_services.h).

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "cadrell/effect_stack.h"
#include "dravkit/ui/key_event.h"
#include "quor/app/app_services.h"
#include "quor/app/args.h"
#include "quor/app/background_work.h"
#include "quor/edit/clipboard.h"
#include "quor/app/doc_window.h"
#include "quor/document/document.h"
#include "quor/edit/commands/edit_commands.h"
#include "quor/document/groups.h"
#include "quor/app/layout_dividers.h"
#include "quor/app/level_meter.h"
#include "quor/app/menu_state.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/compositor/composite_driver.h"
#include "quor/compositor/composite_span.h"
#include "quor/inspector/clip_page.h"
#include "quor/inspector/inspector_state.h"
#include "quor/inspector/page_services.h"
#include "quor/inspector/paste_settings.h"
#include "quor/inspector/typing.h"
#include "quor/inspector/timeline_settings.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"
#include "quor/timeline/timeline_keys.h"
#include "quor/timeline/top_bar.h"
#include "quor/toolbar/toolbar.h"
#include "quor/app/window_controls.h"
#include "quor/app/window_frame.h"
#include "quor/automation/scripted_actions.h"
#include "quor/automation/scripted_callees.h"
#include "quor/anim/audio_fx_targets.h"
#include "quor/export/export_movie.h"
#include "quor/export/export_wait.h"
#include "quor/timeline/retime.h"
#include "quor/viewer/video_window_state.h"

struct NVGcontext;

namespace dravkit::ui {
struct Input;
struct KeyEvent;
struct Menu;
class Ui;
class PopupMenu;
}

namespace quor {

class AudioCache;
class Exporter;
class SoundStore;
class AudioOutput;
struct AppPlayback;
class MediaCache;
class Compositor;
struct Layer;
class ClipView;
class SequenceViewer;
class BeatAnalysis;
class MemoryWatchdog;
struct BeatRequest;
struct EditTarget;
class PalettePoints;

// The transient status message; empty text means none.
struct StatusMessage {
    std::string text;
    int kind = 0;  // 0 plain, 1 failure
    double shownAt = -100;
};

// How far a scripted run has come; each step runs at most once.
struct ScriptedProgress {
    bool stepsApplied = false;
    bool firstFrameChecked = false;
    bool pictureTaken = false;
    int dumpState = 0;  // 2 done
    bool savedByHost = false;
    bool saved = false;
    bool templateSaved = false;
    bool exportStarted = false;
    bool exportDone = false;
    bool panelShotDone = false;
    bool accessChecked = false;
    bool interchangeDone = false;
    bool errorFlag = false;  // never clears
    int stepListState = 0;   // 3 done
    bool feedbackPending = false;
    bool extractStillPending = false;
    bool previewsRequested = false;
    bool previewsBusy = false;
    bool snapshotDone = false;
};

// A play request and what started it.
struct PlayStart {
    bool pending = false;
    double speed = 1.0;
    std::string how;
    bool loop = false;
    double requestedAt = 0;
    double startedAt = 0;
};

struct MemoryEvent {
    double time = 0;  // seconds since 1970
    std::string message;
    std::string report;
};

// The window's copy of the watchdog's state and its memory events.
struct MemoryState {
    static constexpr std::size_t kEventsKept = 40;
    int changesSeen = 0;
    bool low = false;
    bool held = false;
    bool stopped = false;
    std::deque<MemoryEvent> events;
    MemoryWatchdog* watchdog = nullptr;  // null: the process's
    bool dormant = false;
    double dormantSince = 0;
};

// The status line's state between frames.
struct StatusLineState {
    std::vector<RenderJobRow> jobs;
    BackgroundWork work;
    std::string renderText, backgroundText, hintText;
    std::string loggedRenderKey, loggedBackgroundKey, loggedHint;
    float rectX = 0, rectY = 0, rectW = 0, rectH = 0;
    double lastUpdate = -1;
    int queuedSeen = 0, runningSeen = 0;
    double refreshedAt = 0;
};

// Whether a window of this process runs as automation: taken from the
// process's command line for every window, so windows opened later (a drop,
// Duplicate, MCP) keep the run's state. Until app start sets it, a window
// judges by its own options.
void setProcessLaunchOptions(const QuorOptions& options);
bool processAutomation(const QuorOptions& windowOptions);

class QuorApp {
public:
    // `options` are this window's launch options; `hasMono`: a monospaced
    // face was loaded.
    QuorApp(NVGcontext* vg, QuorOptions options, bool hasMono);
    ~QuorApp();
    QuorApp(const QuorApp&) = delete;
    QuorApp& operator=(const QuorApp&) = delete;

    NVGcontext* vg = nullptr;
    QuorOptions options;
    bool hasMono = false;
    Document document;
    AppServices services;
    // The steady clock in seconds; replaceable (tests).
    std::function<double()> clock;
    double now() const;

    bool automation = false;      // scripted or hidden run
    bool documentOpened = false;  // the FILE is open (or there was none)

    // Per-frame update and pacing.
    StatusMessage status;
    bool programStale = true;
    PlayStart play;
    ScriptedProgress progress;
    std::string lastTitle;
    std::string renderHoldReason;
    std::int64_t frameCounter = 0;
    std::int64_t framesChecked = 0;
    int deferredPanel = 0;  // a file panel the frame opens after drawing
    bool mcpCallRunning = false;

    void showMessage(const std::string& text, int kind);
    void update();
    bool wantsFrames() const;
    double frameInterval() const;
    bool scriptedRunFinished() const;
    void updateTitle();
    bool isUntouchedImport() const;
    // The line logged at the end of a scripted run.
    std::string runSummary() const;
    // The end-of-run lines ("exit", then "meter" when the tracks played),
    // logged once by the window's host.
    void logEndOfRun();

    // The window's decoded source sounds (quor/audio/); paused while the
    // window is dormant or the decoders are stopped for memory.
    std::unique_ptr<AudioCache> audioCache;
    bool soundArrived = false;  // the last update took decoded sound: draw again
    // The process's sound store (quor/audio/sound_store.h), held for the window's life.
    std::shared_ptr<SoundStore> soundStore;
    // The window's audio output and play clock (quor/audio/audio_output.h).
    std::unique_ptr<AudioOutput> audioOutput;
    void openAudioOutput();
    // Playing the open sequence (quor/app/app_playback.cpp): the stretcher,
    // the program builder, the current program and the play control.
    std::unique_ptr<AppPlayback> playback;
    void setUpPlayback();
    // Builds the open sequence's play program and hands it to the output.
    void updateProgram();
    // The per-frame playback steps: rebuild, prefetch, pending start, the
    // range's end and the scripted "--play".
    void updatePlayback();
    void playSequence(double speed, const std::string& how);
    void stopSequence(const std::string& how);
    // What the window learned of its media files; the host gives it its services.
    std::shared_ptr<MediaCache> mediaCache;
    // The layers of this window's frames, for the viewer, export and renders.
    std::unique_ptr<Compositor> compositor;

    // Memory.
    MemoryState memory;
    void onMemoryState();
    std::string memoryReport() const;
    void setDormant(bool dormant);
    MemoryWatchdog& watchdog() const;
    // The memory banner's Resume button.
    void pressResume();

    // Status line of renders and background work.
    StatusLineState statusLine;
    void updateStatus();
    std::vector<RenderJobRow> gatherRenderJobs() const;
    BackgroundWork backgroundWork(const std::vector<RenderJobRow>& jobs) const;
    // The hover hint of the status line for a pointer at (x, y).
    std::string statusHint(float pointerX, float pointerY);
    // The status line's placement in a bar: where the line starts and its
    // length (0 when nothing is drawn); answers the right edge left free.
    float placeStatus(float barX, float barY, float barW, float barH, float left, float right,
                      const std::function<float(const std::string&)>& width11);
    void statusJson(dravkit::sequence::Json& object) const;

    // The sizes the user drags: library, inspector, timeline.
    Layout layout;

    // The window's frame: its regions, the status bar's left text, the
    // keyboard's owner and the cursor.
    FrameState frame;
    DrawStats drawStats;
    // While the window plays: the playhead at the frame that will sound when
    // this frame reaches the screen.
    void followPlayback();
    // One frame of the window, between the begin and the end of its vector
    // context's frame: width and height in points, scale in pixels per
    // point, time in seconds. Panels that are not part of this build leave
    // their room empty.
    void drawWindow(float width, float height, float scale, double time);
    WindowRegions regions;     // this frame's
    bool readyLastFrame = false;  // the settled window's ready flag of the previous frame
    // The frame's sizes and clock; the cursor starts unset.
    void beginFrame(float width, float height, float scale, double time);
    WindowRegions layoutWindow(float width, float height, float topBarAsked, const DividerInput& library,
                               const DividerInput& inspector, const DividerInput& timeline);
    StatusBarLeft statusBarLeft(const StatusBarSources& sources) const;
    // The status bar's right end: left of the feedback bubble, else 12 pt
    // in from the bar's right edge.
    float statusBarRight(const Rect& bar) const;
    void noteKeyboardOwner(bool press, bool popupOpen, bool libraryShowsLibrary, const Rect& library, float x, float y);
    void chooseCursor(const CursorSources& sources);
    // The layout line, once the window is ready and whenever the layout
    // changed; the tooltips line once per window.
    void logLayout(const WindowRegions& regions, bool ready);

    // Drawing of the frame's own pieces through the window's vector context
    // (nothing is drawn without one).
    FramePalette palette;
    // The status bar; answers where the memory banner's Resume button goes
    // (width 0 when the banner is not shown): its press is pressResume.
    Rect drawStatusBar(const Rect& bar, const StatusBarSources& sources);
    Rect drawMemoryBanner(const Rect& strip);
    // The line of renders and background work between `left` and `right`;
    // answers the right edge left free.
    float drawStatus(const Rect& bar, float left, float right);
    void drawSplits();
    // The window's popup menu, while it is open.
    void drawPopupMenu();

    // The toolbar's record and its level meter.
    LevelMeter meter;
    bool monitorOn = true;
    double monitorVolume = 1.0;
    ToolbarFrame toolbarFrame();
    Toolbar toolbar;
    // Fills the toolbar's description slots.
    void connectToolbar();
    // The toolbar in its strip, the commands it asked for, and the tools'
    // chooser over the timeline; the chooser's commands come back.
    void drawToolbar(const ToolbarFrame& f);
    void drawToolsChooser(const ToolbarFrame& f);
    // The top bar (quor/app/app_top_bar.cpp): drawn in the window's top
    // strip, its pending command run at the start of the next frame, its
    // tooltip over every panel, its descriptions and scripted points.
    TopBar topBar;
    static float topBarHeight() { return TopBar::kHeight; }
    static float topBarControlsLeft() { return TopBar::kControlsLeft; }
    void connectTopBar();
    void drawTopBar(const Rect& bar);
    void drawTopBarTooltip();
    void runTopBarCommand(const std::string& name, const std::string& label);
    static std::string describeTopBarPlace();
    std::string describeTopBar() const;
    std::string describeTopBarTooltips() const;
    bool topBarControlCentre(const std::string& name, float& x, float& y) const;

    // Commands by name.
    std::string command(const std::string& name, const std::string& via, double value = 0, float x = 0,
                        float y = 0);
    // A command that needs a system file panel: stores its number, or in a
    // scripted run refuses with the option that does the same work
    // (`option` may be empty).
    std::string filePanel(int number, const std::string& option);
    // Runs a key as if pressed in this window, through `keyDispatch`.
    std::string runKeyChord(const dravkit::ui::KeyEvent& key, const std::string& chord);
    // The window's key handling (the panel with the keys); answers what the
    // key did.
    std::function<std::string(const dravkit::ui::KeyEvent& key, const std::string& via)> keyDispatch;

    // Menus: states of the items, menu-bar menus opened in the window and
    // chosen menu ids (quor/app/).
    MenuWindowState menus;
    // The window's export job (a movie, a sound-only file or a still),
    // null when none; exportRunning is true while a movie or sound file runs.
    std::unique_ptr<Exporter> exporter;
    bool exportRunning() const;
    // Export Movie, Individual clips and Extract Still (quor/export/): every
    // road to a movie ends in exportMovie; the update takes an ended export
    // down and starts what follows it.
    ExportCommandState exportCommands;
    bool exportMovie(const std::string& path, const ExportMovieRequest& request, double fromSeconds,
                     double toSeconds, const std::string& sourceName, ExportMode mode);
    std::string contentIdWarning();
    // The selection's frames for the range "selection"; `description` is
    // written only when some remain.
    std::vector<ExportPart> selectionParts(std::string& description) const;
    void rememberExportPlace(const std::string& path);
    void updateExport();
    std::vector<IndividualClip> individualClips(std::string& description) const;
    bool exportIndividualClips(const std::string& path, const ExportMovieRequest& request,
                               const std::string& sourceName);
    bool startIndividualClip(const IndividualClip& clip);
    void individualClipsStep(int endState, const std::string& writtenPath, bool reveal);
    // A still of a timeline frame (-1: the playhead) through an export job:
    // format 0 by the path's extension, 1 PNG 16, 2 TIFF 16, 3 HEIF 10; a max
    // width below the timeline's scales it down; `sdr` writes an HLG or PQ
    // timeline as Rec. 709. True when the job started (quor/viewer/export_still.cpp).
    bool exportStillFrame(const std::string& path, int stillFormat, const std::string& why, std::int64_t frame,
                          int maxWidth = 0, bool sdr = false);
    std::string extractStill(const std::string& origin);
    bool canExtractStill() const;
    void finishExtractStill(bool written, const std::string& text);
    // Export Movie's question, the wait for the range's renders, the sheet
    // over the held window and its progress texts (quor/export/).
    using ExportWait = ::quor::ExportWait;
    ExportWait exportWait;
    ExportHoldState exportHold;
    std::string exportProgressText() const;
    std::string exportProgressShort() const;
    void updateExportHold();
    double exportFrameBudget();
    void noteInputWindow();
    void forgetInputWindow();
    void drawExportSheet(const Rect& window);
    bool exportShowsFrames() const;
    void collectRangeRenders(const std::vector<std::vector<Layer>>& frames, const ExportFrames& range,
                             std::vector<RangeRender>& renders, std::int64_t& framesWithoutEffects);
    std::string answerWithoutAsking(std::string& reason) const;
    ExportAsk askBeforeExport(const PendingExport& pending, const std::vector<std::vector<Layer>>& frames,
                              const ExportFrames& range, ExportMode mode);
    void startRenderWait(const PendingExport& pending, std::vector<RangeRender> renders,
                         std::int64_t framesWithoutEffects, std::int64_t firstFrame, std::int64_t endFrame,
                         const std::string& source);
    void answerExportQuestion(int answer, const std::string& source);
    void stepRenderWait();
    void prioritizeRangeRenders();
    RenderJobs& exportQueue();
    bool commandEnabled(const std::string& name) const;
    bool commandChecked(const std::string& name) const;
    bool openMenuBarMenu(const std::string& name, float x, float y);
    void menuItemChosen(int id);
    // The window's one popup menu; menus opened in the window fill it.
    dravkit::ui::PopupMenu& popupMenu();

    // Scripted runs (quor/automation/): the steps of the command line, run
    // once in one frame, the setters they call, the menu step, and the
    // pictures taken after a frame is drawn. Refusals log their line and
    // set the run's failure flag.
    ScriptedCallees scriptedCallees;
    void scriptedUpdate();
    void applyScriptedSteps();
    bool applyMasterSet(const std::string& argument);
    bool applyTrackSet(const std::string& argument);
    // `caller` names who asked in the refusal line ("--cadrell-set").
    bool applyItemSet(const std::string& argument, const std::string& caller);
    void scriptedMenuStep();
    // Chooses each label path in the popup menu, opening it again before
    // every choice after the first.
    void chooseInMenu(const std::function<bool()>& opener, const std::vector<std::string>& choices);
    void showScriptedSubmenu(const std::string& value, const std::function<bool()>& opener);
    // Scripted points (quor/automation/scripted_points.cpp): a point's name
    // as window points, from what the panels recorded when they last drew;
    // false with the reason. Each resolution sets the window the point lies
    // in (an effect palette's key, empty for this window) and whether it
    // waits for a palette's picture.
    bool scriptedPoint(const std::string& name, float& x, float& y, std::string& reason);
    // The scripted actions (quor/automation/scripted_actions.cpp,
    // pointer_actions.cpp), run at the start of each frame before the
    // toolkit reads its input record; what the next one waits for; a key
    // offered to the Motion Editors and the palettes, then to keyDown; the
    // report that ends a drag or a drop.
    ScriptedActionRun actionRun;
    void runActions();
    std::string actionsWaitFor() const;
    std::string pressScriptedKey(const dravkit::ui::KeyEvent& key);
    std::string finishPointerAction(const std::string& description, const char* tag);
    bool palettePoint(const std::string& name, float& x, float& y, std::string& reason);
    // Below 0: the thumb's middle; false while the bar is not shown.
    bool inspectorScrollBarPoint(double fraction, float& x, float& y) const;
    std::string pointWindow;
    bool pointWaiting = false;
    // The effect palettes as points see them (none until they are built) and
    // the inspector's plug-in rows: their name prefix and palette key.
    std::shared_ptr<PalettePoints> palettePoints;
    std::map<std::string, std::string> pluginRowPalettes;
    bool readWindowPixels(int width, int height, std::vector<std::uint8_t>& pixels, std::string& note);
    void writeScreenshot(int width, int height, const std::string& path);
    bool dumpFrame(const std::string& path, const std::string& which);
    // The compositor's seams: caches, wake-ups, its engine and the frame dump.
    void connectCompositor();
    void dumpScope(const std::string& path);
    // The timeline's own menu choice, set when the timeline panel is made.
    std::function<void(int id)> timelineMenuChosen;

    // The document in the window (app_open.cpp, app_save.cpp, app_undo.cpp,
    // app_timelines.cpp, view_state.cpp, automation/checks.cpp).
    DocWindowState docwin;
    DocWindowServices docServices;
    bool openSequence(const std::string& path);
    // The gate in front of opening a Cadrell project whose song cannot be
    // read: true when the open now waits for the Allow Access panel.
    bool waitForSongAccess(const std::string& path);
    void logImport(const ImportReport& report, const std::string& source, const std::string& description);
    DocumentSummary documentSummary() const;
    std::string importProject(const std::string& path, const std::string& why);
    std::string timelineIdOf(const std::string& key) const;
    std::string newTimeline(const std::string& why);
    std::string switchTimeline(const std::string& key, const std::string& why);
    std::string renameTimeline(const std::string& key, const std::string& name, const std::string& why);
    std::string openCompoundTimeline(const std::string& clipId, const std::string& why);
    std::string backFromCompound(const std::string& why);
    bool saveSequence(const std::string& path, const std::string& why);
    bool askToSave();
    void adoptSavedFile(const std::string& path);
    void settleCloudIdentity(const std::string& target);
    void makeSourcePreviews(const std::string& why);
    bool undo(const std::string& why);
    bool redo(const std::string& why);
    // The clip view's marked range into the timeline (quor/viewer/source_edits.cpp):
    // kind 0 Insert … 6 Append, one undo step; always answers a text.
    std::string sourceEdit(int kind, const std::string& why);
    std::string fitToFill(const std::string& why);
    void connectSourceEdits();
    // The clip view (quor/viewer/clip_view_app.cpp) and its per-frame play step.
    std::shared_ptr<ClipView> clipViewer;
    void connectClipView();
    void stepClipView();
    // The sequence's viewer (quor/viewer/sequence_viewer_app.cpp): drawn in
    // the viewer's region each frame; its zoom, menus and preview quality
    // answer the window's slots, its menu ids the block 3100-3199.
    std::shared_ptr<SequenceViewer> sequenceViewer;
    void connectSequenceViewer();
    void drawViewer(const Rect& r);
    bool viewerMenuChosen(int id);
    static EditTarget targetTrackOf(const dravkit::sequence::Sequence& sequence, const std::string& destination);
    static EditTarget soundTargetTrackOf(const dravkit::sequence::Sequence& sequence,
                                         const std::string& destination);
    void storeViewState();
    void restoreViewState(const std::string& why);
    // A restored zoom, applied once a frame was checked and the timeline
    // view is wider than one point.
    void applyPendingZoom(float viewWidth);
    void setPlayhead(std::int64_t frame);
    void watchCompound();
    void updateSettled();
    void automationChecks(int pixelWidth, int pixelHeight);

    // The tool, switches, held keys and panels; the timeline's, viewer's
    // and library's slots.
    WindowControls controls;
    ViewServices views;
    // A key press: answers what it did (empty: nothing).
    std::string keyDown(const dravkit::ui::KeyEvent& key);
    // A key let go; negative: every key (the window lost the focus).
    void keyUp(int key);
    // Dispatches the keys of the frame in `controls.frameKeys`.
    void runFrameKeys();
    // Esc's return to the select tool: "; " and its text, or empty.
    std::string escToSelectTool();
    // The timeline's keys, their routing and the Video Window's keys
    // (quor/timeline/timeline_keys.cpp and the files beside it). A key
    // answer without a value: the timeline did not take the chord.
    TimelineKeyState timelineKeys;
    void connectTimelineKeys();
    std::optional<std::string> editingKey(const dravkit::ui::KeyEvent& key);
    std::string notImplementedKey(const std::string& chord, const std::string& description);
    std::string toggleTrackSwitch(int number, bool lock, const std::string& why);
    // The Auto Cadrell item the cut keys act on; `why` says why (or why none).
    std::optional<std::string> findCadrellTarget(std::string& why);
    // Plays from `first`, stopping at `end`; answers a refusal or empty.
    std::string playRange(std::int64_t first, std::int64_t end, const std::string& why);
    std::string selectAround(bool after, bool onDestination, bool add, const std::string& why);
    std::string notTimelineKeyText(const dravkit::ui::KeyEvent& key);
    std::string routeKey(const dravkit::ui::KeyEvent& key, bool synthetic, std::string* owner);
    std::string pressKey(const dravkit::ui::KeyEvent& key, const std::string& why);
    std::string videoWindowKey(const dravkit::ui::KeyEvent& key);

    // The Video Window's side in the app (quor/viewer/video_window_app.cpp).
    VideoWindowState videoWindow;
    void setVideoWindow(bool open, int width, bool edr);
    std::string videoWindowCommand(const std::string& name, const std::string& source);
    void drawVideoWindowSubtitles();
    bool videoWindowStill(const std::string& path, double waitStart);
    // The window's presence and its renders in the background (quor/viewer/window_presence.cpp).
    WindowPresence presence;
    void setWindowPresence(bool visible, bool inFront);
    void logBackgroundRenders();

    // What the edit commands read besides the selection and the switches
    // in `controls`.
    bool libraryShown = false;
    EditServices editServices;

    // Change Duration and its panel.
    using DurationDialog = DurationDialogState;
    DurationDialog durationDialog;
    std::vector<std::string> durationTargets() const;
    std::string changeDuration(const std::vector<std::string>& ids, std::int64_t frames, const std::string& why);
    bool openDurationDialog(const std::string& why);
    std::string durationDialogKey(const dravkit::ui::KeyEvent& key);
    std::string closeDurationDialog(bool commit, const std::string& why);
    bool parseDuration(const std::string& text, std::int64_t base, std::int64_t& frames) const;

    std::string cutAllAtPlayhead(const std::string& why);

    // Attach Audio and Detach Audio.
    using AudioTargets = AudioTargetsRecord;
    AudioTargets audioTargets() const;
    bool isMovieClip(const dravkit::sequence::Item& item) const;
    bool isSilentMovie(const dravkit::sequence::Item& item) const;
    bool soundLinesUp(const dravkit::sequence::Item& picture, const dravkit::sequence::Item& sound) const;
    std::string clipMediaPath(const dravkit::sequence::Item& item) const;
    std::string attachDetachCommand(const std::string& why);
    std::string attachDetachLabel() const;
    std::string attachAudio(const AudioTargets& targets, const std::string& why);
    std::string detachAudio(const AudioTargets& targets, const std::string& why);

    std::string duplicateTimelineCommand(const std::string& source, const std::string& name, int width,
                                         int height, const std::string& why);

    std::string addClipOf(dravkit::sequence::ItemKind kind, const std::string& animationPath,
                          const std::string& via, bool newComposition);
    std::string addClipBySpec(const std::string& text, const std::string& via);

    std::string removeSelected(bool ripple);
    std::string closeGaps(const std::string& via, const std::string& trackId);
    std::string splitAtMarks(const std::string& via);
    // Beat edits (quor/beats/beat_edits.cpp): each one undo step, or a
    // refusal that changes nothing; they answer the reason or the report.
    std::string conformToBeats(int beats, const char* origin);
    bool canConformToBeats() const;
    std::string cutAtBeats(bool downbeats, const char* origin);

    // Analyse Beats and the per-frame writing of analysed beats into clips
    // (quor/beats/analyse_beats.cpp). The results of one ask join one undo
    // step while no other change comes between them.
    std::unique_ptr<BeatAnalysis> beatAnalysis;
    std::string beatStepLabel;
    int beatStepBatch = 0;
    std::int64_t beatStepChangeCount = -1;
    bool beatStepByAutomaticGrid = false;
    // What the automatic grid's watcher found when it last ran.
    std::int64_t autoGridChangeCount = -1;
    bool autoGridPreference = true;
    std::set<std::string> autoGridClips;
    std::set<std::string> autoGridAsked;
    std::string autoGridText;
    std::string analyseBeats(const std::vector<std::string>& ids, const std::string& origin);
    std::vector<BeatRequest> beatRequestsOf(const std::vector<std::string>& ids) const;
    std::vector<std::string> soundsOfClips(const std::set<std::string>& ids) const;
    // The grid's settings (quor/beats/grid_settings.cpp): each answers its
    // summary or why it refused; the origin names the caller in texts and logs.
    // The ids among these whose grid has beats, each once, in order.
    std::vector<std::string> beatSoundsAmong(const std::vector<std::string>& ids) const;
    // The sounds a grid command of the menus works on, from the selection;
    // the description says which rule found them.
    std::vector<std::string> gridSounds(std::string* description) const;
    std::string setBeatDivision(const std::vector<std::string>& ids, double division, const std::string& origin);
    std::string setUseAsGrid(const std::vector<std::string>& ids, bool on, const std::string& origin);
    // "--beat-grid [IDS:]DIVISION"; false (the run marked failed) when refused.
    bool applyBeatGridOption(const std::string& argument);
    // The inspector's Beats section of the clips, its rows taken off area's
    // top (quor/beats/beats_section.cpp).
    void drawBeatsSection(Rect& area, const std::vector<std::string>& ids, float labelWidth);
    void updateBeats();
    void watchAutomaticGrid();
    void logStoredBeats();
    // Another timeline or document, Undo or Redo: results asked before never
    // reach the clips.
    void resetBeatUpdates();

    SoundTargets soundTargets() const;
    std::string toggleClipMute(const std::string& via);
    std::string toggleClipsOn(const std::string& via);
    std::string markOrToggle(const std::string& via);
    std::string selectInPool(const std::string& id, const std::string& via);

    const dravkit::sequence::Item* selectedCadrellItem() const;
    std::string cutCadrellTo(const std::string& reference, const std::string& via);
    std::vector<MenuEntry> cutToMenu() const;
    bool canExplodeCadrell() const;
    std::string explodeCadrell(const std::string& via);

    // The scrub key under which a drag's steps merge.
    std::uint64_t mergeKey() const;

    // Editing: the window's id, the playhead, the timeline's selection and
    // what the edit commands keep between calls.
    std::string windowId = newWindowId();
    std::int64_t playhead = 0;
    Timeline timeline;
    edit::Lanes pastedLanes;          // the lanes of the last paste's Auto Cadrell items
    bool mediaAccessChecked = false;  // cleared when the media check must run again
    // Scripted and hidden runs copy and paste on the automation's pasteboard.
    bool usesPrivatePasteboard() const { return automation; }
    std::string copySelection(bool cut, bool ripple, const std::string& why);
    std::string pasteClipboard(bool push, std::int64_t at, const std::string& track, const std::string& why);

    // Functions run once the current frame has been drawn and presented,
    // by runAfterFrame.
    std::vector<std::function<void()>> deferredActions;
    void runAfterFrame();
    // Keys handed on to this frame's interface (a text field takes them).
    std::vector<dravkit::ui::KeyEvent> frameKeys;
    // The identity of the text field that has the keyboard; 0 none.
    std::uint32_t activeTextField = 0;

    // Clip groups.
    GroupState groups;
    PoolPanel pool;
    PoolFrame poolFrame();
    dravkit::sequence::SourceGroup* groupOf(const dravkit::sequence::Item& item);
    std::vector<std::string> selectionGroups();
    const dravkit::sequence::SourceGroup* groupStage(const dravkit::sequence::Item& item, const char* which);
    std::string groupItems(const std::string& groupId, bool newGroup, const char* why);
    std::string setGroupColour(const std::string& groupId, const std::string& colour, const char* why);
    std::vector<GroupMenuEntry> groupMenuEntries();
    void openGroupMenu(float x, float y);
    bool groupMenuChosen(int id);
    // What the inspector's Group row shows for these items; logs a changed description.
    GroupRowView groupRow(const std::vector<std::string>& itemIds);
    // The Auto Cadrell items that follow a group take its pictures as their pool.
    std::string followGroup(const std::string& groupId, const char* why);
    // Sets one control key of an Auto Cadrell item; answers empty when taken,
    // else why not. Installed by the Auto Cadrell items' plan.
    std::function<std::string(const std::string& id, const std::string& key, const std::string& value,
                              const char* why)>
        cadrellSet;
    // A popup menu of the app's own, for when the host shows none.
    std::function<void(const dravkit::ui::Menu& menu, float x, float y)> openPopupMenu;

    // The New Group dialog.
    struct GroupDialog {
        bool open = false;
        std::string name;
        std::vector<std::string> itemIds;
        bool focused = false;
    };
    GroupDialog groupDialog;
    std::string groupDialogKey(const dravkit::ui::KeyEvent& key);
    std::string closeGroupDialog(bool create, const char* why);
    // The name field's part of a frame: it gets the keyboard and the offered
    // name when the dialog opened, and the keys that ended its typing close
    // the dialog after the frame.
    void groupDialogField(bool hadKeyboard, bool hasKeyboard, const std::vector<dravkit::ui::KeyEvent>& keys);

    // The timeline's calls (quor/app/timeline/): the record each call gets,
    // and what the record's callbacks need of the window.
    TimelineFrame timelineFrame();
    // Fills the window's timeline slots with this window's timeline panel.
    void connectTimeline();
    // The panel in the timeline's region of this frame.
    void drawTimelinePanel();
    // The key-driven gesture's slots, Esc on a slip and the scripted slip.
    void connectKeyEdits();
    // A running live trim's draft moved to the playhead; once per frame.
    void followLiveTrim();
    // Clip retime (quor/timeline/retime.h) and its Custom Speed panel.
    ClipRetime retime;
    void connectRetime();
    std::string closeRetimePanel(bool apply, const std::string& how);
    void drawRetimeDialog(const Rect& window);
    // The window's interface context, once its panels draw through one.
    dravkit::ui::Ui* ui = nullptr;
    // The Auto Cadrell items' runtime.
    CadrellItems cadrellItems;
    // The toolbar's settings as refreshed before the timeline runs.
    ToolSettings toolSettings;
    void refreshToolSettings();
    // The sequence's In and Out marks; -1 when not set.
    std::int64_t markIn = -1;
    std::int64_t markOut = -1;
    std::set<std::string> offlineFiles;
    // A composite render of a track's or the master's span, or of one
    // viewer's frame of it (quor/compositor/composite_*.cpp).
    struct CompositeJob {
        std::string key;
        std::string owner;  // "master" or a track's id; "<timeline id>/" before it in a nest
        std::string name;   // as log lines name it
        std::string trackLabel;  // empty for the master
        std::int64_t start = 0, end = 0;
        // A timeline played inside the open one: its id and the span's
        // frames in the open timeline (below 0 while unset).
        std::string nestedTimeline;
        std::int64_t nestedStart = -1, nestedEnd = -1;
        std::uint64_t inputsKey = 0;
        std::int64_t frame = -1;  // a viewer's frame job; negative for a span
        bool alpha = false;
        // 0 its plug-ins cannot run here, 1 waiting, 2 to render, 3 composite
        // written, 4 made, 5 failed.
        int state = 0;
        std::string reason;
        std::string compositeFile;  // without its plug-ins
        std::string partialFile;
        cadrell::EffectStack plugins;
        std::string effectsKeyText;
        std::string effectNames;  // its plug-in effects, ", " between
        std::int32_t jobId = -1;  // its effects render; -1 none
        std::string finishedFile;  // with its plug-ins, once made
        double progress = -1;
        double changedAt = 0;
        double startedAt = 0;
        bool renderLogged = false;

        bool isMaster() const;
    };
    std::map<std::string, CompositeJob> compositeJobs;
    std::string renderingCompositeKey;  // the composite rendered now; empty none
    // What one timeline's plan shares with each of its spans' job updates.
    struct CompositePlanContext {
        std::set<std::string>* planned = nullptr;
        std::string timeline;
        std::string folder;
        double time = 0;
    };
    // The composite planner (quor/compositor/composite_planner.cpp): plans
    // again after a change of the document and rebuilds the span map.
    void updateComposites();
    void planComposites();
    void planTimelineComposites(const dravkit::sequence::Sequence& timeline, const std::string& timelineId,
                                std::set<std::string>& planned);
    void planCompositeJob(const std::string& owner, const std::string& name, const std::string& trackLabel,
                          std::int64_t start, std::int64_t end, std::uint64_t inputsKey,
                          const cadrell::EffectStack& plugins, const std::string& reason, bool alpha,
                          std::int64_t openStart, std::int64_t openEnd, const CompositePlanContext& plan);
    // Why an owner's active plug-ins cannot run here, empty when they can;
    // the plug-in host's answer when not set.
    std::function<std::string(const cadrell::EffectStack&)> compositePluginText;
    // The composite driver (quor/compositor/composite_driver.cpp,
    // composite_start.cpp, composite_effects.cpp): one composite written at
    // a time through its own exporter, then its plug-ins run by the queue.
    std::unique_ptr<Exporter> compositeExport;
    std::string nextCompositeKey;  // the job the MCP's renders tool put first
    CompositeDriverState compositeDriver;
    bool startComposite(CompositeJob& job);
    // Stops the composite being written; its job goes back to be rendered.
    void stopComposite(const std::string& reason);
    // Stops it and forgets every job; the next frame plans again.
    void clearComposites(const std::string& reason);
    bool calmForRenders(double at) const;
    bool compositeEffectsInFlight() const;
    // 0 a background render runs, 1 renders wait that nothing holds back,
    // 2 nothing to render (quor/compositor/background_renders.cpp).
    int backgroundRenderState() const;
    // The render queue's cache folder and "effects".
    std::string compositeFolder() const;
    bool anyCompositeWaiting() const;
    static std::string compositeJobKey(const CompositeJob& job);
    static std::string compositeJobLabel(const CompositeJob& job);
    static std::string compositeJobSpanText(const CompositeJob& job);
    static void noteCompositeWait(std::string& wait, const Layer& layer);
    std::set<std::string> loggedPluginWarnings;
    std::uint64_t plannedChangeCount = 0;
    double plannedAt = 0;
    std::string lastPlannedText;
    // The span map the compositor reads, and where nested timelines show
    // (quor/compositor/composite_span_map.cpp).
    CompositeSpanMap compositeSpans;
    std::vector<NestInstance> compositeNests;
    void rebuildCompositeSpans();
    std::vector<NestInstance> nestInstances();
    std::vector<std::pair<std::string, std::int64_t>> nestedViewerFrames(std::int64_t frame);
    bool frameWithoutPlugins(std::int64_t frame, bool viewerFramesCount, bool failedCount,
                             std::set<std::string>* names = nullptr, std::set<std::string>* pluginTexts = nullptr,
                             const std::map<std::string, std::string>* displayNames = nullptr);
    std::string compositeRenderStatus(std::int64_t from, std::int64_t to, bool perTrack, bool viewerFramesCount);
    std::string compositeSpansText(const std::string& timelineId) const;
    static std::string compositeFramesText(const std::vector<std::vector<Layer>>& frames);
    bool compositesSettled() const;
    struct TransitionRender {
        std::string itemId;
        std::int64_t start = 0, end = 0;
        std::string file;
        int state = 0;  // as a composite job's
        std::string reason;
        double progress = 0;
    };
    std::map<std::string, TransitionRender> transitionRenders;
    std::string muteLabel() const;
    // Seconds of media behind an item; -1 when it has no such limit.
    double mediaLengthOf(const dravkit::sequence::Item& item);
    // Asks after the frame; on yes the action runs with a fresh record.
    void askLater(const std::string& question, const std::string& detail, const std::string& button,
                  std::function<void(TimelineFrame&)> action);
    // The one way the timeline asks: an alert for a person, the call's
    // answers during an MCP call, the "--alert" answers in a scripted or
    // hidden run. True when the button was chosen rather than Cancel.
    bool askUser(const std::string& question, const std::string& detail, const std::string& button);
    std::int64_t alertsUsed = 0;
    // Marks and tags (quor/app/timeline/marks_tags.cpp). The Edit Mark
    // panel edits its own copy; the mark changes only when it closes.
    struct MarkerDialog {
        bool open = false;
        std::string itemId;  // empty: a mark of the sequence
        std::int64_t frame = 0;  // the mark's stored frame, which finds it again
        std::string name, note, color;
        std::int64_t duration = 0;
    };
    MarkerDialog markerDialog;
    std::string addMarker(const std::string& why);
    std::string deleteMarker(const std::string& why);
    bool openMarkerDialog(const std::string& why);
    void closeMarkerDialog(bool apply, bool remove);
    void drawMarkerDialog(const Rect& window);  // over the whole window, while open
    std::string addFlag(const std::string& why);
    bool inMcpCall() const { return mcpCallRunning; }
    // The running MCP call's answer to a question; installed by the MCP server.
    std::function<bool(const std::string& question, const std::string& button)> mcpAlertAnswer;

    // What every inspector page shares (quor/inspector/).
    // Control names with their rectangle in points and segment count, as the
    // panels drew them this frame (scripted clicks and descriptions).
    struct NamedRect {
        Rect rect;
        int segments = 1;
    };
    std::map<std::string, NamedRect> namedRects;
    // The control whose change was committed last while a drag may go on.
    std::string lastControl;
    // One edit of every clip named, as one labelled undo step; with dragStep
    // the change joins the step its drag made first. Nothing happens when the
    // edit changes no clip.
    void editClips(const std::vector<std::string>& ids, const std::string& label,
                   const std::function<bool(dravkit::sequence::Item&)>& edit, bool dragStep);
    // Whether name was the last control committed; it becomes the last.
    bool sameControl(const std::string& name);
    // Each inspector page first: no drag goes on once nothing is held.
    void beginInspectorPage();
    void hovered(const Rect& r, const std::string& text);
    // The file a clip plays (found through its relative path when moved),
    // and its media length in frames of the open timeline (-1 unknown).
    std::string itemMediaPath(const dravkit::sequence::Item& item) const;
    std::int64_t itemMediaFrames(const dravkit::sequence::Item& item);
    // A keyframable row of the selected clips; takes its strip off area.
    void drawAnimatedRow(Rect& area, const std::string& label, const std::string& name,
                         dravkit::sequence::AnimParam param, const std::string& what,
                         const std::vector<std::string>& ids, double step, double defaultShown);
    // An inspector slider in shown units; true when the value changed.
    bool inspectorSlider(const std::string& name, const Rect& r, double& value, double min, double max,
                         double step, double defaultValue);
    // The clips as shot: no grade, the input space and LUT automatic.
    void resetClipColor(const std::vector<std::string>& ids, const std::string& origin);
    // One "--clip-grade" value; false when refused (nothing changed then).
    bool runClipGrade(const std::string& arg);
    // The "--clip-grade" steps of the launch options in order; a refused one
    // stops them and fails the run.
    bool runClipGradeSteps();

    // The clip page (quor/inspector/clip_page.cpp, clip_timing.cpp,
    // clip_grade_rows.cpp): a selected clip's Clip block, Video tabs and
    // Sound block. Its rows take their strip off the top of area; their
    // edits apply to the page's ids.
    ClipPageState clipPage;
    float drawClipNode(Rect area, bool sound, const std::vector<std::string>& ids, bool clipBlock);
    bool inspectorButton(const std::string& name, const Rect& r, const std::string& label, bool enabled);
    void drawRowLabel(const Rect& r, const std::string& title, const std::string& note, bool bright);
    void labelHint(const Rect& area, const std::string& text);
    bool isExpanded(const std::string& key) const { return sectionKept(key); }
    void setExpanded(const std::string& key, bool expanded, const std::string& label) {
        keepSection(key, expanded, label, expanded);
    }
    void drawTimecodeRow(Rect& area, const std::string& label, const std::string& name, std::int64_t frames,
                         bool editable, const std::function<void(std::int64_t)>& onSet);
    void drawNumberRow(Rect& area, const std::string& label, const std::string& name, double value, double min,
                       double max, double step, double defaultValue, const std::string& unit, int decimals,
                       const std::function<void(double value, bool dragStep)>& setter);
    void drawFadeRow(Rect& area, const std::string& label, const std::string& name, std::int64_t frames, bool fadeIn);
    void slipClips(std::int64_t delta, const std::string& label, bool withPartners);
    void changeClipEnds(std::int64_t delta, const std::string& label, bool withPartners);
    void drawGradeRow(Rect& area, const std::string& label, const std::string& name, double value, double min,
                      double max, double step, double defaultValue, const std::string& unit, int decimals,
                      const std::function<void(dravkit::ui::ColorGrade&, double)>& set);
    void drawWheelRows(Rect& area, const std::string& label, const std::string& name, int wheel, double min,
                       double max, double step, double defaultValue, int decimals, const std::string& help);
    void drawDensityRow(Rect& area, const std::string& label, const std::string& word, double value);
    void changeClipColor(const std::function<void(dravkit::ui::ColorGrade&)>& change, bool dragStep);

    // The window's one typing text field (quor/inspector/text_area.cpp):
    // the field drawn with the window's context and input, how its typing
    // ends, the keys while it types, the "--type" step and the check after
    // each frame.
    TypingState typing;
    float textArea(const std::string& name, const Rect& r, const std::string& value, const std::string& placeholder,
                   const TypingCommit& commit);
    void endTyping(const std::string& how);
    void cancelTyping(const std::string& how);
    bool isTypingText() const { return !typing.target.empty(); }
    std::string routeTypingKey(const dravkit::ui::KeyEvent& key);
    void typeText(const std::string& text);
    void closeUnseenTyping();

    // The text clip page (quor/inspector/text_clip_page.cpp): one checked
    // entry point for a text clip's text and look, the page and its menus.
    std::string setTextClip(const std::string& id, const std::string& key, const std::string& value,
                            const std::string& via, bool drag);
    float drawTextClipPage(Rect area, const dravkit::sequence::Item& item);
    void openTextFontMenu(const std::string& id, const Rect& button, bool weight);
    bool textMenuChosen(int id);
    std::vector<std::string> textFontFamilies;  // as the font menu last offered them
    std::string textMenuClip;                   // the clip whose font or weight menu is open
    // The source page and the "--stabilize" step (quor/inspector/source_page.cpp,
    // stabilize_option.cpp), and what they ask of other panels.
    PageServices pageServices;
    std::map<std::string, std::string> loggedMusic, loggedStabilization;
    bool drawSourcePage(const Rect& area, float labelX, float valueX, float* y);
    void drawStabilizationSection(const std::string& path, const std::string& name, float labelX, float& y,
                                  const Rect& area);
    bool applyStabilizeOption(const std::string& argument);

    // The inspector panel (quor/inspector/): its state, the pages other
    // subsystems plug in, and the output pages of tracks, groups and the master.
    using OutputFields = quor::OutputFields;
    using BlendPopup = quor::BlendPopup;
    using OutputPart = quor::OutputPart;
    InspectorPanel inspector;
    BlendPopup blendPopup;
    // Pages of other subsystems; a missing one leaves its rows out.
    struct InspectorPages {
        // The clip pages of a clip block: region, sound list, ids, Clip view;
        // answers the height used.
        std::function<float(const Rect&, bool, const std::vector<std::string>&, bool)> clipNode;
        std::function<void(const Rect&, float, float, float&, const dravkit::sequence::Item&)> itemBlock;
        std::function<void(const Rect&, float, float, float&, const std::vector<std::string>&)> groupRow;
        // The VIDEO EFFECTS block of an output: panel, labelX, y, owner, kind text.
        std::function<void(const Rect&, float, float&, const FxOwner&, const std::string&)> videoFx;
        // The AUDIO EFFECTS editor at (x, top) with a width; answers its height.
        std::function<float(const FxOwner&, const std::string&, float, float, float)> audioFx;
        std::function<void(const std::string&)> showScope;
        // The Source page with nothing selected; false when the library's
        // selection has nothing to show.
        std::function<bool(const Rect&, float, float, float&)> sourcePage;
        // An Auto Cadrell item's pages in a region; answers the height used.
        std::function<float(const Rect&, const dravkit::sequence::Item&)> cadrellPages;
        // What the timeline's tone mapping does; empty when nothing.
        std::function<std::string(const dravkit::sequence::Sequence&)> toneMapSummary;
    };
    InspectorPages inspectorPages;
    void drawInspector(const Rect& r);
    void setInspectorViews(const std::string& block, const std::string& clipView, const std::string& how);
    bool sectionKept(const std::string& key) const;
    void keepSection(const std::string& key, bool kept, const std::string& title, bool expanded);
    std::string toggleInspectorTall(const std::string& how);
    // A collapsible section's header at y; answers whether it is open.
    bool inspectorSection(const Rect& r, float labelX, float& y, const std::string& key, const std::string& title,
                          bool openByDefault);
    void drawItemBlock(const Rect& r, float labelX, float valueX, float& y, const dravkit::sequence::Item& item);
    void drawNothingSelected(const Rect& r, float labelX, float valueX, float& y);
    void drawTimelineSettings(const Rect& r, float labelX, float valueX, float& y);
    void drawTrackSettings(const Rect& panel, float labelX, float valueX, float& y, const dravkit::sequence::Track& track);
    void drawGroupSettings(const Rect& panel, float labelX, float valueX, float& y, const std::string& groupId);
    void drawMasterSettings(const Rect& panel, float labelX, float valueX, float& y);
    void drawOutputPages(const Rect& panel, float labelX, float controlX, float& y, const std::string& kind,
                         const std::string& ownerLabel, const OutputFields& fields, const OutputApply& apply,
                         const FxOwner& owner, OutputPart part);
    // One labelled undo step, or with merge the drag's change joining the newest.
    void editTrack(const std::string& trackId, const std::string& label,
                   const std::function<bool(dravkit::sequence::Track&)>& edit, bool merge);
    void editGroup(const std::string& groupId, const std::string& label,
                   const std::function<bool(dravkit::sequence::SourceGroup&)>& edit, bool merge);
    void editMaster(const std::string& label, const OutputEdit& edit, bool merge);
    OutputFields masterOutputFields() const;
    void openBlendMenu(float x, float y);
    bool blendMenuChosen(int id);
    // The timeline's page and the commands that change its format and rate
    // (carrying its Auto Cadrell items along), Cadrell Settings, the Start
    // Timecode panel and the reveal of an owner's effects.
    std::map<std::string, std::vector<float>> namedEdges;  // a control's cell edges
    StartDialog startDialog;
    FxReveal fxReveal;
    std::string setSequenceFormat(int width, int height, const std::string& why, bool inLastStep);
    std::string setSequenceRate(const dravkit::sequence::Rate& rate, const std::string& why);
    std::string inspectorCommand(const std::string& itemId, const std::string& how);
    bool openStartDialog(const std::string& how);
    std::string closeStartDialog(bool apply, const std::string& how);
    void drawStartDialog(const Rect& window);
    void revealFx(const FxOwner& owner, const std::string& where);
    void setInspectorRoom(const Rect& room);
    void reportFxTitle(int audio, const FxOwner& owner, float y);
    void stepReveal();
    // Fills the window's slots these answer (the format of Duplicate
    // Timeline, the Start Timecode panel's keys).
    void connectInspector();
    // The feedback bubble: placed each frame in the status bar when the
    // window has a feedback chat, whose open operation takes how it opened.
    std::function<void(const std::string& how)> feedbackHandler;
    void placeFeedbackBubble(const Rect& statusBar);
    bool onFeedbackBubble(float x, float y) const;
    void pressFeedbackBubble(float x, float y, bool held, const std::string& how);

    // Audio-effect chains of clips, tracks, groups and the master
    // (quor/anim/audio_fx_targets.cpp) and the inspector's AUDIO EFFECTS
    // section with its add menu (quor/inspector/audio_fx_editor.cpp).
    using AudioFxTarget = quor::AudioFxTarget;
    using AudioFxChoice = quor::AudioFxChoice;
    AudioFxMenuState audioFxMenu;
    // One change of the target's chain as one undo step (with drag, joining
    // the drag's step); true when the document changed.
    bool editAudioFx(const AudioFxTarget& target, const std::string& label,
                     const std::function<bool(dravkit::sequence::Json&)>& edit, bool drag);
    // One "--audio-fx-add" (add) or "--audio-fx-set" step; false fails it.
    bool runAudioFx(const std::string& text, bool add);
    void openLastAudioFxPalette(const AudioFxTarget& target, const std::string& why);
    float drawAudioFxEditor(float x, float y, float width, const AudioFxTarget& target);
    dravkit::ui::Menu buildAudioFxMenu(const AudioFxTarget& target);
    void openAudioFxMenu(const AudioFxTarget& target, float x, float y);
    bool audioFxMenuChosen(int id);
    // Replaces a row's effect with a choice; answers a refusal, else empty.
    std::string replaceAudioRow(const AudioFxRowRef& row, const AudioFxChoice& choice, const std::string& why);
    // The palettes' edits (quor/audio/audio_fx_commands.cpp), `via` saying
    // what the user touched. Put sets a value (a key at the playhead when the
    // parameter is animated) as one undo step, joining the newest with merge;
    // true when something changed. Diamond keys the parameter at the
    // playhead (Alt: fixed again); answers the refusal, else empty.
    bool audioFxPut(const AudioFxTarget& target, const std::string& entryId, const std::string& key, double value,
                    bool merge, const std::string& via);
    std::string audioFxDiamond(const AudioFxTarget& target, const std::string& entryId, const std::string& key,
                               bool alt, const std::string& via);
    // The key under which the player runs the entry; empty for a group's,
    // which runs once in each of its clips.
    std::string audioFxKeyOf(const AudioFxTarget& target, const std::string& entryId) const;

    // Copy Settings, Paste Settings and its panel (quor/inspector/): each
    // answers what it did or why nothing was done; via names who asked.
    PasteSettingsPanel pastePanel;
    ClipMedia clipMedia() const;
    std::string copySettings(const std::string& via);
    std::string pasteSettings(const ClipSettings& settings, const std::array<bool, 5>& choices,
                              const std::string& origin, const std::string& via);
    std::string openPasteSettings(const std::string& via);
    // The scripted "--menu paste-settings"; false fails the run.
    bool menuPasteSettings();
    bool clipSettingsCommandOn(const std::string& command) const;
    void drawPasteSettings(const Rect& r);
    std::string closePasteSettings(bool apply, const std::string& via);
    std::string pasteSettingsPanelKey(const dravkit::ui::KeyEvent& key);

    // Compound clips.
    std::string addCompoundClip(const char* source);
    std::string breakApartCompoundClip(const char* source);
    bool canCompound(bool breakApart);

private:
    // Logs the error line and fails the run; answers false.
    bool failStep(const std::string& line);
    bool missingCallee(const char* option, const std::string& value);
    void librarySetStep(const std::string& value);
    void scopeStep(const std::string& scope);
    void selectStep(const std::vector<std::string>& ids);
    void addClipStep(const std::string& value);
    void prefixMenuStep(const std::string& value, const std::string& name);
    void menuBarPathStep(const std::string& value);
    void boundScriptedWaits();
    bool cadrellBusy() const;
    bool windowBusy() const;
    void finishAction();
    void endActions();
    bool runAction(const ScriptedAction& action);
    void runKeys(const std::string& value);
    void runVideoWindowKeys(const std::string& value);
    bool runTyping(const std::string& value);
    bool runAiKey(const std::string& value);
    bool runDrop(const std::string& value);
    bool runDrag(const std::string& value);
    bool startDrag(const std::string& value, bool& failed);
    void halfwayThroughDrag();
    void holdDragAtEnd();
    dravkit::ui::Input* actionInput() const;
    bool resolveActionPoint(const std::string& name, ActionPoint& point, std::string& reason);
    void refuseUnbuiltWork();
    void applyAutomation();
    void noteInspectorBlock(const std::string& line);
    void drawInspectorScrollBar(const Rect& room);
    void drawInspectorBlock(const Rect& r, float labelX, float valueX, float& y);
    void drawInfoRow(float labelX, float valueX, float& y, const Rect& r, const std::string& label,
                     const std::string& value);
    void drawClipBlock(const Rect& r, float labelX, float valueX, float& y);
    void drawTransitionRows(const Rect& r, float labelX, float valueX, float& y, const dravkit::sequence::Item& item);
    void drawGroupRowOf(const Rect& r, float labelX, float valueX, float& y, const std::vector<std::string>& ids);
    void drawBlendRow(const Rect& panel, float labelX, float controlX, float& y, const std::string& kind,
                      const std::string& owner, const OutputFields& fields, const OutputApply& apply);
    void applyScriptedBlend();
    void commitOrJoin(const std::string& label, const Document::Edit& edit, bool merge);
    void drawAudioFxEditor(const FxOwner& owner, const std::string& label, float labelX, float& y, float width);
    void logIdentity();
    void holdRenders();
};

// The apps alive in this process, oldest first (the MCP server reads them).
const std::vector<QuorApp*>& liveApps();
void registerApp(QuorApp* app);
// Removes every entry of `app`; one not listed changes nothing.
void unregisterApp(QuorApp* app);

// "%.2f GB", "%.1f MB" or "%.0f KB" of a byte count.
std::string byteSizeText(double bytes);

// Reads "cmd+shift+k", "f5", "space" and the like; false when unreadable.
bool parseKeyChord(const std::string& chord, dravkit::ui::KeyEvent& out);

// The leading whole or real number of a command's value (0 when none).
long long leadingInteger(const std::string& value);
double leadingReal(const std::string& value);

}  // namespace quor
