// Paste of copied items into the open timeline at a frame, as one undo step.
#include <algorithm>

#include "dravkit/log.h"
#include "quor/edit/clipboard.h"
#include "quor/document/document.h"
#include "quor/edit/primitives.h"
#include "quor/app/quor_app.h"
#include "quor/document/timecode.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

using Items = std::vector<std::pair<std::string, ds::Item>>;

struct PasteEdit {
    const Items& items;
    const ForeignPaste* foreign;
    const TrackRanks& ranks;
    const std::string& openId;
    bool push;
    std::int64_t at;
    std::int64_t length;
    const std::string& track;
    // Filled by the edit.
    std::string refusal;
    std::string description;
    int made = 0;
    std::set<std::string> pasted;

    void operator()(ds::Sequence& s) {
        if (foreign) {
            s.sourceGroups.insert(s.sourceGroups.end(), foreign->sourceGroups.begin(), foreign->sourceGroups.end());
            s.media.insert(s.media.end(), foreign->media.begin(), foreign->media.end());
            s.stabilization.insert(s.stabilization.end(), foreign->stabilization.begin(),
                                   foreign->stabilization.end());
        }
        const TrackMap map = track.empty() ? mapTracksByLabel(s, openId, ranks, description, made)
                                           : mapTracksOnto(s, ranks, track, description, made);
        if (push) {
            edit::IdSet pushed;
            for (const auto& entry : map) pushed.insert(entry.second);
            for (const auto& t : s.tracks)
                if (t.autoSelect && !t.locked) pushed.insert(t.id);
            refusal = edit::openRoom(s, at, length, pushed);
            if (!refusal.empty()) return;
        }
        std::map<std::string, std::string> links;
        for (const auto& [trackId, source] : items) {
            auto target = map.find(trackId);
            if (target == map.end()) {
                dravkit::logMessage("edit", "Paste: %s of %s left out: no track for it", source.id.c_str(),
                                    trackId.c_str());
                continue;
            }
            ds::Item item = source;
            if (item.kind == ds::ItemKind::cadrell) item.extra.set("pastedFrom", ds::Json::makeString(item.id));
            item.id.clear();
            item.start += at;
            if (!item.link.empty()) {
                auto link = links.find(item.link);
                if (link == links.end()) link = links.emplace(item.link, edit::newLinkId(s)).first;
                item.link = link->second;
            }
            std::string newId;
            refusal = edit::placeItem(s, target->second, std::move(item), &newId);
            if (!refusal.empty()) return;
            pasted.insert(newId);
        }
    }
};

}  // namespace

std::string QuorApp::pasteClipboard(bool push, std::int64_t at, const std::string& track, const std::string& why) {
    const bool isPrivate = usesPrivatePasteboard();
    CopiedClips copy;
    std::string source, unreadable;
    if (!readClips(isPrivate, copy, source, &unreadable) || copy.items.empty()) {
        if (!unreadable.empty()) {
            // Clips text that cannot be read is refused in so many words, not taken for an empty clipboard.
            const std::string reason = "the pasteboard's clips cannot be read (" + unreadable + ")";
            showMessage("Not pasted: " + reason, 1);
            return "not pasted: " + reason;
        }
        showMessage("Nothing to paste: select clips and copy them first (Edit \xE2\x96\xB8 Copy)", 0);
        return "nothing to paste";
    }
    const bool own = copy.owner == windowId;

    ForeignPaste foreign;
    if (!own) {
        std::string refusal;
        if (!convertForeignClips(document, copy, foreign, refusal)) {
            showMessage("Not pasted: " + refusal, 1);
            dravkit::logMessage("edit", "Paste (%s): %zu item(s) of \"%s\" (%s) not pasted: %s", why.c_str(),
                                copy.items.size(), copy.project.c_str(), source.c_str(), refusal.c_str());
            return "not pasted: " + refusal;
        }
    }
    const Items& items = own ? copy.items : foreign.items;
    TrackRanks ranks;
    ranks.ranks = copy.trackRanks.ranks;
    ranks.timelineId = own ? copy.trackRanks.timelineId
                           : "\"" + copy.project + "\"'s " + copy.trackRanks.timelineId;

    if (own)
        for (const auto& entry : items) {
            const ds::Item& item = entry.second;
            if (item.kind != ds::ItemKind::clip || item.clip.timeline.empty()) continue;
            const std::string refusal = document.nestingRefusal(item.clip.timeline, document.openId);
            if (!refusal.empty()) {
                showMessage(refusal, 1);
                return "not pasted: " + refusal;
            }
        }

    std::int64_t length = 0;
    for (const auto& entry : items) length = std::max(length, entry.second.start + entry.second.duration);
    pastedLanes = own ? copy.lanes : edit::Lanes();
    const std::string label = push ? "Paste and Push" : "Paste";

    PasteEdit paste{items, own ? nullptr : &foreign, ranks, document.openId, push, at, length, track, {}, {}, 0, {}};
    const auto apply = [&paste](ds::Sequence& s) { paste(s); };
    if (foreign.timelines.empty()) {
        document.commitStep(label, apply);
    } else {
        std::vector<Document::TimelineEntry> entries;
        for (auto& [id, timeline] : foreign.timelines) entries.push_back({id, std::move(timeline)});
        document.addTimelines(label, std::move(entries), apply);
    }
    if (!paste.refusal.empty()) {
        undo("a paste that could not be made");
        return paste.refusal;
    }

    if (!paste.description.empty()) dravkit::logMessage("edit", "Paste: %s", paste.description.c_str());
    timeline.setSelection(paste.pasted, paste.pasted.empty() ? std::string() : *paste.pasted.begin());
    setPlayhead(at + length);
    if (!track.empty()) {
        const ds::Track* t = document.live.findTrack(track);
        const std::string name = t ? document.live.trackLabel(*t) : track;
        dravkit::logMessage("edit", "%s onto %s (%s)", label.c_str(), name.c_str(), why.c_str());
    }
    if (!own) {
        mediaAccessChecked = false;
        dravkit::logMessage("edit", "%s (%s, %s): %s", label.c_str(), why.c_str(), source.c_str(),
                            foreign.summary.c_str());
        showMessage(dravkit::formatString("%zu item(s) pasted from %s", paste.pasted.size(), copy.project.c_str()), 0);
    }
    const std::string made =
        paste.made >= 1 ? dravkit::formatString(" (%d track(s) made)", paste.made) : std::string();
    return dravkit::formatString("%zu item(s) %s at %s%s", paste.pasted.size(),
                                 push ? "pasted, the rest pushed later," : "pasted",
                                 formatTimecode(at + document.live.startTimecode, document.live.rate).c_str(),
                                 made.c_str());
}

}  // namespace quor
