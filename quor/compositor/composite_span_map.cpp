// The span map the compositor reads, where nested timelines show in the open
// one, and the texts that tell which frames still lack their composites'
// plug-ins.

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "quor/app/quor_app.h"
#include "quor/compositor/composite_keys.h"
#include "quor/compositor/composite_plan.h"
#include "quor/compositor/layer.h"
#include "quor/edit/transitions.h"
#include "quor/effects/cut_transition.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

double nestFps(const ds::Rate& rate) { return rate.den < 1 ? 25.0 : double(rate.num) / double(rate.den); }

// A clip that shows another timeline's picture: its id, else empty.
const std::string* nestedIdOf(const ds::Item& item) {
    if (!item.enabled || item.kind != ds::ItemKind::clip || !item.clip.picture || item.clip.timeline.empty())
        return nullptr;
    return &item.clip.timeline;
}

std::string joined(const std::set<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "" : ", ") + t;
    return out;
}

constexpr std::size_t kMaxNestInstances = 256;
constexpr std::size_t kMaxViewerFrames = 64;
constexpr int kMaxNestDepth = 8;

}  // namespace

void QuorApp::rebuildCompositeSpans() {
    compositeSpans.clear();
    for (const auto& [key, job] : compositeJobs) {
        if (job.frame >= 0 || job.state == 0) continue;
        const ds::Sequence* timeline =
            job.nestedTimeline.empty() ? &document.live : document.timeline(job.nestedTimeline);
        if (!timeline) continue;
        CompositeSpan span;
        span.start = job.start;
        span.end = job.end;
        span.state = job.state == 4 ? 1 : job.state == 5 ? 2 : 0;
        if (job.state == 4) span.madeFile = job.finishedFile;
        span.width = timeline->width & ~1;
        span.height = timeline->height & ~1;
        span.progress = job.state == 2 || job.state == 3 ? job.progress : -1;
        span.renderJob = job.jobId;
        span.changedAt = job.changedAt;
        span.pluginNames = job.effectNames;
        span.alpha = job.alpha ? 1 : 0;
        for (const auto& [viewerKey, viewer] : compositeJobs) {
            if (viewer.frame < 0 || viewer.state != 4 || viewer.nestedTimeline != job.nestedTimeline) continue;
            if (viewer.frame < job.start || viewer.frame >= job.end) continue;
            if (viewer.inputsKey != keyHash(job.inputsKey, std::to_string(viewer.frame))) continue;
            if (viewer.effectsKeyText != job.effectsKeyText) continue;
            span.viewerFile = viewer.finishedFile;
            span.viewerFrame = viewer.frame;
        }
        compositeSpans[job.owner].push_back(std::move(span));
    }
    for (auto& [owner, spans] : compositeSpans)
        std::sort(spans.begin(), spans.end(),
                  [](const CompositeSpan& a, const CompositeSpan& b) { return a.start < b.start; });
}

