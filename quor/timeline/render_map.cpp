// The render map's rebuild: what each clip, Auto Cadrell item and app render
// of the open timeline still needs, and where each entry lies on the
// sequence now.

#include "quor/timeline/render_map.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "dravkit/sequence/json.h"
#include "dravkit/sequence/paths.h"
#include "dravkit/sequence/records.h"
#include "quor/app/clock.h"
#include "quor/cadrell/cadrell_items.h"
#include "quor/document/document.h"
#include "quor/document/groups.h"
#include "quor/library/media_kind.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace ds = dravkit::sequence;
using Entry = RenderMap::Entry;

namespace {

// To the nearest frame, halves to even; a value no frame can hold (a
// damaged cut's times, a NaN progress) reads as frame 0.
std::int64_t nearestFrame(double frames) {
    const double rounded = std::nearbyint(frames);
    return std::fabs(rounded) < 9.0e18 ? std::int64_t(rounded) : 0;
}

// Where the unfinished part of a range starts while `progress` of it is made.
void skipMade(FrameRange& range, double progress) {
    range.start += nearestFrame(double(range.end - range.start) * (progress > 0 ? std::min(progress, 1.0) : 0.0));
}

// What the resolved paths depend on in the media list, in one number.
std::uint64_t mediaListPrint(const ds::Sequence& sequence) {
    std::uint64_t print = 0x14650FB0739D0383ull ^ sequence.media.size();
    const auto mix = [&print](std::string_view text) {
        for (const char c : text) print = (print ^ std::uint8_t(c)) * 1099511628211ull;
        print = (print ^ 0xFF) * 1099511628211ull;
    };
    for (const ds::MediaEntry& entry : sequence.media) {
        mix(entry.source.path);
        mix(entry.source.relative);
        mix(entry.mtime);
        print = (print ^ std::uint64_t(entry.size) ^ (entry.rejected ? 1u << 31 : 0u)) * 1099511628211ull;
    }
    return print;
}

const std::string kAfterStabilization = " (after the stabilization)";
const std::string kFromStabilized = " (from its stabilized render)";

}  // namespace

void mergeFrameRanges(std::vector<FrameRange>& ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const FrameRange& a, const FrameRange& b) { return a.start != b.start ? a.start < b.start : a.end < b.end; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (kept > 0 && ranges[i].start <= ranges[kept - 1].end) {
            ranges[kept - 1].end = std::max(ranges[kept - 1].end, ranges[i].end);
        } else {
            ranges[kept++] = ranges[i];
        }
    }
    ranges.resize(kept);
}

std::string effectStackNames(const ds::Json& effects) {
    const ds::Json* stack = effects.kind == ds::Json::Object ? effects.find("stack") : &effects;
    std::string names;
    if (!stack || stack->kind != ds::Json::Array) return names;
    for (const ds::Json& plugin : stack->elements) {
        if (plugin.kind != ds::Json::Object) continue;
        const ds::Json* enabled = plugin.find("enabled");
        if (enabled && enabled->kind == ds::Json::Bool && !enabled->boolean) continue;
        const ds::Json* label = plugin.find("label");
        const ds::Json* name = label ? label : plugin.find("plugin");
        if (!name || name->text.empty()) continue;
        if (!names.empty()) names += ", ";
        names += name->text;
    }
    return names;
}

std::string clipEffectsLabel(const ds::Item& clip, const std::vector<const ds::Item*>& regions) {
    std::string names = effectStackNames(clip.clip.effects);
    const double mid = double(clip.start) + double(clip.duration) / 2;
    for (const ds::Item* region : regions) {
        if (!(double(region->start) <= mid && mid < double(region->start + region->duration))) continue;
        const std::string more = effectStackNames(region->fx.effects);
        if (more.empty()) continue;
        if (!names.empty()) names += ", ";
        names += more;
    }
    return names.empty() ? "its effects" : names;
}

std::vector<const ds::Item*> pluginEffectRegions(const ds::Sequence& sequence) {
    std::vector<const ds::Item*> regions;
    for (const ds::Track& track : sequence.tracks) {
        if (!track.enabled) continue;
        for (const ds::Item& item : track.items)
            if (item.kind == ds::ItemKind::fxregion && item.enabled && item.duration >= 1 &&
                item.fx.transition.empty() && !effectStackNames(item.fx.effects).empty())
                regions.push_back(&item);
    }
    return regions;
}

