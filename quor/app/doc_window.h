#pragma once
// The window's side of its document: what opening, switching timelines,
// saving, undo and the automation checks keep between calls, and the seams
// through which the timeline view, the viewer and the dialogs answer. Each
// seam may be empty: the window then acts as if there were nothing to show.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quor {

namespace edit {
struct FollowerHost;
}
struct ImportReport;

// What the interchange importer tells of a timeline it read, for the log
// and the status line.
struct ImportDescription {
    std::vector<std::string> notes;
    std::vector<std::string> dropped;  // each element's description
    std::vector<std::string> offline;  // media paths
    std::string summary;
};

// One step into a compound clip: where from, which clip, which timeline.
struct CompoundEntry {
    std::string fromTimeline;
    std::string clipId;
    std::string innerTimeline;
};

// What the feedback chat is told of the document.
struct DocumentSummary {
    std::string displayName;
    std::string path;
    std::string openId;
    std::string openName;
    std::string openSize;
    std::size_t timelineCount = 0;
};

// A picture in memory: 8-bit RGBA, rows top first, with what it shows.
struct ViewerPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    std::string description;
    std::string caption;  // the line shown over the picture; empty none
};

// The timeline view, the viewer and the frame engine as the document's
// window asks them.
struct DocWindowServices {
    std::function<void(double fraction)> applySavedZoom;  // about the playhead
    std::function<std::string()> describeView;
    std::function<void()> clearSelection;
    std::function<void()> keepExistingSelection;
    // The viewer shows a decoded frame of the sequence.
    std::function<bool()> viewerShowsFrame;
    // The library's and the timeline's pictures are made, panels settled.
    std::function<bool()> picturesMade;
    std::function<bool()> dialogOpen;
    // The services a scripted run waits on before the window is ready: the
    // Auto Cadrell items, beat analysis, subtitles, LUTs, palettes, mattes.
    std::function<bool()> servicesReady;
    std::function<bool()> generating;  // an AI generation is under way
    // Writes the viewer's picture; `wantPlayed` asks for the played frame too.
    std::function<bool(const std::string& path, const std::string& note, bool& wantPlayed)> dumpFrame;
    std::function<bool()> frameEngineDrew;
    std::function<bool(const std::string& path, const std::string& note)> dumpPlayedFrame;
    std::function<bool(const std::string& path, int width, int height)> screenshot;
    // The window's last drawn frame as 8-bit RGBA of that size; `source` names
    // what it was read from, `detail` the read-back's detail or its reason.
    std::function<bool(int width, int height, std::vector<std::uint8_t>& rgba, std::string& source,
                       std::string& detail)>
        readWindow;
    // The viewer's picture at the playhead, and the Waveform Scope's last
    // plot; false while there is none.
    std::function<bool(ViewerPicture& out)> viewerPicture;
    std::function<bool(ViewerPicture& out)> waveformPicture;
    std::function<std::string()> proxiesStatus;
    std::function<void(int width, int height)> snapshot;
    std::function<std::string()> playedFramesText;
    std::function<std::string()> cadrellRenderText;
    // The save panel and the save prompt; when empty, the platform's.
    // The panel's folder, proposed name, title and type in; the chosen path out.
    std::function<std::optional<std::string>(const std::string& folder, const std::string& name,
                                             const std::string& title, const std::string& type)>
        chooseSaveFile;
    // "Save", "Don't Save", "Cancel": 0, 1, 2 (2 also for no answer).
    std::function<int(const std::string& title, const std::string& message)> saveChangesAlert;
    // A modal alert: title, text, buttons, the default and the warning
    // button's index (-1 none); the chosen index, -1 when none was shown.
    std::function<int(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                      int defaultButton, int warningButton)>
        alert;
    std::function<ImportDescription(const ImportReport& report)> describeImport;
    // The Allow Access panel for these folders; true when it was shown (its
    // answer opens the pending path again).
    std::function<bool(const std::vector<std::string>& folders, const std::string& reason)> offerAccessPanel;
    // Fills what the edit follow-ups need of the other subsystems.
    std::function<void(edit::FollowerHost& host)> fillFollowerHost;
    // Sends the document's picture sources to the previews cache; answers
    // whether the cache has work.
    std::function<bool(const std::string& why)> requestSourcePreviews;
};

struct DocWindowState {
    // The view of the open timeline (its playhead is QuorApp::playhead).
    double pendingZoom = -1;
    double trackHeightScale = 1;
    std::string exportMovieName;
    std::string exportMovieFolder;

    // Opening.
    std::string pendingOpenPath;
    std::vector<std::string> grantsBeforeOpen;
    bool accessPanelShown = false;
    std::set<std::string> unreadableKnown;

    // Timelines.
    std::vector<CompoundEntry> compoundStack;
    bool switchingForCompound = false;

    // Identity.
    std::string cloudIdentityFile;

    // Readiness of a scripted run.
    bool ready = false;
    bool settled = false;
    double stepsAppliedAt = 0;
    double scriptedWaitStart = -1;  // the first update of a scripted run
    bool actionsDone = true;
    double lastActionAt = 0;
    double dumpWaitStart = 0;
    double renderWaitStart = -1;
    double renderWaitReport = 0;
    double renderWaitLastFrame = 0;
    std::function<std::vector<std::string>()> renderWaitMissing;  // empty list: all in
};

// A picture's path beside another: `suffix` (such as "-played.png") in place
// of the extension of the last path component, after a name without one.
std::string pathBeside(const std::string& path, const std::string& suffix);
std::string playedFramePath(const std::string& path);

// Appends `reason` (after `separator` when the list is not empty) unless met.
void addReason(std::string& list, bool met, const char* reason, const char* separator);

// An upper-case version 4 UUID from 16 random bytes (all zero when the
// generator fails).
std::string newCloudId();
std::string cloudIdOf(const unsigned char bytes[16]);

// Rounds half away from zero to 4 decimals.
double roundTo4(double value);

// The folders to ask access for: each file's folder once, none that lies in
// another of the list; in order of first appearance.
std::vector<std::string> accessFoldersOf(const std::vector<std::string>& files);

// Frame maths of compound clips: the playhead carried in and out. Rates in
// frames per second.
std::int64_t frameInside(std::int64_t sourceIn, std::int64_t playhead, std::int64_t start, double fpsInner,
                         double fpsOuter);
std::int64_t frameOutside(std::int64_t innerPlayhead, double fpsInner, double fpsOuter, std::int64_t start,
                          std::int64_t sourceIn, std::int64_t length);

}  // namespace quor
