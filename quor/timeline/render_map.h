#pragma once
// Every derived render the open timeline needs right now (stabilizations,
// clip effects renders, Auto Cadrell renders and proxies, transition renders,
// composite spans), with its span, state and progress: what the render strip
// under the ruler, the red bars on clips, the strip's hover text and the
// "render" log lines show. The map only reads; it asks for no render.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct NVGcontext;

namespace dravkit::sequence {
struct Item;
struct Json;
struct Sequence;
struct Track;
}  // namespace dravkit::sequence

namespace quor {

struct TimelineFrame;

// Frames [start, end) of the sequence.
struct FrameRange {
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool operator==(const FrameRange&) const = default;
};

// Sorted by start, then end; overlapping and touching ranges become one.
void mergeFrameRanges(std::vector<FrameRange>& ranges);

// The names of an effect stack's enabled plug-ins, joined with ", ": each
// one's "label" when it has one (even empty), else its "plugin". The value is
// the stack itself or an object holding it under "stack".
std::string effectStackNames(const dravkit::sequence::Json& effects);
// A clip's plug-ins and those of the effect regions over its middle; "its
// effects" when none has a name.
std::string clipEffectsLabel(const dravkit::sequence::Item& clip,
                             const std::vector<const dravkit::sequence::Item*>& regions);
// The effect regions of enabled tracks that are on, at least a frame long,
// carry plug-ins and are no transitions, in track and item order.
std::vector<const dravkit::sequence::Item*> pluginEffectRegions(const dravkit::sequence::Sequence& sequence);

// A render queue job as the map reads it. A fresh copy is a queued job.
struct RenderJobCopy {
    enum State : int { kQueued = 0, kRunning = 1, kDone = 2, kFailed = 3, kCancelled = 4 };
    int state = kQueued;
    double progress = 0;
    std::string outputPath;
    std::string error;
};

// The stabilized render of a source over a time range.
struct StabilizedInput {
    enum Status : int { kNone = 0, kBusy = 1, kReady = 2, kFailed = 3 };
    int status = kNone;
    std::string path;       // the stabilized movie
    double progress = -1;   // -1 unless being rendered
    bool noJobYet = false;  // waits for a stabilization that has no job yet
    int jobId = -1;
};

// The plug-in effects render of one timeline clip.
struct ClipRender {
    int job = -1;
    std::string outputPath;  // the made file
    bool done = false;
    bool failed = false;
    bool waitingForStabilized = false;
    bool stabilized = false;  // made from the stabilized render
    double progress = -1;
    std::string error;
};

// The renders of one Auto Cadrell item's plan clips and pool sources.
struct CadrellPlanRenders {
    struct Effects {
        int job = -1;
        std::string label;
        bool failed = false;
        std::string error;
        bool waitsForStabilized = false;
        bool stabilized = false;
        bool made = false;  // its movie is a ready video of the item's pool
    };
    struct Proxy {
        int job = -1;
        bool made = false;  // a ready proxy of the source exists
    };
    std::unordered_map<int, Effects> effects;  // by plan clip index
    std::unordered_map<int, Proxy> proxies;    // by pool source index
};

class RenderMap {
public:
    struct Entry {
        enum State : int { kPending = 0, kRendering = 1, kFailed = 2, kDone = 3 };
        std::int64_t start = 0;
        std::int64_t end = 0;
        std::string ownerId;
        std::int64_t relStart = 0, relEnd = 0;  // from the owner's start; used when relStart < relEnd
        std::string track;                      // an ownerless span's track id, or "master"
        int state = kPending;
        double progress = -1;
        std::string text;
        std::string message;
        std::string kind;
        std::string ownerLabel;
        std::string path;
        std::string waitingFor;
        std::string key;
        int jobId = -1;
        int clipNumber = -1;
        // Where the owner was at the rebuild, checked before it is trusted.
        std::int32_t ownerTrack = -1, ownerIndex = -1;
    };

    // What the map reads besides the document; an empty slot knows nothing.
    struct Sources {
        std::function<StabilizedInput(const std::string& path, double from, double to)> stabilizedInputOf;
        std::function<bool(const std::string& clipId, ClipRender& out)> effectsRenderOf;
        std::function<bool(int jobId, RenderJobCopy& out)> jobStatus;
        std::function<bool(const std::string& itemId, CadrellPlanRenders& out)> cadrellRendersOf;
    };

    static constexpr double kRebuildEverySeconds = 0.25;
    static constexpr std::size_t kListedRuns = 12;

    std::vector<Entry> entries;
    double refreshedAt = -1;  // none yet
    std::int64_t seenEditCount = -1;
    std::string stripText, barText, clipsText;
    std::uint64_t barFingerprint = 0;
    std::vector<FrameRange> waitingScratch;
    Sources sources;

    // Rebuilds the entries when the document changed or 0.25 s passed.
    void refresh(TimelineFrame& frame);