// --- building -----------------------------------------------------------------

void RenderMap::refresh(TimelineFrame& frame) {
    if (!frame.document || !frame.cadrellItems) return;
    const double now = frame.clock ? frame.clock() : nowSeconds();
    const auto edits = std::int64_t(frame.document->revision);
    if (refreshedAt >= 0 && edits == seenEditCount && now - refreshedAt < kRebuildEverySeconds) return;
    refreshedAt = now;
    seenEditCount = edits;
    rebuild(frame, frame.document->live, mediaFolderOf(*frame.document));
}

void RenderMap::rebuild(const TimelineFrame& frame, const ds::Sequence& sequence, const std::string& folder) {
    // Resolved paths last across edits: they change with the folder, or when
    // the media list does (a file relinked, found again or probed anew).
    const std::uint64_t media = mediaListPrint(sequence);
    if (folder != resolvedFolder_ || media != resolvedMedia_) {
        resolvedPaths_.clear();
        pathMemo_.clear();
        resolvedFolder_ = folder;
        resolvedMedia_ = media;
    }
    entries.clear();
    // A rate that is no rate (a damaged file's zero or negative count) reads as 25.
    const double fps = sequence.rate.den < 1 || sequence.rate.num < 1
                           ? 25.0
                           : double(sequence.rate.num) / double(sequence.rate.den);
    const std::vector<const ds::Item*> regions = pluginEffectRegions(sequence);
    // Each item's media path lies apart from it: the paths of the items a
    // little ahead are fetched while this one is read.
    constexpr std::size_t kPathsAhead = 8;
    for (std::size_t t = 0; t < sequence.tracks.size(); ++t) {
        const ds::Track& track = sequence.tracks[t];
        if (!track.enabled) continue;
        for (std::size_t i = 0; i < track.items.size(); ++i) {
            const ds::Item& item = track.items[i];
            if (i + kPathsAhead < track.items.size())
                __builtin_prefetch(track.items[i + kPathsAhead].clip.source.path.data());
            if (!item.enabled || item.duration < 1) continue;
            placing_ = &item;
            placingTrack_ = std::int32_t(t);
            placingIndex_ = std::int32_t(i);
            if (item.kind == ds::ItemKind::clip)
                addClip(item, fps, regions);
            else if (item.kind == ds::ItemKind::cadrell)
                addCadrellItem(frame, item, fps);
        }
    }
    placing_ = nullptr;
    addTimelineRenders(frame, sequence);

    // Done before pending before rendering before failed at one start, else
    // in the order added. The keys are sorted, each entry then moved once.
    struct SortKey {
        std::int64_t start;
        std::uint32_t rank, index;
    };
    std::vector<SortKey> keys(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        keys[i] = {entries[i].start, std::uint32_t((entries[i].state + 1) % 4), std::uint32_t(i)};
    std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
        return a.start != b.start ? a.start < b.start : a.rank != b.rank ? a.rank < b.rank : a.index < b.index;
    });
    sorting_.clear();
    sorting_.reserve(entries.size());
    for (const SortKey& key : keys) sorting_.push_back(std::move(entries[key.index]));
    entries.swap(sorting_);
    indexEntries();
    keepTexts(sequence);
}

// The clip's media path made absolute against the folder when it names a
// video, else empty; each stored path and its relative form are looked at
// once until the folder or the media list changes.
const std::string& RenderMap::resolvedPath(const ds::Item& clip) {
    const ds::MediaRef& source = clip.clip.source;
    // The item in the same place at the last rebuild most often shows the
    // same file: comparing it costs less than looking the path up.
    PathMemo* memo = nullptr;
    if (placing_ == &clip && placingTrack_ >= 0 && placingIndex_ >= 0) {
        if (pathMemo_.size() <= std::size_t(placingTrack_)) pathMemo_.resize(std::size_t(placingTrack_) + 1);
        std::vector<PathMemo>& memos = pathMemo_[std::size_t(placingTrack_)];
        if (memos.size() <= std::size_t(placingIndex_)) memos.resize(std::size_t(placingIndex_) + 1);
        memo = &memos[std::size_t(placingIndex_)];
        if (memo->found && memo->stored == source.path && memo->relative == source.relative) return memo->found->path;
    }
    ResolvedPath& found = resolvedPaths_[source.path];
    if (!found.known || found.relative != source.relative) {
        found.known = true;
        found.relative = source.relative;
        found.path.clear();
        if (mediaKind(source.path) == kVideoMedia) {
            found.path = ds::resolveMediaRef(source, resolvedFolder_);
            if (mediaKind(found.path) != kVideoMedia) found.path.clear();
        }
    }
    if (memo) {
        memo->stored = source.path;
        memo->relative = source.relative;
        memo->found = &found;
    }
    return found.path;
}

