// Export Movie's question and the wait for the range's background renders:
// which renders the range still lacks, who answers when nobody can be
// asked, the render queue put in the range's order, and the export started
// again by itself once they are made.

#include "quor/export/export_wait.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <utility>

#include "cadrell/render_spec.h"
#include "dravkit/log.h"
#include "quor/app/quor_app.h"
#include "quor/compositor/compositor.h"
#include "quor/document/groups.h"
#include "quor/export/export_scan.h"

namespace quor {

using ll = long long;

namespace {

constexpr double kOrderEverySeconds = 2.0;
constexpr double kCheckEverySeconds = 0.5;
constexpr double kYieldThreshold = 0.75;

const char* plural(std::size_t n) { return n == 1 ? "" : "s"; }

// The stabilization jobs keep their sources in this form.
std::string canonicalPath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

// Of a composite job still to render: 1 waiting, 2 to render, 3 written without its plug-ins.
bool toRender(int state) { return state >= 1 && state <= 3; }

std::string joinLabels(const std::vector<RangeRender>& renders) {
    std::string out;
    for (const RangeRender& r : renders) out += (out.empty() ? "" : ", ") + r.label;
    return out;
}

}  // namespace

std::int64_t ExportFrames::timelineFrame(std::int64_t index) const {
    std::int64_t rest = index;
    for (const ExportPart& span : spans) {
        if (rest < span.length) return span.start + rest;
        rest -= span.length;
    }
    return startFrame + index;
}

std::string rangeRenderOf(const Layer& layer, std::string& label) {
    if (layer.renderState == 1) {
        label = "the plugins of " + layer.label;
        return "fx:" + layer.key;
    }
    // A stabilization that failed is not waited for: the export goes without it.
    if (layer.badge.rfind("NOT STABILIZED", 0) == 0 && layer.badge.find("FAILED") == std::string::npos) {
        label = "the stabilization of " + layer.label;
        return "stab:" + layer.mediaPath;
    }
    return {};
}

std::string firstRenderLabels(const std::vector<RangeRender>& renders) {
    std::string out;
    for (std::size_t i = 0; i < renders.size() && i < 3; ++i) out += (i ? ", " : "") + renders[i].label;
    if (renders.size() > 3) out += dravkit::formatString(" and %zu more", renders.size() - 3);
    return out;
}

std::string renderWaitSummary(const std::vector<RangeRender>& renders, std::int64_t frames) {
    return dravkit::formatString("%zu render%s still to do for this range (%lld frame%s would export without their "
                                 "effects: %s)",
                                 renders.size(), plural(renders.size()), ll(frames), frames == 1 ? "" : "s",
                                 firstRenderLabels(renders).c_str());
}

std::string parseAlertAnswer(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower.rfind("wait", 0) == 0) return "wait";
    if (lower == "export now" || lower == "now" || lower == "export") return "now";
    if (lower == "cancel") return "cancel";
    return {};
}

double percentInStatus(const std::string& text) {
    const std::size_t percent = text.find('%');
    if (percent == std::string::npos || percent == 0) return -1;
    const std::size_t blank = text.rfind(' ', percent - 1);
    if (blank == std::string::npos) return -1;
    const std::string number = text.substr(blank + 1, percent - blank - 1);
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    if (end == number.c_str()) return -1;
    return value / 100.0;
}

// --- the window's side --------------------------------------------------------

RenderJobs& QuorApp::exportQueue() { return exportHold.queue ? *exportHold.queue : processRenderJobs(); }

void QuorApp::collectRangeRenders(const std::vector<std::vector<Layer>>& frames, const ExportFrames& settings,
                                  std::vector<RangeRender>& renders, std::int64_t& framesWithoutEffects) {
    renders.clear();
    framesWithoutEffects = 0;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::int64_t frame = settings.timelineFrame(std::int64_t(i));
        // Failed spans count as done: the export goes without them.
        bool missing = frameWithoutPlugins(frame, false, true);
        for (const Layer& layer : frames[i]) {
            std::string label;
            const std::string key = rangeRenderOf(layer, label);
            if (key.empty()) continue;
            missing = true;
            if (seen.insert(key).second) renders.push_back({key, label, frame, {}});
        }
        if (missing) ++framesWithoutEffects;
    }
    if (settings.frameCount <= 0) return;
    const std::int64_t first = settings.timelineFrame(0);
    const std::int64_t last = settings.timelineFrame(settings.frameCount - 1);
    // Mattes are not made in this build: none is ever queued for a range.
    for (const auto& [key, job] : compositeJobs) {
        if (job.frame >= 0 || !toRender(job.state) || job.start < 0) continue;
        if (!(job.end > first && job.start <= last)) continue;
        if (!settings.spans.empty()) {
            const bool inSpan = std::any_of(settings.spans.begin(), settings.spans.end(), [&](const ExportPart& s) {
                return job.start < s.start + s.length && job.end > s.start;
            });
            if (!inSpan) continue;
        }
        const std::string label = dravkit::formatString("%s's plugins %lld-%lld (%s)", compositeJobLabel(job).c_str(),
                                                        ll(job.start), ll(job.end), job.effectNames.c_str());
        renders.push_back({"composite:" + key, label, -1, key});
    }
}

