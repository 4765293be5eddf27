// Items copied in another project, converted into the open project's terms:
// fresh timeline and item ids, source groups matched by name, library files
// added once, media found from the other project's folder, and the frame
// rate of the open timeline.
#include <algorithm>
#include <set>

#include "dravkit/log.h"
#include "dravkit/sequence/paths.h"
#include "quor/edit/clipboard.h"
#include "quor/document/document.h"
#include "quor/document/retime_sequence.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

double framesPerSecond(const ds::Rate& rate) {
    return rate.den < 1 ? 25.0 : static_cast<double>(rate.num) / static_cast<double>(rate.den);
}

// The first Auto Cadrell item, with where it lies; empty when there is none.
std::string cadrellRefusal(const CopiedClips& copy) {
    auto refusal = [](const ds::Item& item, const std::string& place) {
        return "an Auto Cadrell (" + (item.name.empty() ? item.id : item.name) + place +
               ") is not pasted into another project: its pool, its song and its plan are its own project's "
               "(File \xE2\x96\xB8 Import Project... brings its timeline)";
    };
    for (const auto& entry : copy.items)
        if (entry.second.kind == ds::ItemKind::cadrell) return refusal(entry.second, "");
    for (const auto& [id, timeline] : copy.timelines)
        for (const auto& track : timeline.tracks)
            for (const auto& item : track.items)
                if (item.kind == ds::ItemKind::cadrell) return refusal(item, ", inside \"" + timeline.name + "\"");
    return {};
}

struct Remapper {
    std::string theirFolder;
    std::map<std::string, std::string> groups;
    std::map<std::string, std::string> timelines;
    std::set<std::string> mediaMet;

    ds::MediaRef rebase(const ds::MediaRef& ref, bool noteMet) {
        ds::MediaRef out;
        if (ref.path.empty() && ref.relative.empty()) return out;
        out.path = ds::resolveMediaRef(ref, theirFolder);
        if (noteMet && !out.path.empty()) mediaMet.insert(out.path);
        return out;
    }

    void remap(ds::Item& item) {
        item.group = mappedOrEmpty(groups, item.group);
        switch (item.kind) {
        case ds::ItemKind::lottie:
            item.lottie.file = rebase(item.lottie.file, true);
            break;
        case ds::ItemKind::generate:
            item.generate.from = rebase(item.generate.from, true);
            item.generate.result = rebase(item.generate.result, true);
            break;
        case ds::ItemKind::clip:
            if (!item.clip.timeline.empty()) {
                auto it = timelines.find(item.clip.timeline);
                item.clip.timeline = it != timelines.end() ? it->second : "missing-" + item.clip.timeline;
            } else {
                item.clip.source = rebase(item.clip.source, true);
            }
            break;
        default:
            break;
        }
    }
};

std::string numbered(const char* prefix, std::int64_t n) {
    std::string s(prefix);
    s += std::to_string(n);
    return s;
}

}  // namespace

bool convertForeignClips(const Document& document, const CopiedClips& copy, ForeignPaste& out,
                         std::string& refusal) {
    out = ForeignPaste();
    refusal = cadrellRefusal(copy);
    if (!refusal.empty()) return false;

    const ds::Sequence& open = document.live;
    std::vector<std::string> ids, names;
    for (const auto& info : document.timelineList()) {
        ids.push_back(info.id);
        names.push_back(info.name);
    }
    std::int64_t itemNumber = std::max(open.highestItemNumber(), open.itemNumberFloor);

    Remapper remapper;
    remapper.theirFolder = ds::folderOf(copy.path);
    const std::string ourFolder = ds::folderOf(document.filePath);

    out.sourceGroups = matchSourceGroups(open.sourceGroups, copy.sourceGroups, remapper.groups);
    for (const auto& entry : copy.timelines) remapper.timelines[entry.first] = freeTimelineId(ids);

    std::string added;
    for (const auto& [oldId, timeline] : copy.timelines) {
        ds::Sequence s = timeline;
        s.name = freeName(s.name, names);
        names.push_back(s.name);
        std::map<std::string, std::string> itemIds;
        std::size_t count = 0;
        for (auto& track : s.tracks)
            for (auto& item : track.items) {
                const std::string fresh = numbered("i", ++itemNumber);
                itemIds[item.id] = fresh;
                item.id = fresh;
                remapper.remap(item);
                ++count;
            }
        for (auto& group : s.groups)
            for (auto& member : group.members) member = mappedOrSame(itemIds, member);
        const std::string& newId = remapper.timelines[oldId];
        added += dravkit::formatString("%s\"%s\" (%s, %zu item(s))", added.empty() ? "" : ", ", s.name.c_str(),
                                       newId.c_str(), count);
        out.timelines.emplace_back(newId, std::move(s));
    }

    ds::Sequence carrier;
    carrier.rate = copy.rate;
    for (const auto& [trackId, item] : copy.items) {
        ds::Track* track = carrier.findTrack(trackId);
        if (!track) {
            carrier.tracks.emplace_back();
            track = &carrier.tracks.back();
            track->id = trackId;
        }
        track->items.push_back(item);
        remapper.remap(track->items.back());
    }
    const bool sameRate = copy.rate.num == open.rate.num && copy.rate.den == open.rate.den;
    if (!sameRate) retimeSequence(carrier, open.rate);
    for (auto& track : carrier.tracks)
        for (auto& item : track.items) out.items.emplace_back(track.id, std::move(item));

    std::set<std::string> ourFiles;
    for (const auto& entry : open.media) ourFiles.insert(ds::resolveMediaRef(entry.source, ourFolder));
    for (const auto& entry : copy.media) {
        ds::MediaEntry e = entry;
        e.source = remapper.rebase(entry.source, false);
        if (!e.source.path.empty() && ourFiles.insert(e.source.path).second) out.media.push_back(std::move(e));
    }
    std::set<std::string> ourAnalyses;
    for (const auto& entry : open.stabilization) ourAnalyses.insert(ds::resolveMediaRef(entry.source, ourFolder));
    for (const auto& entry : copy.stabilization) {
        ds::StabilizationEntry e = entry;
        if (!e.source.path.empty() || !e.source.relative.empty()) e.source = remapper.rebase(entry.source, false);
        if (ourAnalyses.insert(e.source.path).second) out.stabilization.push_back(std::move(e));
    }
    out.grantPaths.assign(remapper.mediaMet.begin(), remapper.mediaMet.end());

    const std::string rateText =
        sameRate ? std::string()
                 : dravkit::formatString(" at %.3f fps from %.3f (their seconds kept)", framesPerSecond(open.rate),
                                         framesPerSecond(copy.rate));
    out.summary = dravkit::formatString(
        "from another project, \"%s\": %zu item(s)%s; %zu timeline(s) added%s%s%s; the library: %zu file(s) added "
        "(%zu of theirs kept as this project has them), %zu group(s) added (%zu the same as this project's), %zu "
        "stabilized source(s) added",
        copy.project.c_str(), out.items.size(), rateText.c_str(), out.timelines.size(), added.empty() ? "" : " (",
        added.c_str(), added.empty() ? "" : ")", out.media.size(), copy.media.size() - out.media.size(),
        out.sourceGroups.size(), copy.sourceGroups.size() - out.sourceGroups.size(), out.stabilization.size());
    return true;
}

}  // namespace quor