bool RenderMap::jobOf(int jobId, RenderJobCopy& out) const {
    return jobId >= 0 && sources.jobStatus && sources.jobStatus(jobId, out);
}

void RenderMap::addClip(const ds::Item& clip, double fps, const std::vector<const ds::Item*>& regions) {
    if (!clip.clip.picture || (!sources.effectsRenderOf && !sources.stabilizedInputOf)) return;
    const std::string& path = resolvedPath(clip);
    if (path.empty()) return;
    ClipRender er;
    const bool hasRender = sources.effectsRenderOf && sources.effectsRenderOf(clip.id, er);
    const std::string_view name = std::string_view(path).substr(path.find_last_of('/') + 1);
    std::int64_t first = 0, last = 0;
    clip.sourceSpan(first, last);
    const std::int64_t end = clip.start + clip.duration;

    bool jobMissing = false;
    addStabilization(path, name, double(first) / fps, double(last) / fps, clip.start, end, clip, false, &jobMissing,
                     nullptr, clip.id, -1);
    if (!hasRender || (!er.done && er.waitingForStabilized && jobMissing)) return;

    std::string text = clipEffectsLabel(clip, regions);
    text += " on ";
    text += name;
    Entry* entry = nullptr;
    if (er.done) {
        entry = addEntry(clip.start, end, Entry::kDone, -1, er.stabilized ? text + kFromStabilized : text, "", &clip,
                         false);
    } else if (er.failed) {
        entry = addEntry(clip.start, end, Entry::kFailed, -1, text, er.error, &clip, false);
    } else {
        entry = addEntry(clip.start, end, er.progress >= 0 ? Entry::kRendering : Entry::kPending, er.progress,
                         er.waitingForStabilized ? text + kAfterStabilization : text, "", &clip, false);
    }
    setEntryJob(entry, "effects", clip.id, er.job, er.outputPath.empty() ? jobFilePath(er.job) : er.outputPath, -1);
    if (entry && er.waitingForStabilized && !er.done) entry->waitingFor = "its stabilization";
}

