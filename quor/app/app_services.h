#pragma once
// What a document window's app asks of the services that work for it
// (playback, renders, caches, exports, the library). Each service fills its
// slots when it is made for the window; an empty slot means the service is
// not there, and the app then acts as if it had nothing to say: nothing
// plays, nothing renders, no cache holds anything.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quor {

struct RenderJobRow;
struct BackgroundWork;
struct TimelineFrame;

// A track's or the master's composite render, as the status line reads it.
struct CompositeInfo {
    std::string label;     // the track's or the master's name
    std::string kindText;  // e.g. "Composite"
    std::int64_t frame = -1;       // >= 0 for a composite of one frame; negative otherwise
    bool span = false;             // covers a span
    std::int64_t firstFrame = -1;  // a span's first frame
    int state = 0;         // 1, 2 and 3 are not finished; 3 holds a queue job
    int jobId = -1;
    double progress = 0;
    bool inProcess = false;  // being made in the app's own process now
};

// A transition render as the status line reads it.
struct TransitionInfo {
    std::string kindName;
    std::int64_t frame = 0;
    int state = 0;  // 1, 2, 3 not finished; 3 running
    double progress = 0;
};

// One job of the generation queue.
struct GenerationInfo {
    std::string displayText;
    bool finished = false;  // done, failed or cancelled
    bool queued = false;
    double progress = 0;
};

struct AppServices {
    // Playback and export.
    std::function<bool()> audioPlaying;
    std::function<void(const std::string& reason)> stopPlayback;

    // Where the sound is at a time of the steady clock (seconds of the
    // sequence), and whether a seek still waits in the output.
    std::function<double(double steadySeconds)> audioPositionAt;
    std::function<bool()> audioSeekPending;
    std::function<bool()> clipViewPlaying;
    // The compositor has the frame decoded (a pending play starts on it); unset: ready.
    std::function<bool(std::int64_t frame)> frameReadyAt;
    std::function<void(std::int64_t frame)> revealFrame;  // the timeline shows the frame

    // Caches and decoding.
    std::function<void()> clearCompositorCaches;
    std::function<void(bool low)> setFrameCacheLowMemory;
    std::function<void(bool hold)> holdDecoding;
    std::function<void(std::uint64_t bytes)> setLibraryPictureBudget;
    std::function<void(std::uint64_t bytes)> setSoundStoreBudget;
    std::function<void(bool low, bool held, bool stopped)> cadrellMemory;

    // Seconds of a media file as the media cache describes it; false when unknown.
    std::function<bool(const std::string& path, double& seconds)> mediaDuration;
    // Person-matte renders of the open timeline onto the timeline's record.
    std::function<void(TimelineFrame& frame)> mattesRenderSpans;
    // Parts of the memory report.
    std::function<double()> decodedAudioMb;
    std::function<double()> soundBlocksMb;
    std::function<std::string()> compositorCacheSummary;
    std::function<double()> libraryPicturesMb;
    std::function<std::string()> cadrellMemorySummary;

    // The background render queue.
    std::function<std::string()> renderWaitReason;  // empty: nothing holds them
    std::function<void()> pauseRenderQueue;
    std::function<void()> resumeRenderQueue;
    std::function<int()> runningRenderJobs;
    std::function<void(int& queued, int& running)> renderQueueCounts;
    // false when the queue does not know the job.
    std::function<bool(int jobId, bool& running, double& progress)> renderJobState;
    std::function<std::vector<RenderJobRow>()> renderJobs;  // queued and running, in order
    std::function<bool()> renderQueuePausedByApp;
    std::function<bool()> mcpPausedRenders;
    std::function<bool()> renderQueueHeldForMemory;

    // What the status line gathers besides the queue.
    std::function<bool()> hasCadrellItems;
    std::function<std::vector<CompositeInfo>()> composites;
    std::function<std::vector<TransitionInfo>()> transitions;
    std::function<std::vector<GenerationInfo>()> generationJobs;
    std::function<std::int64_t()> cadrellWaitingRenders;
    std::function<std::int64_t()> pendingThumbnails;  // the pool's and the Cadrell items'
    std::function<std::int64_t()> soundStorePendingBlocks;
    std::function<bool()> sourceSoundDecoding;
    std::function<bool()> titlePostersPending;
    std::function<void()> backgroundRenderPolicy;

    // The sound of the level meter: the largest sample played since the
    // last call, per channel, taken in one exchange.
    std::function<float(int channel)> takePeak;
    std::function<bool()> otherSoundActive;  // the clip view's playback and the like
    std::function<bool()> scrubSound;        // the process's sound while scrubbing (on when empty)
    std::function<double()> zoomFraction;    // the timeline's zoom, 0 to 1
    std::function<double()> verticalZoom;    // the tracks' height scale

    // Frame pacing.
    std::function<bool()> generatorWorking;
    std::function<double()> lastGeneratingPlaceholder;  // seconds; -1 never
    std::function<bool()> keepFramesComing;  // any service animating or working

    // Texts of the end-of-run summary (each empty when its service is missing).
    std::function<std::string()> soundStoreSummary;
    std::function<std::string()> cadrellItemStatuses;  // "; Cadrell item %s: %s" for each
    std::function<std::string()> viewerStatus;
    std::function<std::string()> timelinePictureStatus;
    std::function<std::string()> stabilizationSummary;
    std::function<std::string()> scopePalettesText;
    std::function<std::string()> effectPalettesText;
    std::function<std::string()> trackMetersSummary;  // the loudest each track was while playing


    // Descriptions for the layout lines.
    std::function<std::string()> toolbarDescription;
    std::function<std::string()> timelineLayoutDescription;
    std::function<std::string()> topBarDescription;
    std::function<std::string()> browserSegmentName;  // the library column's browser segment
    std::function<std::string()> toolbarTooltips;
    std::function<std::string()> topBarTooltips;

    // The scrub key of a drag: the active control's id, 0 when none.
    std::function<std::uint64_t()> activeControl;

    // The renders panel's words for a summary (texts empty when there is
    // nothing to say; keys change only when the logged state changes).
    struct WorkTexts {
        std::string render, background, hint, renderKey, backgroundKey;
    };
    std::function<WorkTexts(const BackgroundWork&)> workTexts;
};

// A slot's answer, or `fallback` when the slot is empty.
template <typename T>
T askSlot(const std::function<T()>& slot, T fallback = T()) {
    return slot ? slot() : fallback;
}
inline bool slotOn(const std::function<bool()>& slot) { return slot && slot(); }

// Services of the whole process that a window's start calls; filled at app
// start by the subsystems that own them.
struct ProcessServices {
    std::function<std::string()> generatedFolder;  // where generated videos go
    std::function<std::string()> accessFilePath;   // where granted access is kept
    std::function<void(const std::string& folder)> setMxfRewrapFolder;
    // Starts the LUT library; answers its menu summary lines.
    std::function<std::vector<std::string>(bool automation)> startLutLibrary;
};
ProcessServices& processServices();

}  // namespace quor
