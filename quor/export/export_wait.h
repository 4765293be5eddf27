#pragma once
// The window's record of Export Movie's question and of the wait for the
// background renders of the range, the renders still to do, and the small
// rules the question answers by. What the held window keeps between frames
// (the hold, the progress tenth and the export's slice last logged) lives
// beside it.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "quor/cadrell/render_jobs.h"
#include "quor/export/export_movie.h"

namespace quor {

struct Layer;

// The export put off by the question or the wait.
struct PendingExport {
    std::string path;
    ExportMovieRequest request;
    double fromSeconds = -1, toSeconds = -1;
    std::string sourceName;
};

// The export frames a range lays out: from startFrame, or through the spans
// one after the other.
struct ExportFrames {
    std::int64_t startFrame = 0, frameCount = 0;
    std::vector<ExportPart> spans;
    // The timeline frame of export frame `index`.
    std::int64_t timelineFrame(std::int64_t index) const;
};

// What the question does to the Export Movie command: the export goes on,
// the command answers true (asked, waiting) or false (cancelled).
enum class ExportAsk : int { goesOn = 0, held = 1, cancelled = 2 };

// One render the range still lacks. Keys: "fx:" + a clip's effects render,
// "stab:" + a stabilized source, "matte:" + a matte request, "composite:" +
// a composite job.
struct RangeRender {
    std::string key;
    std::string label;
    std::int64_t frame = -1;  // where a clip's render was found; -1 for mattes and composites
    std::string compositeKey;
};

struct ExportWait {
    enum : int { none = 0, asked = 1, waiting = 2 };
    int state = none;
    PendingExport pending;
    std::vector<RangeRender> renders;
    std::set<std::string> made;
    std::int64_t framesWithoutEffects = 0;
    std::int64_t firstFrame = 0, endFrame = 0;
    double startedAt = 0;
    double lastCheckAt = 0;
    double lastOrderAt = -1;
    std::string currentLabel;
    double currentProgress = -1;
    int lastTenth = -1;
    std::string lastQueueSummary;
    std::set<int> yieldedFor;
};

// What the held window keeps between frames.
struct ExportHoldState {
    bool holdLogged = false;
    int exportTenthLogged = -1;
    double frameBudgetLogged = 0;  // ms
    std::string sheetFrameText;
    // The MCP export_movie call's first alerts entry, while it runs.
    std::string mcpAlerts;
    std::unique_ptr<RenderJobs> queue;  // null: the process's
};

// The render a layer still waits for ("fx:..." or "stab:..."), empty when
// none; `label` is set beside a key.
std::string rangeRenderOf(const Layer& layer, std::string& label);
// "N render(s) still to do for this range (M frame(s) would export without
// their effects: the first three labels and K more)".
std::string renderWaitSummary(const std::vector<RangeRender>& renders, std::int64_t frames);
// The first three labels joined, " and %zu more" after them.
std::string firstRenderLabels(const std::vector<RangeRender>& renders);
// "wait", "now", "cancel" or empty.
std::string parseAlertAnswer(const std::string& text);
// The number before the first "%" of a status text, from just after the
// blank before it, over 100; -1 when there is none.
double percentInStatus(const std::string& text);

}  // namespace quor