void RenderMap::addCadrellItem(const TimelineFrame& frame, const ds::Item& item, double fps) {
    const CadrellResult* cut = frame.cadrellItems->resultOf(item.id);
    if (!cut || cut->state != CadrellResult::kReady) return;
    CadrellPlanRenders renders;
    if (sources.cadrellRendersOf) sources.cadrellRendersOf(item.id, renders);
    const std::size_t planClips = cut->clipSongStarts.size();
    const std::size_t clips = std::min(planClips, cut->assignments.size());
    const std::int64_t itemEnd = item.start + item.duration;
    const auto frameOf = [&](std::size_t k) {
        return item.start + nearestFrame(fps * (cut->clipSongStarts[k] - cut->songStart));
    };
    for (std::size_t i = 0; i < clips; ++i) {
        const CadrellResult::Assignment& choice = cut->assignments[i];
        if (choice.empty) continue;
        const std::int64_t start = std::max(item.start, frameOf(i));
        const std::int64_t end = std::min(i + 1 == planClips ? itemEnd : frameOf(i + 1), itemEnd);
        if (start >= end) continue;
        const bool known = choice.source >= 0 && std::size_t(choice.source) < cut->pool.size();
        const CadrellResult::Source* source = known ? &cut->pool[std::size_t(choice.source)] : nullptr;
        const int number = int(i) + 1;
        const std::string name = source ? source->name : "clip " + std::to_string(number);
        const std::string label = item.id + " clip " + std::to_string(number);

        bool stabilizedReady = false;
        if (source && source->video && cut->unitsPerSecond > 0) {
            // The plan clip lasts as long as it shows on the item.
            const double from = double(choice.in) / cut->unitsPerSecond;
            if (addStabilization(source->path, name, from, from + double(end - start) / fps, start, end, item, true,
                                 nullptr, &stabilizedReady, label, number))
                continue;
        }

        if (const auto fx = renders.effects.find(int(i)); fx != renders.effects.end()) {
            const CadrellPlanRenders::Effects& er = fx->second;
            const std::string text = (er.label.empty() ? std::string("its effects") : er.label) + " on " + name;
            Entry* entry = nullptr;
            RenderJobCopy job;
            if (er.made) {
                entry = addEntry(start, end, Entry::kDone, -1, er.stabilized ? text + kFromStabilized : text, "", &item,
                                 true);
            } else if (er.failed) {
                entry = addEntry(start, end, Entry::kFailed, -1, text, er.error, &item, true);
            } else if (er.waitsForStabilized) {
                entry = addEntry(start, end, Entry::kPending, -1, text + kAfterStabilization, "", &item, true);
                if (entry) entry->waitingFor = "its stabilization";
            } else if (!jobOf(er.job, job)) {
                entry = addEntry(start, end, Entry::kPending, -1, text, "", &item, true);
            } else {
                entry = addJobEntry(job, start, end, text, item);
            }
            setEntryJob(entry, "effects", label, er.job, jobFilePath(er.job), number);
            continue;
        }

        if (stabilizedReady || !source) continue;
        const auto proxy = renders.proxies.find(choice.source);
        if (proxy == renders.proxies.end() || proxy->second.made) continue;
        const std::string text = "proxy of " + name;
        RenderJobCopy job;
        const bool jobKnown = jobOf(proxy->second.job, job);
        Entry* entry = jobKnown ? addJobEntry(job, start, end, text, item)
                                : addEntry(start, end, Entry::kPending, -1, text, "", &item, true);
        setEntryJob(entry, "proxy", label, proxy->second.job, jobKnown ? job.outputPath : std::string(), number);
    }
}

void RenderMap::addTimelineRenders(const TimelineFrame& frame, const ds::Sequence& sequence) {
    // The owners the renders name, where the last rebuild found them; when
    // one is no longer there, all are found again in one walk over the items
    // (a render's owner may lie on any track, on or off).
    const auto holds = [&sequence](const ItemPlace& place, const std::string& id) {
        return place.track >= 0 && std::size_t(place.track) < sequence.tracks.size() &&
               std::size_t(place.index) < sequence.tracks[std::size_t(place.track)].items.size() &&
               sequence.tracks[std::size_t(place.track)].items[std::size_t(place.index)].id == id;
    };
    bool moved = false;
    for (const RenderSpan& span : frame.renderSpans) {
        if (span.itemId.empty()) continue;
        const auto known = ownerPlaces_.find(span.itemId);
        if (known == ownerPlaces_.end() || !holds(known->second, span.itemId)) {
            moved = true;
            break;
        }
    }
    if (moved) {
        ownerPlaces_.clear();
        for (const RenderSpan& span : frame.renderSpans)
            if (!span.itemId.empty()) ownerPlaces_.emplace(span.itemId, ItemPlace{});
        for (std::size_t t = 0; t < sequence.tracks.size(); ++t)
            for (std::size_t i = 0; i < sequence.tracks[t].items.size(); ++i)
                if (const auto found = ownerPlaces_.find(sequence.tracks[t].items[i].id);
                    found != ownerPlaces_.end() && found->second.track < 0)
                    found->second = {std::int32_t(t), std::int32_t(i)};
    }
    for (const RenderSpan& span : frame.renderSpans) {
        const ds::Item* owner = nullptr;
        if (!span.itemId.empty()) {
            const ItemPlace place = ownerPlaces_[span.itemId];
            if (place.track < 0) continue;  // its owner was deleted
            placingTrack_ = place.track;
            placingIndex_ = place.index;
            owner = placing_ = &sequence.tracks[std::size_t(place.track)].items[std::size_t(place.index)];
        }
        const int state = span.state <= RenderSpan::kDone ? int(span.state) : int(Entry::kPending);
        Entry* entry = addEntry(span.start, span.end, state, span.progress, span.label, span.error, owner, false);
        placing_ = nullptr;
        if (!entry) continue;
        setEntryJob(entry, span.kind.empty() ? "transition" : span.kind, span.owner, span.jobId, span.file, -1);
        entry->waitingFor = span.waitingFor;
        entry->key = span.key;
        if (!owner) entry->track = span.ownerId;
    }
}