std::vector<NestInstance> QuorApp::nestInstances() {
    struct Visit {
        const ds::Sequence* timeline;
        std::int64_t first, end;
        double offset, ratio;
        int depth;
    };
    std::vector<NestInstance> out;
    std::vector<Visit> stack{{&document.live, 0, document.live.endFrame(), 0, 1, 0}};
    while (!stack.empty() && out.size() < kMaxNestInstances) {
        const Visit v = stack.back();
        stack.pop_back();
        const double fps = nestFps(v.timeline->rate);
        if (!(fps > 0) || v.depth >= kMaxNestDepth) continue;
        const auto transitions = cutTransitionsOf(*v.timeline, cadrellItems);
        for (const ds::Track& track : v.timeline->tracks) {
            if (!track.enabled) continue;
            const auto cuts = transitions.find(track.id);
            for (const ds::Item& item : track.items) {
                const std::string* id = nestedIdOf(item);
                if (!id) continue;
                std::int64_t lead = 0, tail = 0;
                transitionHandles(cuts == transitions.end() ? nullptr : &cuts->second, item.start,
                                  item.start + item.duration, lead, tail);
                const std::int64_t first = std::max(v.first, item.start - lead);
                const std::int64_t end = std::min(item.start + item.duration + tail, v.end);
                if (first >= end) continue;
                const ds::Sequence* nested = document.timeline(*id);
                if (!nested) continue;
                const double nestedFps = nestFps(nested->rate);
                if (!(nestedFps > 0)) continue;
                NestInstance n;
                n.timeline = *id;
                n.first = std::llrint(double(first + item.clip.in - item.start) / fps * nestedFps);
                n.end = std::max<std::int64_t>(n.first + 1, std::llrint(double(end + item.clip.in - item.start) / fps * nestedFps));
                n.ratio = fps * v.ratio / nestedFps;
                n.offset = double(item.start - item.clip.in) * v.ratio + v.offset;
                out.push_back(n);
                stack.push_back({nested, n.first, n.end, n.offset, n.ratio, v.depth + 1});
            }
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::int64_t>> QuorApp::nestedViewerFrames(std::int64_t frame) {
    struct Visit {
        const ds::Sequence* timeline;
        std::int64_t frame;
        int depth;
    };
    std::vector<std::pair<std::string, std::int64_t>> out;
    std::vector<Visit> stack{{&document.live, frame, 0}};
    while (!stack.empty() && out.size() < kMaxViewerFrames) {
        const Visit v = stack.back();
        stack.pop_back();
        const double fps = nestFps(v.timeline->rate);
        if (!(fps > 0) || v.depth >= kMaxNestDepth) continue;
        for (const ds::Track& track : v.timeline->tracks) {
            if (!track.enabled) continue;
            for (const ds::Item& item : track.items) {
                const std::string* id = nestedIdOf(item);
                if (!id || v.frame < item.start || v.frame >= item.start + item.duration) continue;
                const ds::Sequence* nested = document.timeline(*id);
                if (!nested || !(nestFps(nested->rate) > 0) || out.size() >= kMaxViewerFrames) continue;
                const std::int64_t f =
                    std::llrint(double(item.clip.in + v.frame - item.start) / fps * nestFps(nested->rate));
                out.emplace_back(*id, f);
                stack.push_back({nested, f, v.depth + 1});
            }
        }
    }
    return out;
}

bool QuorApp::frameWithoutPlugins(std::int64_t frame, bool viewerFramesCount, bool failedCount,
                                  std::set<std::string>* names, std::set<std::string>* pluginTexts,
                                  const std::map<std::string, std::string>* displayNames) {
    bool lacking = false;
    std::vector<std::int64_t> frames;
    for (const auto& [owner, spans] : compositeSpans) {
        frames.clear();
        const std::size_t slash = owner.find('/');
        if (slash == std::string::npos) {
            frames.push_back(frame);
        } else {
            const std::string timeline = owner.substr(0, slash);
            for (const NestInstance& n : compositeNests) {
                if (n.timeline != timeline || !(n.ratio > 0)) continue;
                const std::int64_t f = std::llrint((double(frame) - n.offset) / n.ratio);
                if (f >= n.first && f < n.end) frames.push_back(f);
            }
        }
        for (std::int64_t f : frames) {
            for (const CompositeSpan& span : spans) {
                if (f < span.start || f >= span.end) continue;
                if (span.state == 1 || (span.state == 2 && failedCount) ||
                    (viewerFramesCount && f == span.viewerFrame && !span.viewerFile.empty()))
                    continue;
                lacking = true;
                if (!names && !pluginTexts) return true;
                if (names) {
                    std::string shown = owner;
                    if (displayNames)
                        if (auto it = displayNames->find(owner); it != displayNames->end()) shown = it->second;
                    names->insert(shown);
                }
                if (pluginTexts && !span.pluginNames.empty()) pluginTexts->insert(span.pluginNames);
            }
        }
    }
    return lacking;
}

std::string QuorApp::compositeRenderStatus(std::int64_t from, std::int64_t to, bool perTrack,
                                           bool viewerFramesCount) {
    std::map<std::string, std::string> display;
    for (const auto& [owner, spans] : compositeSpans) {
        std::string name = owner;
        for (const auto& [key, job] : compositeJobs)
            if (job.owner == owner) {
                name = job.name;
                break;
            }
        display[owner] = perTrack && !compositeOwnerIsMaster(owner) ? "track " + name : name;
    }
    std::set<std::string> names, plugins;
    long long count = 0;
    for (std::int64_t f = from; f < to; ++f)
        if (frameWithoutPlugins(f, viewerFramesCount, false, &names, &plugins, &display)) ++count;
    if (count == 0) return {};
    if (perTrack)
        return dravkit::formatString("%lld frame%s without the plugins of %s (%s): their renders are not made yet",
                                     count, count == 1 ? "" : "s", joined(names).c_str(), joined(plugins).c_str());
    return dravkit::formatString(
        "%lld frame(s) with plugins on a composite not rendered yet (%s): exported without them (--render-wait "
        "waits for them)",
        count, joined(names).c_str());
}

std::string QuorApp::compositeSpansText(const std::string& timelineId) const {
    int total = 0, rendered = 0, toRender = 0, failed = 0, notRun = 0;
    std::string notRunWhy;
    for (const auto& [key, job] : compositeJobs) {
        if (job.frame >= 0 || job.nestedTimeline != timelineId) continue;
        ++total;
        if (job.state == 4) ++rendered;
        if (job.state >= 1 && job.state <= 3) ++toRender;
        if (job.state == 5) ++failed;
        if (job.state == 0 && notRun++ == 0) notRunWhy = job.reason;
    }
    if (total == 0) return {};
    std::string text = dravkit::formatString("On its composite: %d of %d span%s rendered", rendered, total,
                                             total == 1 ? "" : "s");
    if (toRender > 0) text += dravkit::formatString(", %d to render", toRender);
    if (failed > 0) text += dravkit::formatString(", %d failed", failed);
    if (notRun > 0) text += dravkit::formatString(" · not run on %d (%s)", notRun, notRunWhy.c_str());
    return text;
}

std::string QuorApp::compositeFramesText(const std::vector<std::vector<Layer>>& frames) {
    std::map<std::string, long long> counts;
    for (const std::vector<Layer>& layers : frames) {
        std::set<std::string> keys;
        for (const Layer& layer : layers)
            if (layer.key.starts_with("composite#")) keys.insert(layer.key);
        for (const std::string& key : keys) ++counts[key];
    }
    std::string text;
    for (const auto& [key, count] : counts)
        text += dravkit::formatString("%s%s: %lld frame(s)", text.empty() ? "" : "; ", key.c_str(), count);
    return text;
}

bool QuorApp::compositesSettled() const {
    for (const auto& [key, job] : compositeJobs)
        if (job.frame < 0 && job.state >= 1 && job.state <= 3) return false;
    return plannedChangeCount == document.revision;
}

}  // namespace quor
