// Marks dropped at the playhead on the timeline or on the selected clips,
// removed there, and edited in the Edit Mark panel; tags put on the selected
// items and on every clip of the same media. Each change is one undo step.

#include <algorithm>

#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "quor/app/quor_app.h"
#include "quor/document/timecode.h"

namespace quor {

namespace {

namespace ds = dravkit::sequence;

std::string timecodeAt(const ds::Sequence& seq, std::int64_t frame) {
    return formatTimecode(frame + seq.startTimecode, seq.rate);
}

std::size_t countMarks(const ds::Sequence& seq) {
    std::size_t n = seq.markers.size();
    for (const ds::Track& t : seq.tracks)
        for (const ds::Item& item : t.items) n += item.markers.size();
    return n;
}

bool hasMarkAt(const std::vector<ds::Marker>& marks, std::int64_t frame) {
    return std::any_of(marks.begin(), marks.end(), [&](const ds::Marker& m) { return m.frame == frame; });
}

}  // namespace

std::string QuorApp::addMarker(const std::string& why) {
    const ds::Sequence& seq = document.live;
    const std::int64_t at = playhead;
    std::vector<std::string> targets;
    for (const std::string& id : timeline.selection)
        if (const ds::Item* item = seq.findItem(id); item && item->start <= at && at < item->start + item->duration)
            targets.push_back(id);
    const bool there = targets.empty() ? hasMarkAt(seq.markers, at)
                                       : std::all_of(targets.begin(), targets.end(), [&](const std::string& id) {
                                             const ds::Item* item = seq.findItem(id);
                                             return hasMarkAt(item->markers, at - item->start);
                                         });
    if (there) {
        dravkit::logMessage("mark", "a mark at %s already (%s): Shift+M edits it", timecodeAt(seq, at).c_str(),
                            why.c_str());
        return "a mark there already";
    }
    ds::Marker mark;
    mark.name = "Mark " + std::to_string(countMarks(seq) + 1);
    document.commitStep("Add Mark", [&](ds::Sequence& s) {
        if (targets.empty()) {
            mark.frame = at;
            s.markers.push_back(mark);
            std::stable_sort(s.markers.begin(), s.markers.end(),
                             [](const ds::Marker& a, const ds::Marker& b) { return a.frame < b.frame; });
            return;
        }
        for (const std::string& id : targets)
            if (ds::Item* item = s.findItem(id)) {
                ds::Marker copy = mark;
                copy.frame = at - item->start;
                item->markers.push_back(std::move(copy));
            }
    });
    const std::string target = targets.empty()       ? std::string("the timeline")
                               : targets.size() == 1 ? targets.front()
                                                     : dravkit::formatString("%zu items", targets.size());
    dravkit::logMessage("mark", "%s on %s at %s (%s)", mark.name.c_str(), target.c_str(),
                        timecodeAt(document.live, at).c_str(), why.c_str());
    return mark.name + " on " + target;
}

std::string QuorApp::deleteMarker(const std::string& why) {
    const ds::Sequence& seq = document.live;
    const std::int64_t at = playhead;
    auto countAt = [](const std::vector<ds::Marker>& marks, std::int64_t frame) {
        return std::count_if(marks.begin(), marks.end(), [&](const ds::Marker& m) { return m.frame == frame; });
    };
    long count = countAt(seq.markers, at);
    const std::set<std::string> selected = timeline.selection;
    for (const std::string& id : selected)
        if (const ds::Item* item = seq.findItem(id)) count += countAt(item->markers, at - item->start);
    if (count == 0) return "no mark at the playhead";
    document.commitStep("Remove Mark", [&](ds::Sequence& s) {
        std::erase_if(s.markers, [&](const ds::Marker& m) { return m.frame == at; });
        for (const std::string& id : selected)
            if (ds::Item* item = s.findItem(id))
                std::erase_if(item->markers, [&](const ds::Marker& m) { return m.frame == at - item->start; });
    });
    dravkit::logMessage("mark", "%ld mark(s) removed at %s (%s)", count, timecodeAt(document.live, at).c_str(),
                        why.c_str());
    return dravkit::formatString("%ld mark(s) removed", count);
}

bool QuorApp::openMarkerDialog(const std::string& why) {
    const ds::Sequence& seq = document.live;
    auto fill = [&](const std::string& itemId, const ds::Marker& m) {
        markerDialog = {true, itemId, m.frame, m.name, m.note, m.color, m.duration};
        controls.editMarkOpen = true;
    };
    for (const std::string& id : timeline.selection) {
        const ds::Item* item = seq.findItem(id);
        if (!item) continue;
        for (const ds::Marker& m : item->markers)
            if (item->start + m.frame == playhead) {
                fill(item->id, m);
                dravkit::logMessage("mark", "the dialog of %s's mark \"%s\" (%s)", item->id.c_str(), m.name.c_str(),
                                    why.c_str());
                return true;
            }
    }
    for (const ds::Marker& m : seq.markers)
        if (m.frame == playhead) {
            fill({}, m);
            dravkit::logMessage("mark", "the dialog of the sequence's mark \"%s\" (%s)", m.name.c_str(), why.c_str());
            return true;
        }
    return false;
}

void QuorApp::closeMarkerDialog(bool apply, bool remove) {
    const MarkerDialog d = markerDialog;
    markerDialog.open = false;
    controls.editMarkOpen = false;
    if (!apply && !remove) return;
    document.commitStep(remove ? "Remove Mark" : "Edit Mark", [&](ds::Sequence& s) {
        std::vector<ds::Marker>* marks = &s.markers;
        if (!d.itemId.empty()) {
            ds::Item* item = s.findItem(d.itemId);
            if (!item) return;
            marks = &item->markers;
        }
        auto it = std::find_if(marks->begin(), marks->end(), [&](const ds::Marker& m) { return m.frame == d.frame; });
        if (it == marks->end()) return;
        if (remove) {
            marks->erase(it);
            return;
        }
        it->name = d.name;
        it->note = d.note;
        it->color = d.color;
        it->duration = std::max<std::int64_t>(d.duration, 0);
    });
    dravkit::logMessage("mark", "%s \"%s\" (%lld frame(s))", remove ? "removed" : "edited", d.name.c_str(),
                        (long long)d.duration);
}

std::string QuorApp::addFlag(const std::string& why) {
    if (timeline.selection.empty()) {
        showMessage("select the clips to tag", 1);
        return "nothing selected";
    }
    const ds::Sequence& seq = document.live;
    std::set<std::string> media;
    for (const std::string& id : timeline.selection)
        // A clip without a media file (a compound clip) pulls in no others.
        if (const ds::Item* item = seq.findItem(id);
            item && item->kind == ds::ItemKind::clip && !item->clip.source.path.empty())
            media.insert(item->clip.source.path);
    const std::set<std::string> selected = timeline.selection;
    const std::string tag = controls.tagColour;
    int count = 0;
    document.commitStep("Add Tag", [&](ds::Sequence& s) {
        for (ds::Track& t : s.tracks)
            for (ds::Item& item : t.items) {
                const bool target =
                    selected.count(item.id) || (item.kind == ds::ItemKind::clip && media.count(item.clip.source.path));
                if (!target || std::find(item.flags.begin(), item.flags.end(), tag) != item.flags.end()) continue;
                item.flags.push_back(tag);
                ++count;
            }
    });
    dravkit::logMessage("tag", "%s tag on %d item(s) (%s)", tag.c_str(), count, why.c_str());
    return dravkit::formatString("%s tag on %d item(s)", tag.c_str(), count);
}

}  // namespace quor
