// The composite planner: which tracks and masters carry plug-ins, how their
// pictures are cut into spans, each span's inputs key, and the plan pass
// over the open timeline and the nested timelines shown in it.

#include <algorithm>
#include <cmath>
#include <map>

#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "quor/app/quor_app.h"
#include "quor/cadrell/render_jobs.h"
#include "quor/compositor/composite_keys.h"
#include "quor/compositor/composite_plan.h"
#include "quor/edit/transitions.h"
#include "quor/effects/cut_transition.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

// One track's items with their keys, and a quick way to the items that
// reach into a range when they lie in order of start (as tracks keep them).
struct TrackItems {
    const ds::Track* track = nullptr;
    std::vector<std::uint64_t> keys;
    std::vector<std::int64_t> highestEnd;  // the latest end up to each item
    bool inOrder = true;

    void index() {
        highestEnd.resize(track->items.size());
        std::int64_t highest = std::numeric_limits<std::int64_t>::min();
        for (std::size_t i = 0; i < track->items.size(); ++i) {
            const ds::Item& item = track->items[i];
            if (i > 0 && item.start < track->items[i - 1].start) inOrder = false;
            highest = std::max(highest, item.start + item.duration);
            highestEnd[i] = highest;
        }
    }

    // Each item, in track order, with start <= last and end >= first.
    template <class Fn>
    void reaching(std::int64_t first, std::int64_t last, Fn&& fn) const {
        const std::vector<ds::Item>& items = track->items;
        std::size_t from = 0, to = items.size();
        if (inOrder) {
            from = std::size_t(std::lower_bound(highestEnd.begin(), highestEnd.end(), first) - highestEnd.begin());
            to = std::size_t(std::upper_bound(items.begin(), items.end(), last,
                                              [](std::int64_t f, const ds::Item& item) { return f < item.start; }) -
                             items.begin());
        }
        for (std::size_t i = from; i < to; ++i) {
            const ds::Item& item = items[i];
            if (item.start <= last && item.start + item.duration >= first) fn(item, keys[i]);
        }
    }
};

// Where a nested span shows in the open timeline; false when nowhere.
bool openSpanOf(const std::vector<NestInstance>& nests, const std::string& timelineId, std::int64_t s,
                std::int64_t e, std::int64_t& openStart, std::int64_t& openEnd) {
    openStart = openEnd = -1;
    if (timelineId.empty()) return true;
    for (const NestInstance& n : nests) {
        if (n.timeline != timelineId || !(s < n.end && n.first < e)) continue;
        openStart = std::llrint(double(std::max(s, n.first)) * n.ratio + n.offset);
        openEnd = std::max<std::int64_t>(openStart + 1, std::llrint(double(std::min(e, n.end)) * n.ratio + n.offset));
        return true;
    }
    return false;
}

}  // namespace

