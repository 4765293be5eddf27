// The status line of a window's renders and background work.

#include <algorithm>

#include "dravkit/log.h"
#include "dravkit/sequence/json.h"
#include "quor/app/quor_app.h"
#include "quor/document/timecode.h"

namespace quor {

namespace {

constexpr double kStatusEverySeconds = 0.25;
constexpr double kFullListEverySeconds = 2.0;

std::string timecodeAt(const Sequence& s, std::int64_t frame) { return formatTimecode(frame + s.startTimecode, s.rate); }

std::string compositeName(const CompositeInfo& c, const Sequence& s) {
    std::string name = c.label + "'s composite";
    if (c.frame >= 0) name += " at " + timecodeAt(s, c.frame);
    return name;
}

std::string withoutStabilizedTail(const std::string& label) {
    static const std::string tail = " (stabilized)";
    if (label.size() >= tail.size() && label.compare(label.size() - tail.size(), tail.size(), tail) == 0)
        return label.substr(0, label.size() - tail.size());
    return label;
}


}  // namespace

std::vector<RenderJobRow> QuorApp::gatherRenderJobs() const { return askSlot(services.renderJobs); }

BackgroundWork QuorApp::backgroundWork(const std::vector<RenderJobRow>& jobs) const {
    const Sequence& seq = document.live;
    const std::vector<CompositeInfo> composites = askSlot(services.composites);
    std::vector<WorkRow> running, waiting;
    std::int64_t proxies = 0;

    for (const RenderJobRow& job : jobs) {
        if (job.rowKind == 2) {
            ++proxies;
            continue;
        }
        WorkRow row;
        row.running = job.running;
        const auto owner = std::find_if(composites.begin(), composites.end(),
                                        [&](const CompositeInfo& c) { return c.jobId >= 0 && c.jobId == job.jobId; });
        if (owner != composites.end()) {
            if (!owner->span && !job.running) continue;
            row.name = compositeName(*owner, seq);
            row.kind = owner->kindText;
            row.span = owner->span;
            // The queue's job makes the second half of a composite's work.
            if (job.running) row.progress = owner->progress >= 0.5 ? owner->progress : 0.5 + job.progress / 2;
        } else {
            if (job.rowKind == 1) {
                row.name = job.label;
                row.kind = "Stabilization";
            } else {
                row.name = withoutStabilizedTail(job.label);
                row.kind = job.detail.empty() ? "Effects" : job.detail;
            }
            if (job.running) row.progress = job.progress;
        }
        (row.running ? running : waiting).push_back(std::move(row));
    }

    std::vector<const CompositeInfo*> later;
    for (const CompositeInfo& c : composites) {
        if (!c.span && !c.inProcess) continue;
        if (!(c.state == 1 || c.state == 2 || (c.state == 3 && c.jobId < 0))) continue;
        if (c.inProcess) {
            running.push_back({compositeName(c, seq), c.kindText, c.progress, true, c.span});
        } else {
            later.push_back(&c);
        }
    }
    std::stable_sort(later.begin(), later.end(), [](const CompositeInfo* a, const CompositeInfo* b) {
        return (a->span ? a->firstFrame : a->frame) < (b->span ? b->firstFrame : b->frame);
    });
    for (const CompositeInfo* c : later) waiting.push_back({compositeName(*c, seq), c->kindText, -1.0, false, c->span});

    std::vector<TransitionInfo> transitions = askSlot(services.transitions);
    std::stable_sort(transitions.begin(), transitions.end(),
                     [](const TransitionInfo& a, const TransitionInfo& b) { return a.frame < b.frame; });
    for (const TransitionInfo& t : transitions) {
        if (t.state < 1 || t.state > 3) continue;
        WorkRow row{"the " + t.kindName + " at " + timecodeAt(seq, t.frame), "Transition", -1.0, t.state == 3, true};
        if (row.running) row.progress = t.progress;
        (row.running ? running : waiting).push_back(std::move(row));
    }

    for (const GenerationInfo& g : askSlot(services.generationJobs)) {
        if (g.finished) continue;
        WorkRow row{g.displayText, "Generate", -1.0, !g.queued, true};
        if (row.running) row.progress = g.progress;
        (row.running ? running : waiting).push_back(std::move(row));
    }

    BackgroundWork work;
    work.rows = std::move(running);
    work.rows.insert(work.rows.end(), waiting.begin(), waiting.end());
    work.cadrellWaiting = askSlot(services.cadrellWaitingRenders, std::int64_t(0));

    if (slotOn(services.renderQueuePausedByApp))
        work.pausedBy = slotOn(services.mcpPausedRenders) ? "MCP's renders pause"
                        : exportRunning() ? "the export"
                                                          : "playback";
    else if (memory.low || memory.held || memory.stopped || slotOn(services.renderQueueHeldForMemory))
        work.pausedBy = "the memory budget";

    if (const std::int64_t thumbs = askSlot(services.pendingThumbnails, std::int64_t(0))) work.counts.push_back({"thumbnails", thumbs});
    if (proxies > 0) work.counts.push_back({"proxies", proxies});
    if (const std::int64_t blocks = askSlot(services.soundStorePendingBlocks, std::int64_t(0)); blocks > 0)
        work.counts.push_back({"waveforms", blocks});
    if (slotOn(services.sourceSoundDecoding)) work.counts.push_back({"audio decode", -1});
    if (slotOn(services.titlePostersPending)) work.counts.push_back({"posters", -1});
    return work;
}

void QuorApp::updateStatus() {
    StatusLineState& s = statusLine;
    const double t = now();
    if (!askSlot(services.hasCadrellItems, false)) return;
    if (s.lastUpdate >= 0 && t - s.lastUpdate < kStatusEverySeconds) return;
    s.lastUpdate = t;

    int queued = 0, runningCount = 0;
    if (services.renderQueueCounts) services.renderQueueCounts(queued, runningCount);
    bool refresh = queued != s.queuedSeen || runningCount != s.runningSeen || t - s.refreshedAt >= kFullListEverySeconds;
    for (RenderJobRow& row : s.jobs) {
        if (refresh) break;
        if (!row.running) continue;
        bool stillRunning = false;
        double p = 0;
        if (services.renderJobState && services.renderJobState(row.jobId, stillRunning, p) && stillRunning)
            row.progress = p;
        else
            refresh = true;
    }
    if (refresh) {
        s.queuedSeen = queued;
        s.runningSeen = runningCount;
        s.refreshedAt = t;
        s.jobs = queued + runningCount < 1 ? std::vector<RenderJobRow>() : gatherRenderJobs();
    }

    s.work = backgroundWork(s.jobs);
    const AppServices::WorkTexts texts = services.workTexts ? services.workTexts(s.work) : AppServices::WorkTexts{};
    s.renderText = texts.render;
    s.backgroundText = texts.background;
    s.hintText = texts.hint;
    if (texts.renderKey != s.loggedRenderKey) {
        s.loggedRenderKey = texts.renderKey;
        dravkit::logMessage("status", "render: %s", texts.renderKey.empty() ? "idle" : s.renderText.c_str());
    }
    if (texts.backgroundKey != s.loggedBackgroundKey) {
        s.loggedBackgroundKey = texts.backgroundKey;
        dravkit::logMessage("status", "background: %s", texts.backgroundKey.empty() ? "idle" : s.backgroundText.c_str());
    }
    if (services.backgroundRenderPolicy) services.backgroundRenderPolicy();
    logBackgroundRenders();
}

float QuorApp::placeStatus(float barX, float barY, float barW, float barH, float left, float right,
                           const std::function<float(const std::string&)>& width11) {
    (void)barW;
    StatusLineState& s = statusLine;
    s.rectX = s.rectY = s.rectW = s.rectH = 0;
    if (s.renderText.empty() && s.backgroundText.empty()) return right - 24;
    const float start = left + 120 + 24;
    if (right - start < 40) return right - 24;
    const std::string& first = s.renderText.empty() ? s.backgroundText : s.renderText;
    const float room = right - start;
    const float width = std::min(width11(first), room);
    float x = barX + barW / 2 - width / 2;
    if (x < start) x = start;
    if (x + width > right) x = right - width;
    float end = x + width;
    if (!s.renderText.empty() && !s.backgroundText.empty()) {
        const float rest = right - end;
        if (width11(" \xC2\xB7 posters") <= rest) end += std::min(width11(" \xC2\xB7 " + s.backgroundText), rest);
    }
    s.rectX = x;
    s.rectY = barY;
    s.rectW = end - x;
    s.rectH = barH;
    return x - 24;
}

std::string QuorApp::statusHint(float px, float py) {
    StatusLineState& s = statusLine;
    std::string hint;
    if (!s.renderText.empty() && s.rectW > 0 && px >= s.rectX && px < s.rectX + s.rectW && py >= s.rectY &&
        py < s.rectY + s.rectH)
        hint = s.hintText;
    if (hint != s.loggedHint) {
        s.loggedHint = hint;
        if (!hint.empty()) dravkit::logMessage("status", "hint: %s", hint.c_str());
    }
    return hint;
}

void QuorApp::statusJson(dravkit::sequence::Json& object) const {
    using dravkit::sequence::Json;
    const BackgroundWork work = backgroundWork(gatherRenderJobs());
    const AppServices::WorkTexts texts = services.workTexts ? services.workTexts(work) : AppServices::WorkTexts{};
    object.set("renderStatus", Json::makeString(texts.render));
    object.set("backgroundWork", Json::makeString(texts.background));
}

}  // namespace quor