std::string QuorApp::answerWithoutAsking(std::string& reason) const {
    if (inMcpCall()) {
        const std::string word = parseAlertAnswer(exportHold.mcpAlerts);
        if (word.empty()) {
            reason = "an MCP call: no answer in its alerts, Export Now";
            return "now";
        }
        reason = "the MCP call's alerts: " + exportHold.mcpAlerts;
        return word;
    }
    if (options.scripted()) {
        reason = options.renderWait ? "a scripted run asks nothing: --render-wait waited for the renders first"
                                    : "a scripted run asks nothing: --render-wait would wait for them first";
        return "now";
    }
    if (options.hideWindow) {
        reason = "a hidden run shows no sheet: Export Now";
        return "now";
    }
    return {};
}

ExportAsk QuorApp::askBeforeExport(const PendingExport& pending, const std::vector<std::vector<Layer>>& frames,
                             const ExportFrames& settings, ExportMode mode) {
    std::vector<RangeRender> renders;
    std::int64_t withoutEffects = 0;
    collectRangeRenders(frames, settings, renders, withoutEffects);
    ExportWait& w = exportWait;
    if (mode == ExportMode::afterWait) {
        if (renders.empty()) {
            dravkit::logMessage("export", "the wait over: its renders made in %.1f s; the export starts by itself",
                                now() - w.startedAt);
            exportWait = ExportWait{};
            return ExportAsk::goesOn;
        }
        std::size_t added = 0;
        for (const RangeRender& r : renders) {
            w.made.erase(r.key);  // looked at again
            auto it = std::find_if(w.renders.begin(), w.renders.end(),
                                   [&](const RangeRender& old) { return old.key == r.key; });
            if (it != w.renders.end()) {
                *it = r;
            } else {
                w.renders.push_back(r);
                ++added;
            }
        }
        dravkit::logMessage("export", "the frames looked at again: %s: waited for too (%zu new)",
                            renderWaitSummary(renders, withoutEffects).c_str(), added);
        return ExportAsk::held;
    }
    if (renders.empty()) {
        dravkit::logMessage("export", "no render still to do for this range: nothing to ask");
        return ExportAsk::goesOn;
    }
    const std::string summary = renderWaitSummary(renders, withoutEffects);
    std::string reason;
    const std::string answer = answerWithoutAsking(reason);
    if (!answer.empty()) {
        dravkit::logMessage("export", "the question: %s: %s (%s)", summary.c_str(),
                            answer == "wait"     ? "Wait and Export When Done"
                            : answer == "cancel" ? "Cancel"
                                                 : "Export Now",
                            reason.c_str());
        if (answer == "cancel") {
            showMessage("Export Movie: cancelled", 0);
            return ExportAsk::cancelled;
        }
        if (answer == "wait") {
            startRenderWait(pending, std::move(renders), withoutEffects, settings.timelineFrame(0),
                            settings.timelineFrame(0) + settings.frameCount, reason);
            return ExportAsk::held;
        }
        return ExportAsk::goesOn;
    }
    stopSequence("Export Movie's question");
    exportWait = ExportWait{};
    w.state = ExportWait::asked;
    w.pending = pending;
    w.renders = std::move(renders);
    w.framesWithoutEffects = withoutEffects;
    w.firstFrame = settings.timelineFrame(0);
    w.endFrame = w.firstFrame + settings.frameCount;
    w.startedAt = now();
    dravkit::logMessage("export", "the question (the sheet): %s: Wait and Export When Done (Return), Export Now, Cancel",
                        summary.c_str());
    return ExportAsk::held;
}