void QuorApp::planTimelineComposites(const ds::Sequence& timeline, const std::string& timelineId,
                                     std::set<std::string>& planned) {
    CompositePlanContext plan;
    plan.planned = &planned;
    plan.timeline = timelineId;
    plan.time = now();
    const std::string projectPath = compositeProjectPath(document.filePath);

    const double fps = compositeFps(timeline.rate);
    if (!(fps > 0)) return;
    const bool nested = !timelineId.empty();
    std::string nestName;
    if (nested) {
        nestName = document.timelineName(timelineId);
        if (nestName.empty()) nestName = timelineId;
    }
    const std::string scope = nested ? timelineId + "/" : std::string();

    const cadrell::EffectStack masterPlugins = activePlugins(timeline.master.effects);
    std::vector<cadrell::EffectStack> trackPlugins;
    trackPlugins.reserve(timeline.tracks.size());
    bool any = !masterPlugins.stack.empty();
    for (const ds::Track& track : timeline.tracks) {
        trackPlugins.push_back(activePlugins(track.effects));
        any = any || (track.enabled && !trackPlugins.back().stack.empty());
    }
    if (!any) return;
    plan.folder = compositeFolder();

    std::vector<TrackItems> items(timeline.tracks.size());
    for (std::size_t t = 0; t < timeline.tracks.size(); ++t) {
        items[t].track = &timeline.tracks[t];
        items[t].keys.reserve(timeline.tracks[t].items.size());
        for (const ds::Item& item : timeline.tracks[t].items)
            items[t].keys.push_back(compositeItemKey(item, projectPath, document));
        items[t].index();
    }
    const std::uint64_t formatKey = renderFormatKey(timeline, projectPath);
    const std::int64_t pieceLength = compositePieceLength(fps);
    const std::int64_t gap = compositeMinimumGap(fps);

    auto warnOnce = [this](const std::string& owner, const std::string& text) {
        return !text.empty() && loggedPluginWarnings.insert(owner + " " + text).second;
    };
    auto pluginText = [this](const cadrell::EffectStack& plugins) {
        return compositePluginText ? compositePluginText(plugins) : unrunnablePluginText(plugins);
    };
    auto reasonOf = [](const std::string& text) { return text.empty() ? text : "a plugin cannot run: " + text; };

    const std::int64_t length = timeline.endFrame();
    if (!masterPlugins.stack.empty() && length >= 1) {
        std::set<std::int64_t> cuts{0, length};
        for (const ds::Track& track : timeline.tracks) {
            if (!track.enabled) continue;
            for (const ds::Item& item : track.items) {
                if (!pictureItem(item)) continue;
                const std::int64_t end = item.start + item.duration;
                if (item.start >= 1 && item.start < length) cuts.insert(item.start);
                if (end >= 1 && end < length) cuts.insert(end);
            }
        }
        const std::vector<FrameSpan> spans = cutIntoSpans(masterPieces(cuts, length, gap), pieceLength);
        const std::string tracksKeyText = keyText(tracksLookKey(projectPath, timeline));
        const std::uint64_t lookKey = masterLookKey(timeline);
        const std::string owner = scope + "master";
        const std::string name = nested ? nestName : "the timeline";
        const std::string text = pluginText(masterPlugins);
        if (warnOnce(owner, text))
            dravkit::logError("fx: %s's plugins: %s: %s plays without them", name.c_str(), text.c_str(),
                              name.c_str());
        for (const auto& [s, e] : spans) {
            std::int64_t openStart, openEnd;
            if (!openSpanOf(compositeNests, timelineId, s, e, openStart, openEnd)) continue;
            std::uint64_t h = keyHash(formatKey, nested ? "master alpha" : "master");
            h = mixKey(h, lookKey);
            h = keyHash(h, tracksKeyText + dravkit::formatString("|%lld|%lld", static_cast<long long>(s),
                                                                 static_cast<long long>(e)));
            for (const TrackItems& track : items)
                track.reaching(s, e, [&h](const ds::Item&, std::uint64_t key) { h = mixKey(h, key); });
            planCompositeJob(owner, name, {}, s, e, h, masterPlugins, reasonOf(text), nested, openStart, openEnd,
                             plan);
        }
    }

    const auto transitions = cutTransitionsOf(timeline, cadrellItems);
    for (std::size_t t = 0; t < timeline.tracks.size(); ++t) {
        const ds::Track& track = timeline.tracks[t];
        if (!track.enabled || trackPlugins[t].stack.empty()) continue;
        const auto cutsHere = transitions.find(track.id);
        auto pictureTransitionAt = [&](std::int64_t frame) {
            if (cutsHere == transitions.end()) return false;
            for (const CutTransition& c : cutsHere->second)
                if (c.cut == frame && c.picture) return true;
            return false;
        };
        std::vector<FrameSpan> pieces;
        for (const ds::Item& item : track.items) {
            if (!pictureItem(item)) continue;
            const std::int64_t end = item.start + item.duration;
            if (!pieces.empty() && pieces.back().second == item.start && pictureTransitionAt(item.start))
                pieces.back().second = end;
            else
                pieces.emplace_back(item.start, end);
        }
        const std::vector<FrameSpan> spans = cutIntoSpans(pieces, pieceLength);
        const std::uint64_t lookKey = ownLookKey(track);
        const std::string label = timeline.trackLabel(track);
        const std::string owner = scope + track.id;
        const std::string name = nested ? nestName + " " + label : label;
        const std::string text = pluginText(trackPlugins[t]);
        if (warnOnce(owner, text))
            dravkit::logError("fx: %s's plugins: %s: the track plays without them", name.c_str(), text.c_str());
        for (const auto& [s, e] : spans) {
            std::int64_t openStart, openEnd;
            if (!openSpanOf(compositeNests, timelineId, s, e, openStart, openEnd)) continue;
            bool alpha = nested;
            for (std::size_t below = t + 1; below < items.size() && !alpha; ++below) {
                if (!timeline.tracks[below].enabled) continue;
                items[below].reaching(s, e, [&](const ds::Item& item, std::uint64_t) {
                    alpha = alpha || (pictureItem(item) && item.start < e && item.start + item.duration > s);
                });
            }
            std::uint64_t h = keyHash(formatKey, alpha ? "track alpha" : "track");
            h = mixKey(h, lookKey);
            h = keyHash(h, dravkit::formatString("|%lld|%lld", static_cast<long long>(s), static_cast<long long>(e)));
            for (std::size_t other = 0; other < items.size(); ++other) {
                items[other].reaching(s, e, [&](const ds::Item& item, std::uint64_t key) {
                    const bool overlaps = item.start < e && item.start + item.duration > s;
                    if (overlaps && (other == t || item.kind == ds::ItemKind::fxregion)) h = mixKey(h, key);
                });
            }
            planCompositeJob(owner, name, label, s, e, h, trackPlugins[t], reasonOf(text), alpha, openStart, openEnd,
                             plan);
        }
    }
}