Entry* RenderMap::addEntry(std::int64_t start, std::int64_t end, int state, double progress, const std::string& text,
                           const std::string& message, const ds::Item* owner, bool relative) {
    if (start >= end) return nullptr;
    Entry& e = entries.emplace_back();
    e.start = start;
    e.end = end;
    e.state = state;
    e.progress = progress;
    e.text = text;
    e.message = message;
    if (owner) {
        e.ownerId = owner->id;
        if (relative) {
            e.relStart = start - owner->start;
            e.relEnd = end - owner->start;
        }
        if (owner == placing_) {
            e.ownerTrack = placingTrack_;
            e.ownerIndex = placingIndex_;
        }
    }
    return &e;
}

void RenderMap::setEntryJob(Entry* entry, const std::string& kind, const std::string& ownerLabel, int jobId,
                            const std::string& path, int clipNumber) {
    if (!entry) return;
    entry->kind = kind;
    entry->ownerLabel = ownerLabel;
    entry->jobId = jobId;
    entry->path = path;
    entry->clipNumber = clipNumber;
}

Entry* RenderMap::addJobEntry(const RenderJobCopy& job, std::int64_t start, std::int64_t end, const std::string& text,
                              const ds::Item& owner) {
    switch (job.state) {
        case RenderJobCopy::kRunning:
            return addEntry(start, end, Entry::kRendering, job.progress, text, "", &owner, true);
        case RenderJobCopy::kFailed:
            return addEntry(start, end, Entry::kFailed, -1, text, job.error, &owner, true);
        case RenderJobCopy::kDone:
            return nullptr;
        default:
            return addEntry(start, end, Entry::kPending, -1, text, "", &owner, true);
    }
}

std::string RenderMap::jobFilePath(int jobId) const {
    RenderJobCopy job;
    return jobOf(jobId, job) ? job.outputPath : std::string();
}

bool RenderMap::addStabilization(const std::string& path, std::string_view name, double from, double to,
                                 std::int64_t start, std::int64_t end, const ds::Item& owner, bool relative,
                                 bool* jobMissing, bool* ready, const std::string& ownerLabel, int clipNumber) {
    if (!sources.stabilizedInputOf) return false;
    const StabilizedInput si = sources.stabilizedInputOf(path, from, to);
    if (si.status == StabilizedInput::kNone) return false;
    const std::string text = "stabilization of " + std::string(name);
    Entry* entry = nullptr;
    std::string file;
    bool held = true;
    switch (si.status) {
        case StabilizedInput::kReady:
            entry = addEntry(start, end, Entry::kDone, -1, text, "", &owner, relative);
            file = si.path;
            if (ready) *ready = true;
            held = false;
            break;
        case StabilizedInput::kFailed:
            entry = addEntry(start, end, Entry::kFailed, -1, text, "", &owner, relative);
            file = jobFilePath(si.jobId);
            break;
        case StabilizedInput::kBusy:
            if (si.noJobYet) {
                if (jobMissing) *jobMissing = true;
                return true;
            }
            entry = addEntry(start, end, si.progress >= 0 ? Entry::kRendering : Entry::kPending, si.progress, text, "",
                             &owner, relative);
            file = jobFilePath(si.jobId);
            break;
        default:
            return false;
    }
    setEntryJob(entry, "stabilization", ownerLabel, si.jobId, file, clipNumber);
    return held;
}

void RenderMap::indexEntries() {
    byOwner_.clear();
    byTrack_.clear();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (!e.ownerId.empty()) {
            byOwner_[e.ownerId].push_back(std::uint32_t(i));
        } else if (!e.track.empty()) {
            TrackSpans& spans = byTrack_[e.track];
            spans.maxEnd.push_back(spans.entries.empty() ? e.end : std::max(spans.maxEnd.back(), e.end));
            spans.entries.push_back(std::uint32_t(i));
        }
    }
}

// --- spans ----------------------------------------------------------------------

