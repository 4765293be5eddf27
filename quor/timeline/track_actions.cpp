// One action on one track (add, move, remove, switch, resize, select,
// rename), each an undo step of its own with a short report; the header menu,
// the "track." commands and the header border's double click share it.

#include <algorithm>
#include <iterator>

#include "dravkit/log.h"
#include "quor/document/document.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace {

namespace ds = dravkit::sequence;

using Tracks = std::vector<ds::Track>;

Tracks::iterator trackIn(ds::Sequence& seq, const std::string& id) {
    return std::find_if(seq.tracks.begin(), seq.tracks.end(), [&](const ds::Track& t) { return t.id == id; });
}

// Inserts a default track beside the one with the id (at the end when it is
// gone); answers the new track's label and, after it, the label of the track
// it went beside.
void insertTrack(ds::Sequence& seq, const std::string& besideId, bool below, bool compound, std::string& newLabel,
                 std::string& besideLabel) {
    ds::Track track;
    track.id = seq.newTrackId();
    track.compound = compound;
    auto at = trackIn(seq, besideId);
    if (at != seq.tracks.end() && below) ++at;
    const std::string newId = track.id;
    seq.tracks.insert(at, std::move(track));
    newLabel = seq.trackLabel(*trackIn(seq, newId));
    auto beside = trackIn(seq, besideId);
    besideLabel = beside == seq.tracks.end() ? std::string() : seq.trackLabel(*beside);
}

// A switch of the track: its field and the undo labels for on and off.
struct Switch {
    std::int32_t code;
    bool ds::Track::*field;
    const char* whenOn;
    const char* whenOff;
};
const Switch kSwitches[] = {
    {55, &ds::Track::enabled, "Disable Track", "Enable Track"},
    {56, &ds::Track::solo, "Solo off", "Solo"},
    {57, &ds::Track::mute, "Unmute", "Mute"},
    {58, &ds::Track::locked, "Unlock Track", "Lock Track"},
    {59, &ds::Track::autoSelect, "Follow off", "Follow"},
};

struct HeightChoice {
    std::int32_t code;
    const char* name;
    std::int32_t stored;
};
const HeightChoice kHeights[] = {{61, "Small", 36}, {62, "Medium", 0}, {63, "Large", 116}};

}  // namespace