void QuorApp::planComposites() {
    plannedChangeCount = document.revision;
    plannedAt = now();
    std::set<std::string> planned;
    planTimelineComposites(document.live, {}, planned);
    compositeNests = nestInstances();
    std::set<std::string> met;
    for (const NestInstance& nest : compositeNests) {
        if (!met.insert(nest.timeline).second) continue;
        if (const ds::Sequence* nestedTimeline = document.timeline(nest.timeline))
            planTimelineComposites(*nestedTimeline, nest.timeline, planned);
    }

    std::map<std::string, std::string> groups;
    for (const auto& [key, job] : compositeJobs) {
        if (job.frame >= 0 || !planned.count(key)) continue;
        std::string& group = groups[job.name];
        if (!group.empty()) group += ", ";
        group += dravkit::formatString("%lld-%lld ", static_cast<long long>(job.start),
                                       static_cast<long long>(job.end));
        group += job.state == 0 ? "live" : "#" + keyText(job.inputsKey).substr(0, 8);
        if (job.alpha && job.state != 0) group += " (alpha)";
    }
    std::string summary;
    for (const auto& [name, group] : groups) summary += (summary.empty() ? "" : "; ") + name + ": " + group;
    if (summary != lastPlannedText) {
        lastPlannedText = summary;
        if (!summary.empty()) dravkit::logMessage("render", "composites planned: %s", summary.c_str());
    }

    for (auto it = compositeJobs.begin(); it != compositeJobs.end();) {
        CompositeJob& job = it->second;
        bool stays = false;
        if (job.frame < 0) {
            stays = planned.count(it->first) > 0;
        } else {
            for (const auto& [key, span] : compositeJobs)
                if (span.frame < 0 && span.owner == job.owner && span.start <= job.frame && job.frame < span.end &&
                    span.inputsKey != 0 && span.state != 0 &&
                    keyHash(span.inputsKey, std::to_string(job.frame)) == job.inputsKey)
                    stays = true;
        }
        if (stays) {
            ++it;
            continue;
        }
        if (renderingCompositeKey == it->first) stopComposite("its span is gone");
        if (job.state != 4 && job.jobId >= 0) compositeDriver.renderQueue().cancel(job.jobId);
        it = compositeJobs.erase(it);
    }
}

}  // namespace quor