const ds::Item* RenderMap::ownerOf(const Entry& entry, const ds::Sequence& sequence) const {
    if (entry.ownerTrack >= 0 && std::size_t(entry.ownerTrack) < sequence.tracks.size()) {
        const std::vector<ds::Item>& items = sequence.tracks[std::size_t(entry.ownerTrack)].items;
        if (entry.ownerIndex >= 0 && std::size_t(entry.ownerIndex) < items.size() &&
            items[std::size_t(entry.ownerIndex)].id == entry.ownerId)
            return &items[std::size_t(entry.ownerIndex)];
    }
    return sequence.findItem(entry.ownerId);
}

bool RenderMap::spanOf(const Entry& entry, const ds::Sequence& sequence, FrameRange& out) const {
    out = {entry.start, entry.end};
    if (!entry.ownerId.empty()) {
        const ds::Item* owner = ownerOf(entry, sequence);
        if (!owner) return false;
        if (entry.relStart < entry.relEnd)
            out = {owner->start + entry.relStart, owner->start + std::min(entry.relEnd, owner->duration)};
        else
            out = {owner->start, owner->start + owner->duration};
    }
    return out.start < out.end;
}

bool RenderMap::unfinishedSpanOf(const Entry& entry, const ds::Sequence& sequence, FrameRange& out) const {
    if (entry.state == Entry::kDone || !spanOf(entry, sequence, out)) return false;
    if (entry.state == Entry::kRendering && entry.progress >= 0) skipMade(out, entry.progress);
    return out.start < out.end;
}

bool RenderMap::belongsTo(const Entry& entry, const ds::Item& item, const std::string& trackId) {
    if (!entry.ownerId.empty()) return entry.ownerId == item.id;
    if (entry.track.empty() || !item.pictureKind()) return false;
    if (entry.track != "master" && entry.track != trackId) return false;
    return entry.start < item.start + item.duration && item.start < entry.end;
}

template <typename Visit>
void RenderMap::visitBelonging(const ds::Item& item, const std::string& trackId, Visit&& visit) const {
    belonging_.clear();
    if (const auto owned = byOwner_.find(item.id); owned != byOwner_.end())
        belonging_.insert(belonging_.end(), owned->second.begin(), owned->second.end());
    // Of a track's spans only those that can overlap the item: starting
    // before its end, after the first whose end passes its start.
    const std::int64_t itemEnd = item.start + item.duration;
    const auto addOverlapping = [&](const std::string& track) {
        const auto found = byTrack_.find(track);
        if (found == byTrack_.end()) return;
        const TrackSpans& spans = found->second;
        const std::size_t from = std::size_t(
            std::partition_point(spans.maxEnd.begin(), spans.maxEnd.end(), [&](std::int64_t end) { return end <= item.start; }) -
            spans.maxEnd.begin());
        for (std::size_t k = from; k < spans.entries.size() && entries[spans.entries[k]].start < itemEnd; ++k)
            if (belongsTo(entries[spans.entries[k]], item, trackId)) belonging_.push_back(spans.entries[k]);
    };
    if (item.pictureKind()) {
        addOverlapping(trackId);
        if (trackId != "master") addOverlapping("master");
    }
    std::sort(belonging_.begin(), belonging_.end());
    for (const std::uint32_t index : belonging_) visit(entries[index]);
}

void RenderMap::waitingFramesOf(const ds::Item& item, const ds::Track& track, std::vector<FrameRange>& out) const {
    out.clear();
    const std::int64_t itemEnd = item.start + item.duration;
    visitBelonging(item, track.id, [&](const Entry& e) {
        if (e.state == Entry::kDone) return;
        FrameRange range{item.start, itemEnd};
        if (e.ownerId != item.id)
            range = {std::max(item.start, e.start), std::min(e.end, itemEnd)};
        else if (e.relStart < e.relEnd)
            range = {item.start + e.relStart, item.start + std::min(e.relEnd, item.duration)};
        if (e.state == Entry::kRendering && e.progress >= 0) skipMade(range, e.progress);
        if (range.start < range.end) out.push_back(range);
    });
    mergeFrameRanges(out);
}

std::string RenderMap::waitingListOf(const ds::Item& item, const std::string& trackId) const {
    std::string list;
    visitBelonging(item, trackId, [&](const Entry& e) {
        if (e.state == Entry::kDone || e.text.empty() || list.find(e.text) != std::string::npos) return;
        if (!list.empty()) list += ", ";
        list += e.text;
    });
    return list;
}

}  // namespace quor
