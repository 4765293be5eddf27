// Copy and Cut of the selected timeline items, with what a paste into
// another project needs.
#include <algorithm>

#include "dravkit/log.h"
#include "dravkit/sequence/paths.h"
#include "quor/edit/clipboard.h"
#include "quor/document/document.h"
#include "quor/edit/primitives.h"
#include "quor/app/quor_app.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

bool hasPath(const ds::MediaRef& ref) { return !ref.path.empty() || !ref.relative.empty(); }

// The files an item uses, as paths found from the folder, and its source group.
void gatherUse(const ds::Item& item, const std::string& folder, std::set<std::string>& files,
               std::set<std::string>& groups) {
    auto add = [&](const ds::MediaRef& ref) {
        if (hasPath(ref)) files.insert(ds::resolveMediaRef(ref, folder));
    };
    if (item.kind == ds::ItemKind::clip && item.clip.timeline.empty()) add(item.clip.source);
    if (item.kind == ds::ItemKind::lottie) add(item.lottie.file);
    if (item.kind == ds::ItemKind::generate) {
        add(item.generate.from);
        add(item.generate.result);
    }
    if (!item.group.empty()) groups.insert(item.group);
}

}  // namespace

TrackRanks trackRanksOf(const ds::Sequence& sequence, const std::string& timelineId,
                        const std::vector<std::pair<std::string, ds::Item>>& items) {
    TrackRanks ranks;
    ranks.timelineId = timelineId;
    const auto count = static_cast<std::int32_t>(sequence.tracks.size());
    for (const auto& entry : items) {
        if (ranks.ranks.count(entry.first)) continue;
        for (std::int32_t i = 0; i < count; ++i)
            if (sequence.tracks[static_cast<std::size_t>(i)].id == entry.first) ranks.ranks[entry.first] = count - i;
    }
    return ranks;
}

CopiedClips copyItems(const Document& document, const std::set<std::string>& ids, const std::string& windowId) {
    CopiedClips copy;
    const ds::Sequence& open = document.live;
    copy.owner = windowId;
    copy.project = document.displayName();
    copy.path = document.filePath;
    copy.rate = open.rate;

    const edit::Lanes lanes = edit::lanesOf(open);
    std::int64_t least = edit::kUnlimited;
    for (const auto& track : open.tracks)
        for (const auto& item : track.items) {
            if (!ids.count(item.id)) continue;
            copy.items.emplace_back(track.id, item);
            if (auto lane = lanes.find(item.id); lane != lanes.end()) copy.lanes[item.id] = lane->second;
            least = std::min(least, item.start);
        }
    for (auto& entry : copy.items) entry.second.start -= least;
    copy.trackRanks = trackRanksOf(open, document.openId, copy.items);

    const std::string folder = ds::folderOf(document.filePath);
    std::set<std::string> files, groups;
    for (const auto& entry : copy.items) gatherUse(entry.second, folder, files, groups);

    std::vector<std::string> played;
    auto lookup = [&](const std::string& id) { return document.sequenceById(id); };
    auto note = [&](const std::string& id) {
        if (std::find(played.begin(), played.end(), id) == played.end()) played.push_back(id);
    };
    for (const auto& entry : copy.items) {
        const ds::Item& item = entry.second;
        if (item.kind != ds::ItemKind::clip || item.clip.timeline.empty()) continue;
        note(item.clip.timeline);
        for (const std::string& nested : ds::reachableTimelines(item.clip.timeline, lookup)) note(nested);
    }
    for (const std::string& id : played) {
        const ds::Sequence* s = id == document.openId ? nullptr : document.sequenceById(id);
        if (!s) continue;
        copy.timelines.emplace_back(id, *s);
        for (const auto& track : s->tracks)
            for (const auto& item : track.items) gatherUse(item, folder, files, groups);
    }

    for (const auto& entry : open.media)
        if (files.count(ds::resolveMediaRef(entry.source, folder))) copy.media.push_back(entry);
    for (const auto& group : open.sourceGroups)
        if (groups.count(group.id)) copy.sourceGroups.push_back(group);
    for (const auto& entry : open.stabilization)
        if (files.count(ds::resolveMediaRef(entry.source, folder))) copy.stabilization.push_back(entry);
    return copy;
}

void QuorApp::setPlayhead(std::int64_t frame) {
    playhead = std::clamp<std::int64_t>(frame, 0, std::max<std::int64_t>(0, document.live.endFrame()));
    timeline.revealFrame(playhead);
    if (views.seek) views.seek(playhead);
}

std::string QuorApp::copySelection(bool cut, bool ripple, const std::string& why) {
    const std::set<std::string> selection = timeline.selection;
    if (selection.empty()) return "nothing selected";
    const bool isPrivate = usesPrivatePasteboard();
    CopiedClips copy = copyItems(document, selection, windowId);
    const std::size_t count = copy.items.size();
    const std::string description = dravkit::formatString(
        "%zu item(s) of \"%s\" (%s), with %zu timeline(s) they play, %zu library file(s), %zu group(s)", count,
        copy.project.c_str(), copy.trackRanks.timelineId.c_str(), copy.timelines.size(), copy.media.size(),
        copy.sourceGroups.size());
    const std::size_t bytes = putClips(std::move(copy), isPrivate);
    dravkit::logMessage("edit", "%s (%s): %s: the app's copy, a paste in any window takes it (on %s as %s, %zu bytes)",
                        cut ? "Cut" : "Copy", why.c_str(), description.c_str(),
                        isPrivate ? "the automation's pasteboard" : "the pasteboard", clipsFormat().c_str(), bytes);
    if (!cut) return dravkit::formatString("%zu item(s) copied", count);

    std::string refusal;
    document.commitStep(ripple ? "Ripple Cut" : "Cut", [&](ds::Sequence& s) {
        refusal = ripple ? edit::rippleDelete(s, selection) : edit::removeItems(s, selection);
    });
    if (!refusal.empty()) {
        undo("a cut that could not be made");
        return refusal;
    }
    timeline.clearSelection();
    return dravkit::formatString("%zu item(s) %s", count, ripple ? "ripple-cut" : "cut");
}

}  // namespace quor
