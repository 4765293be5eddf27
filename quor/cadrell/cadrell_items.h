#pragma once
// The runtime of a window's Auto Cadrell items as the timeline and the beat
// grid read it: each item's cut result, by item id. The items' runtime fills
// the results as it decodes, tracks and cuts; readers never change them.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "quor/cadrell/clip_render_records.h"

namespace dravkit {
struct TrackBeatResult;
}

namespace cadrell {
struct EffectStack;
struct FreshFrame;
}  // namespace cadrell

namespace cq::color {
struct PictureColour;
}

namespace quor {

struct CadrellResult {
    enum State : int { kWaiting = 0, kDecoding = 1, kTracking = 2, kReady = 3, kFailed = 4 };
    int state = kWaiting;
    std::string error;
    std::string songPath;   // resolved, UTF-8
    double songLength = 0;  // seconds
    std::shared_ptr<const dravkit::TrackBeatResult> beatTrack;
    double songStart = 0;   // the song time at the item's start, seconds
    // The cut plan's clips in order: the song time each begins at; every
    // clip after the first begins at a cut.
    std::vector<double> clipSongStarts;

    // What Explode makes clips of, once the item's pool has its sources
    // assigned to the plan's clips.
    enum SourcesState : int { kSourcesNone = 0, kSourcesAssigning = 1, kSourcesAssigned = 2 };
    int sourcesState = kSourcesNone;
    struct Assignment {
        int source = -1;       // an index into `pool`
        std::int64_t in = 0;   // in `unitsPerSecond`
        bool empty = false;    // a blank: the cut stays a gap
    };
    std::vector<Assignment> assignments;  // in plan order
    double unitsPerSecond = 0;
    struct Look {
        int framing = 0;  // 0 follows the item; 1 width, 2 height, 3 none
        double scale = 1, x = 0, y = 0, rotationDeg = 0;
        bool flipH = false, flipV = false;
        double desqueeze = 1;
    };
    std::map<int, Look> looks;  // manual looks by plan index
    bool framingFit = false;    // the item's framing: cover unless set to fit
    struct Source {
        std::string path;
        std::string name;
        bool video = true;  // false for a still
    };
    std::vector<Source> pool;
};

struct CadrellEntry;
struct RenderJobStatus;
class RenderJobs;

class CadrellItems {
public:
    using Entry = CadrellEntry;
    using ClipRender = ClipRenderRecord;
    using PlanClipRender = PlanClipRenderRecord;
    using StabilizedInput = StabilizedRender;

    // Null when the runtime does not know the item.
    const CadrellResult* resultOf(const std::string& itemId) const {
        auto it = results.find(itemId);
        return it == results.end() ? nullptr : it->second.get();
    }
    // The item's runtime entry, or null.
    const Entry* entryOf(const std::string& itemId) const {
        auto it = entries.find(itemId);
        return it == entries.end() ? nullptr : it->second.get();
    }
    // The item's runtime state (its entry), or null when the runtime does not know it.
    const Entry* stateOf(const std::string& itemId) const { return entryOf(itemId); }
    // The shared beat tracking of the item's song; none while it is not tracked.
    std::shared_ptr<const dravkit::TrackBeatResult> beatsOf(const std::string& itemId) const {
        const CadrellResult* result = resultOf(itemId);
        return result ? result->beatTrack : nullptr;
    }

    std::map<std::string, std::shared_ptr<const CadrellResult>> results;
    std::map<std::string, std::shared_ptr<Entry>> entries;

    // --- Plug-in effects renders of clips and plan clips -------------------
    RenderJobs* renderQueue = nullptr;     // none: no render is asked
    std::function<double()> clock;         // steady seconds; empty: the monotonic clock
    std::int32_t timelineWidth = 0, timelineHeight = 0;
    std::function<StabilizedInput(const std::string& path, double from, double to)> stabilizedInputOf;
    std::int32_t itemOutputSpace = 0;      // the output space of item renders
    bool itemColourManaged = false;
    bool verbose = false;
    std::set<std::string> pluginsLogged;
    // Why a plug-in cannot run ("id: reason"), empty when it can; an empty
    // slot asks the platform's host.
    std::function<std::string(const std::string& plugin)> pluginUnavailable;

    std::map<std::string, ClipRender> clipRenders;  // by clip key
    struct ViewerWant {
        double mediaTime = 0, at = 0;
    };
    std::map<std::string, ViewerWant> viewerWants;
    std::int32_t viewerJob = -1, viewerJobFrame = 0;
    double viewerJobAt = 0, viewerTargetChangedAt = 0;
    std::map<std::int32_t, double> askedToMove;
    std::string viewerLogged;

    const ClipRender* effectsRenderFor(const std::string& clipKey, const ClipRenderSource& source, double mediaStart,
                                       double length, const cadrell::EffectStack& stack, const std::string& stackText,
                                       const cq::color::PictureColour& colour, std::int32_t outputSpace);
    const ClipRender* effectsRenderOf(const std::string& clipKey) const;
    void letGoRender(std::int32_t job, const std::string& clipKey);
    void keepRenders(const std::set<std::string>& clipKeys);
    bool renderAgain(const std::string& clipKey);
    bool rendersSettled() const;
    std::int64_t rendersWaiting() const;
    double renderProgress(std::int32_t job) const;
    bool stacksSettling() const;

    void noteViewerTime(const std::string& clipKey, double mediaTime);
    std::int32_t viewerFrameFirst(const std::string& clipKey, double mediaTime);
    std::shared_ptr<const cadrell::FreshFrame> freshFrameOf(const std::string& clipKey, std::int32_t frame) const;

    void planClipRenders(Entry& entry, const std::string& reason);
    void replanClipRenders(const std::string& reason);
    void clipRenderDone(Entry& entry, std::int32_t clip, std::int32_t job, const std::string& output);
    std::int32_t videoSourceAt(const Entry& entry, std::int32_t clip) const;
    // The plan clip's own (or its look's) stack, its region's, then the item's.
    void clipStackOf(const Entry& entry, std::int32_t clip, cadrell::EffectStack& out) const;

    // The longer side of a render of a w x h picture fitted in the timeline's
    // size: 0 while that size is unknown, never below 16.
    std::int32_t renderSize(std::int32_t w, std::int32_t h) const;
    double now() const;
};

}  // namespace quor