void QuorApp::startRenderWait(const PendingExport& pending, std::vector<RangeRender> renders,
                              std::int64_t framesWithoutEffects, std::int64_t firstFrame, std::int64_t endFrame,
                              const std::string& source) {
    stopSequence("Export Movie: the wait for its renders");
    const PendingExport kept = pending;  // the record it may come from is replaced
    exportWait = ExportWait{};
    ExportWait& w = exportWait;
    w.state = ExportWait::waiting;
    w.pending = kept;
    w.renders = std::move(renders);
    w.framesWithoutEffects = framesWithoutEffects;
    w.firstFrame = firstFrame;
    w.endFrame = endFrame;
    w.startedAt = now();
    dravkit::logMessage("export",
                        "the wait (%s): %zu render(s) made first (%s), put first in the render queue, the composites' "
                        "spans of the range next, the transitions' renders held (the movie composites them live); the "
                        "export starts by itself once they are made (Export Now, Cancel: the sheet)",
                        source.c_str(), w.renders.size(), joinLabels(w.renders).c_str());
    prioritizeRangeRenders();
    showMessage("Export Movie: rendering first", 0);
}

void QuorApp::answerExportQuestion(int answer, const std::string& source) {
    ExportWait& w = exportWait;
    if (w.state == ExportWait::none) return;
    const char* word = w.state == ExportWait::asked ? "the question's answer" : "the wait";
    if (answer == 0) {
        dravkit::logMessage("export", "%s: Cancel (%s): nothing exported", word, source.c_str());
        exportWait = ExportWait{};
        exportCommands.reveal = false;
        showMessage("Export Movie: cancelled", 0);
        return;
    }
    if (answer == 1) {
        dravkit::logMessage("export", "%s: Export Now (%s): the movie without the renders not made yet (%zu of %zu made)",
                            word, source.c_str(), w.made.size(), w.renders.size());
        const PendingExport p = w.pending;
        exportWait = ExportWait{};
        if (!exportMovie(p.path, p.request, p.fromSeconds, p.toSeconds, p.sourceName, ExportMode::now))
            exportCommands.reveal = false;
        return;
    }
    if (answer == 2 && w.state == ExportWait::asked) {
        dravkit::logMessage("export", "%s: Wait and Export When Done (%s)", word, source.c_str());
        std::vector<RangeRender> renders = std::move(w.renders);
        startRenderWait(w.pending, std::move(renders), w.framesWithoutEffects, w.firstFrame, w.endFrame, source);
    }
}

void QuorApp::prioritizeRangeRenders() {
    ExportWait& w = exportWait;
    w.lastOrderAt = now();
    std::set<int> rangeIds;
    std::set<std::string> stabilized;
    for (const RangeRender& r : w.renders) {
        if (w.made.count(r.key)) continue;
        if (!r.compositeKey.empty()) {
            const auto it = compositeJobs.find(r.compositeKey);
            if (it != compositeJobs.end() && it->second.jobId >= 0) rangeIds.insert(it->second.jobId);
        } else if (r.key.rfind("stab:", 0) == 0) {
            stabilized.insert(canonicalPath(r.key.substr(5)));
        }
        // A clip's effects render has no queue id the window can reach, and
        // mattes are not jobs of this queue.
    }
    RenderJobs& queue = exportQueue();
    const std::vector<RenderJobStatus> jobs = queue.jobs();
    const auto ofRange = [&](const RenderJobStatus& job) {
        return rangeIds.count(job.id) ||
               (job.kind == cadrell::Stabilize && stabilized.count(canonicalPath(job.source)));
    };
    bool rangeRenders = false;
    std::vector<int> rangeQueued, othersQueued;
    std::vector<const RenderJobStatus*> othersRunning;
    std::string names;
    for (const RenderJobStatus& job : jobs) {
        if (job.state == cadrell::Rendering) {
            if (ofRange(job)) rangeRenders = true;
            else othersRunning.push_back(&job);
        } else if (job.state == cadrell::Queued) {
            if (ofRange(job)) {
                rangeQueued.push_back(job.id);
                if (rangeQueued.size() <= 3) names += (names.empty() ? "" : ", ") + job.label;
            } else if (job.kind != cadrell::Proxy) {
                othersQueued.push_back(job.id);
            }
        }
    }
    std::vector<int> order = rangeQueued;
    order.insert(order.end(), othersQueued.begin(), othersQueued.end());
    if (!order.empty()) queue.putFirst(order);
    const std::string counts = dravkit::formatString("%zu/%zu", rangeQueued.size(), othersQueued.size());
    if (counts != w.lastQueueSummary) {
        w.lastQueueSummary = counts;
        dravkit::logMessage("export",
                            "the render queue: %zu render(s) of the range first%s, %zu other effects or stabilization "
                            "render(s) next, the library's proxies after them",
                            rangeQueued.size(), names.empty() ? "" : (" (" + names + ")").c_str(), othersQueued.size());
    }
    if (rangeQueued.empty() || rangeRenders || othersRunning.empty()) return;
    if (!w.yieldedFor.insert(rangeQueued.front()).second) return;
    const std::vector<int> asked = queue.preemptFor(rangeQueued.front(), kYieldThreshold);
    std::string yielding;
    for (const RenderJobStatus* job : othersRunning)
        if (std::find(asked.begin(), asked.end(), job->id) != asked.end())
            yielding += (yielding.empty() ? "" : ", ") + job->label;
    if (!yielding.empty())
        dravkit::logMessage("export", "the render queue: %s (not the range's) yields to the range's renders",
                            yielding.c_str());
}