    Entry* addEntry(std::int64_t start, std::int64_t end, int state, double progress, const std::string& text,
                    const std::string& message, const dravkit::sequence::Item* owner, bool relative);
    static void setEntryJob(Entry* entry, const std::string& kind, const std::string& ownerLabel, int jobId,
                            const std::string& path, int clipNumber);
    Entry* addJobEntry(const RenderJobCopy& job, std::int64_t start, std::int64_t end, const std::string& text,
                       const dravkit::sequence::Item& owner);
    std::string jobFilePath(int jobId) const;
    // True when the source's other renders wait for this stabilization.
    bool addStabilization(const std::string& path, std::string_view name, double from, double to,
                          std::int64_t start, std::int64_t end, const dravkit::sequence::Item& owner, bool relative,
                          bool* jobMissing, bool* ready, const std::string& ownerLabel, int clipNumber);

    bool spanOf(const Entry& entry, const dravkit::sequence::Sequence& sequence, FrameRange& out) const;
    bool unfinishedSpanOf(const Entry& entry, const dravkit::sequence::Sequence& sequence, FrameRange& out) const;
    static bool belongsTo(const Entry& entry, const dravkit::sequence::Item& item, const std::string& trackId);
    // The item's frames still waiting for a render, merged.
    void waitingFramesOf(const dravkit::sequence::Item& item, const dravkit::sequence::Track& track,
                         std::vector<FrameRange>& out) const;

    // The strip over the band (x, y, w, h): pending renders in the accent's
    // darker tone, failed ones red on top.
    void drawStrip(NVGcontext* vg, const dravkit::sequence::Sequence& sequence, float x, float y, float w, float h,
                   double firstFrame, double framesPerPoint, bool keepBarText);
    std::string hoverText(const dravkit::sequence::Sequence& sequence, double frame) const;
    std::string summary() const;

private:
    struct StripRecord {
        FrameRange unfinished;
        FrameRange span;
        const Entry* entry = nullptr;
    };
    void rebuild(const TimelineFrame& frame, const dravkit::sequence::Sequence& sequence, const std::string& folder);
    void addClip(const dravkit::sequence::Item& clip, double fps,
                 const std::vector<const dravkit::sequence::Item*>& regions);
    const std::string& resolvedPath(const dravkit::sequence::Item& clip);
    bool jobOf(int jobId, RenderJobCopy& out) const;
    void addCadrellItem(const TimelineFrame& frame, const dravkit::sequence::Item& item, double fps);
    void addTimelineRenders(const TimelineFrame& frame, const dravkit::sequence::Sequence& sequence);
    void indexEntries();
    const dravkit::sequence::Item* ownerOf(const Entry& entry, const dravkit::sequence::Sequence& sequence) const;
    std::vector<StripRecord> stripRecords(const dravkit::sequence::Sequence& sequence) const;
    void keepTexts(const dravkit::sequence::Sequence& sequence);
    void keepBarText(const dravkit::sequence::Sequence& sequence, const std::vector<StripRecord>& records);
    std::string waitingListOf(const dravkit::sequence::Item& item, const std::string& trackId) const;
    template <typename Visit>
    void visitBelonging(const dravkit::sequence::Item& item, const std::string& trackId, Visit&& visit) const;

    // Entry indices by owner id, and of the ownerless spans by the track
    // they name, each list in map order (so by start) with the largest end
    // so far; rebuilt with the entries.
    struct TrackSpans {
        std::vector<std::uint32_t> entries;
        std::vector<std::int64_t> maxEnd;
    };
    std::unordered_map<std::string, std::vector<std::uint32_t>> byOwner_;
    std::unordered_map<std::string, TrackSpans> byTrack_;
    mutable std::vector<std::uint32_t> belonging_;
    // Media paths resolved against the folder by stored path, kept while
    // the folder and the media list stay the same.
    struct ResolvedPath {
        bool known = false;
        std::string relative;  // the stored relative path it was resolved with
        std::string path;
    };
    std::unordered_map<std::string, ResolvedPath> resolvedPaths_;
    // By track and item index: the paths the item there showed at the last
    // rebuild and what they resolved to.
    struct PathMemo {
        std::string stored, relative;
        const ResolvedPath* found = nullptr;
    };
    std::vector<std::vector<PathMemo>> pathMemo_;
    // Where the owners of the timeline's renders were found, by item id.
    struct ItemPlace {
        std::int32_t track = -1, index = -1;
    };
    std::unordered_map<std::string, ItemPlace> ownerPlaces_;
    std::vector<Entry> sorting_;  // the entries before their sort, kept for its room
    std::string resolvedFolder_;
    std::uint64_t resolvedMedia_ = 0;
    const dravkit::sequence::Item* placing_ = nullptr;
    std::int32_t placingTrack_ = -1, placingIndex_ = -1;
};

}  // namespace quor