std::string Timeline::trackAction(TimelineFrame& frame, const std::string& trackId, std::int32_t code,
                                  const char* why, bool confirmed) {
    Document& doc = *frame.document;
    const ds::Track* track = doc.live.findTrack(trackId);
    if (!track) return {};
    const std::string L = doc.live.trackLabel(*track);
    const auto index = std::size_t(track - doc.live.tracks.data());
    std::string report;

    auto commit = [&](const std::string& label, auto&& editTrack) {
        doc.commitStep(label, [&](ds::Sequence& s) {
            auto it = trackIn(s, trackId);
            if (it != s.tracks.end()) editTrack(s, it);
        });
    };

    switch (code) {
        case 1:
        case 2:
        case 51: {
            const bool below = code != 1;
            std::string newLabel, nowLabel;
            const std::string undo = code == 1 ? "New Track Above " : code == 2 ? "New Track Below " : "New Compound Track Below ";
            doc.commitStep(undo + L, [&](ds::Sequence& s) { insertTrack(s, trackId, below, code == 51, newLabel, nowLabel); });
            if (code == 1) report = "a new track above " + L + ": " + newLabel;
            else if (code == 51) report = "a new compound track below " + L + ": " + newLabel;
            else {
                report = "a new track below " + L + ": " + newLabel;
                if (!nowLabel.empty()) report += " (" + L + " before: " + nowLabel + " now)";
            }
            break;
        }
        case 6:
        case 7: {
            const bool up = code == 6;
            if (up ? index == 0 : index + 1 >= doc.live.tracks.size()) return {};
            std::string now;
            commit(std::string(up ? "Move Track Up (" : "Move Track Down (") + L + ")", [&](ds::Sequence& s, Tracks::iterator it) {
                if (up ? it == s.tracks.begin() : std::next(it) == s.tracks.end()) return;
                std::iter_swap(it, up ? std::prev(it) : std::next(it));
                now = s.trackLabel(*trackIn(s, trackId));
            });
            report = L + " moved " + (up ? "up" : "down");
            if (!now.empty()) report += ": now " + now;
            break;
        }
        case 8: {
            const std::size_t count = track->items.size();
            if (track->locked) {
                report = "Remove Track: " + L + " is locked (unlock it first)";
                dravkit::logMessage("tracks", "%s: refused (%s)", report.c_str(), why);
                if (frame.showMessage) frame.showMessage(report, true);
                return report;
            }
            if (count > 0 && !confirmed && frame.confirm) {
                const std::string question =
                    dravkit::formatString("Remove %s and its %zu clip%s?", L.c_str(), count, count == 1 ? "" : "s");
                const std::string again = std::string(why) + ", answered Remove";
                frame.confirm(question, "The track and every clip on it are removed. Edit > Undo brings them back.",
                              "Remove", [this, trackId, again](TimelineFrame& fresh) {
                                  trackAction(fresh, trackId, 8, again.c_str(), true);
                              });
                dravkit::logMessage("tracks", "%s asked: Remove or Cancel (%s)", question.c_str(), why);
                return question + " asked";
            }
            const std::string undo = "Remove Track " + L + (count ? dravkit::formatString(" (%zu clips)", count) : "");
            commit(undo, [](ds::Sequence& s, Tracks::iterator it) { s.tracks.erase(it); });
            if (count) {
                report = dravkit::formatString("%s removed with its %zu clip(s) (Cmd+Z: back)", L.c_str(), count);
                if (frame.showMessage) frame.showMessage(report, false);
            } else {
                report = L + " removed (empty)";
            }
            break;
        }
        case 9: {
            std::size_t removable = 0;
            std::string kept;
            for (const ds::Track& t : doc.live.tracks) {
                if (!t.items.empty()) continue;
                if (!t.locked) ++removable;
                else kept += (kept.empty() ? "" : ", ") + doc.live.trackLabel(t);
            }
            if (!kept.empty())
                dravkit::logMessage("tracks", "Remove the Empty Tracks: %s kept, locked (%s)", kept.c_str(), why);
            if (removable == 0) return {};
            doc.commitStep("Remove the Empty Tracks", [](ds::Sequence& s) {
                std::erase_if(s.tracks, [](const ds::Track& t) { return t.items.empty() && !t.locked; });
            });
            report = dravkit::formatString("%zu empty track(s) removed", removable);
            if (!kept.empty()) report += " (" + kept + " kept: locked)";
            break;
        }
        case 52: {
            const bool make = !track->compound;
            commit(std::string(make ? "Make " : "Unmake ") + L + " Compound",
                   [make](ds::Sequence&, Tracks::iterator it) { it->compound = make; });
            report = make ? L + " compound: no gaps (closed up)" : L + " no longer compound";
            break;
        }
        case 53:
            renameTrackId = trackId;
            renaming = true;
            scrollTrackIntoView(doc.live, trackId);
            report = "Rename Track...: " + L + "'s name edited in its header";
            break;
        case 60: {
            if (track->items.empty()) return {};
            std::set<std::string> ids;
            for (const ds::Item& item : track->items) ids.insert(item.id);
            editPoint.reset();
            setSelection(std::move(ids), track->items.front().id);
            currentTrack = trackId;
            report = dravkit::formatString("%zu clip(s) of %s selected", track->items.size(), L.c_str());
            break;
        }
        case 65: return toggleTrackLanesCollapsed(frame, trackId, why);
        case 66: return toggleTrackAutomationShown(frame, trackId, why);
        default: {
            const auto sw = std::find_if(std::begin(kSwitches), std::end(kSwitches), [&](const Switch& s) { return s.code == code; });
            if (sw != std::end(kSwitches)) {
                const bool on = track->*(sw->field);
                report = std::string(on ? sw->whenOn : sw->whenOff) + " " + L;
                commit(report, [sw, on](ds::Sequence&, Tracks::iterator it) { (*it).*(sw->field) = !on; });
                break;
            }
            const auto h = std::find_if(std::begin(kHeights), std::end(kHeights), [&](const HeightChoice& c) { return c.code == code; });
            if (h == std::end(kHeights)) return {};
            const std::int32_t current = track->height == std::int32_t(kDefaultRowHeight) ? 0 : track->height;
            if (current == h->stored) return L + " is " + h->name + " already";
            commit(std::string("Track Height ") + h->name + " " + L,
                   [h](ds::Sequence&, Tracks::iterator it) { it->height = h->stored; });
            report = dravkit::formatString("%s %s: %.0f points", L.c_str(), h->name,
                                           h->stored > 0 ? double(h->stored) : double(kDefaultRowHeight));
            break;
        }
    }
    pruneSelection(doc.live);
    dravkit::logMessage("tracks", "%s (%s)", report.c_str(), why);
    return report;
}

void Timeline::scrollTrackIntoView(const Sequence& sequence, const std::string& trackId) {
    float top = 0;
    for (const ds::Track& track : sequence.tracks) {
        const float h = trackRowHeight(track);
        if (track.id == trackId) {
            if (top < scrollY) scrollY = top;
            else if (rowsHeight > 0 && top + h > scrollY + rowsHeight - 4) scrollY = top + h - rowsHeight + 4;
            return;
        }
        top += h + trackLanesHeight(track) + kRowGap;
    }
}

}  // namespace quor