void QuorApp::stepRenderWait() {
    ExportWait& w = exportWait;
    if (w.state != ExportWait::waiting) return;
    const double t = now();
    if (w.lastOrderAt < 0 || t - w.lastOrderAt >= kOrderEverySeconds) prioritizeRangeRenders();
    if (t - w.lastCheckAt < kCheckEverySeconds) return;
    w.lastCheckAt = t;
    w.currentLabel.clear();
    w.currentProgress = -1;
    std::function<std::vector<Layer>(std::int64_t)> layersAt;
    for (const RangeRender& r : w.renders) {
        if (w.made.count(r.key)) continue;
        double p = -1;
        bool made = true;
        if (!r.compositeKey.empty()) {
            const auto it = compositeJobs.find(r.compositeKey);
            if (it != compositeJobs.end() && toRender(it->second.state)) {
                made = false;
                p = it->second.progress;
            }
        } else if (r.key.rfind("matte:", 0) == 0) {
            made = true;  // no matte is made in this build: none is waited for
        } else if (r.frame >= 0) {
            if (!layersAt) {
                const ExportLayout layout =
                    compositorLayout(*compositor, document.live, mediaFolderOf(document), cadrellItems);
                layersAt = layout.layers;
            }
            for (const Layer& layer : layersAt(r.frame)) {
                std::string label;
                if (rangeRenderOf(layer, label) != r.key) continue;
                made = false;
                p = r.key.rfind("fx:", 0) == 0 ? layer.renderProgress : percentInStatus(layer.badge);
                break;
            }
        }
        if (made) {
            w.made.insert(r.key);
            dravkit::logMessage("export", "made: %s (%zu of %zu, %.1f s into the wait)", r.label.c_str(), w.made.size(),
                                w.renders.size(), t - w.startedAt);
            continue;
        }
        if (w.currentLabel.empty() || (w.currentProgress < 0 && p >= 0)) {
            w.currentLabel = r.label;
            w.currentProgress = p;
        }
    }
    const std::size_t total = w.renders.size(), madeCount = w.made.size();
    if (madeCount < total) {
        const double fraction = (std::max(w.currentProgress, 0.0) + double(madeCount)) / double(std::max<std::size_t>(total, 1));
        // Never 100 %: the wait ends once all are made.
        const int tenth = std::clamp(int(std::floor(fraction * 10)), 0, 9);
        if (tenth != w.lastTenth) {
            w.lastTenth = tenth;
            const std::string shown = w.currentProgress >= 0 ? dravkit::formatString(" %.0f %%", w.currentProgress * 100)
                                                             : std::string(" (queued)");
            dravkit::logMessage("export", "rendering %zu of %zu: %s%s (the wait %.0f %%, %.1f s)",
                                std::min(madeCount + 1, total), total, w.currentLabel.c_str(), shown.c_str(),
                                std::min(std::floor(fraction * 100), 99.0), t - w.startedAt);
        }
        return;
    }
    const PendingExport p = w.pending;
    if (!exportMovie(p.path, p.request, p.fromSeconds, p.toSeconds, p.sourceName, ExportMode::afterWait)) {
        exportWait = ExportWait{};
        exportCommands.reveal = false;
    }
}

}  // namespace quor
