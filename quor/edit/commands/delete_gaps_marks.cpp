// Delete, Close Gaps and Split at Marks.

#include <algorithm>

#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "quor/edit/primitives.h"
#include "quor/app/quor_app.h"

namespace quor {

using dravkit::sequence::Item;
using dravkit::sequence::ItemKind;
using dravkit::sequence::Sequence;
using dravkit::sequence::Track;

std::string QuorApp::removeSelected(bool ripple) {
    const edit::IdSet selection = timeline.selection;
    if (selection.empty()) return "nothing selected";
    if (ripple && controls.holdPositions) return "Hold positions is on";
    std::string refusal;
    document.commitStep(ripple ? "Ripple Delete" : "Delete", [&](Sequence& s) {
        refusal = ripple ? edit::rippleDelete(s, selection) : edit::removeItems(s, selection);
    });
    if (!refusal.empty()) {
        undo("a delete that could not be made");
        return refusal;
    }
    timeline.clearSelection();
    return dravkit::formatString("%zu item(s) %s", selection.size(), ripple ? "ripple-deleted" : "lifted");
}

std::string QuorApp::closeGaps(const std::string& via, const std::string& trackId) {
    edit::IdSet selection = timeline.selection;
    const Sequence& seq = document.live;
    const Track* track = nullptr;
    if (!trackId.empty()) {
        track = seq.findTrack(trackId);
        if (!track) return "no track " + trackId;
        std::size_t on = 0;
        for (const Item& item : track->items) on += selection.count(item.id);
        if (on < 2) selection.clear();
    }
    const std::string trackText = track ? seq.trackLabel(*track) : std::string();
    const std::string label = track ? "Close Gaps " + trackText : "Close All Gaps";
    const bool locked = track && track->locked, compound = track && track->compound;

    Sequence copy = seq;
    const std::vector<edit::GapsClosed> closed = edit::closeGaps(copy, selection, trackId);
    if (closed.empty()) {
        std::string reason;
        if (track) {
            if (locked) reason = trackText + " is locked";
            else if (compound) reason = trackText + " is compound: it closes its own";
            else if (!selection.empty()) reason = "no gap between the selected clips on " + trackText;
            else reason = "no gap before or between clips on " + trackText;
        } else {
            reason = selection.empty() ? "no gap before or between clips on the unlocked tracks"
                                       : "no gap between the selected clips";
        }
        dravkit::logMessage("edit", "%s (%s): %s", label.c_str(), via.c_str(), reason.c_str());
        showMessage(label + ": " + reason, 0);
        return reason;
    }
    document.commitStep(label, [&](Sequence& s) { edit::closeGaps(s, selection, trackId); });
    const Sequence& after = document.live;
    const double fps = edit::fpsOf(after);
    std::string entries;
    int total = 0;
    for (std::size_t i = 0; i < closed.size(); ++i) {
        const Track* t = after.findTrack(closed[i].track);
        const std::string name = t ? after.trackLabel(*t) : closed[i].track;
        entries += dravkit::formatString("%s%s %d gap(s), %lld frames (%.2f s)", i ? "; " : "", name.c_str(),
                                         closed[i].gaps, (long long)closed[i].frames, double(closed[i].frames) / fps);
        total += closed[i].gaps;
    }
    const std::string report = dravkit::formatString("%d gap(s) closed%s: %s", total,
                                                     selection.empty() ? "" : " between the selected clips",
                                                     entries.c_str());
    dravkit::logMessage("edit", "%s (%s): %s", label.c_str(), via.c_str(), report.c_str());
    showMessage(dravkit::formatString("Closed %d gap(s)", total) + (track ? " on " + trackText : ""), 0);
    return report;
}

std::string QuorApp::splitAtMarks(const std::string& via) {
    const Sequence& seq = document.live;
    if (seq.markers.empty()) {
        showMessage("Split at Marks: no mark on the timeline", 1);
        return "no mark on the timeline";
    }
    const edit::IdSet selection = timeline.selection;
    std::vector<std::int64_t> marks;
    for (const auto& m : seq.markers) marks.push_back(m.frame);
    std::sort(marks.begin(), marks.end());
    marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
    const double fps = edit::fpsOf(seq);

    struct Forced {
        std::string id;
        double second;
    };
    std::vector<Forced> forced;
    for (const Track& track : seq.tracks) {
        if (track.locked) continue;
        for (const Item& item : track.items) {
            if (item.kind != ItemKind::cadrell || (!selection.empty() && !selection.count(item.id))) continue;
            double atStart = 0;
            if (!editServices.cadrellSet || !editServices.cadrellResult ||
                !editServices.cadrellResult(item.id, atStart))
                continue;
            for (std::int64_t m : marks)
                if (item.start < m && m < item.start + item.duration)
                    forced.push_back({item.id, double(m - item.start) / fps + atStart});
        }
    }

    int count = 0;
    edit::IdSet under;
    auto split = [&](Sequence& s) {
        for (auto m = marks.rbegin(); m != marks.rend(); ++m) {
            std::vector<std::string> tracks;
            for (const Track& track : s.tracks) {
                if (track.locked) continue;
                for (const Item& item : track.items)
                    if (item.kind != ItemKind::cadrell && item.start < *m && *m < item.start + item.duration &&
                        (selection.empty() || selection.count(item.id))) {
                        tracks.push_back(track.id);
                        under.insert(item.id);
                    }
            }
            if (!tracks.empty()) count += edit::splitItems(s, tracks, *m);
        }
    };
    Sequence copy = seq;
    split(copy);
    if (count == 0 && forced.empty()) {
        const std::string reason = selection.empty() ? "no clip under a mark" : "no selected clip under a mark";
        dravkit::logMessage("edit", "Split at Marks (%s): %s (%zu mark(s))", via.c_str(), reason.c_str(), marks.size());
        showMessage("Split at Marks: " + reason, 0);
        return reason;
    }
    const bool stepMade = count >= 1;
    count = 0;
    under.clear();
    if (stepMade) document.commitStep("Split at Marks", split);
    for (std::size_t i = 0; i < forced.size(); ++i)
        editServices.cadrellSet(forced[i].id, "force-cut", dravkit::formatString("%.6f", forced[i].second), via,
                                stepMade || i > 0);
    const std::string report = dravkit::formatString(
        "%d cut(s) in %zu clip(s) at %zu mark(s)%s%s", count, under.size(), marks.size(),
        forced.empty() ? "" : dravkit::formatString("; %zu cut(s) forced in Auto Cadrells", forced.size()).c_str(),
        selection.empty() ? "" : " (the selected clips)");
    dravkit::logMessage("edit", "Split at Marks (%s): %s", via.c_str(), report.c_str());
    showMessage("Split at Marks: " + report, 0);
    return report;
}

}  // namespace quor
