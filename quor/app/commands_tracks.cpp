// Track, clip, mark, tag and timeline commands.

#include <cstring>

#include "dravkit/host.h"
#include "dravkit/log.h"
#include "dravkit/ui/menu.h"
#include "quor/app/quor_app.h"
#include "quor/app/window_commands.h"

namespace quor {

namespace {

using dravkit::sequence::Sequence;
using dravkit::sequence::Track;

const char* const kTagColours[] = {"Orange", "Red", "Pink", "Purple", "Blue", "Teal", "Green", "Yellow"};

struct TrackRow {
    const char* name;
    int action;
};
const TrackRow kTrackTable[] = {
    {"track.add.above", 1},       {"track.add.below", 2},   {"track.add.compound", 51},
    {"track.rename", 53},         {"track.remove", 8},      {"track.remove.empty", 9},
    {"track.shown", 55},          {"track.solo", 56},       {"track.mute", 57},
    {"track.lock", 58},           {"track.follow", 59},     {"track.compound.toggle", 52},
    {"track.select", 60},         {"track.up", 6},          {"track.down", 7},
    {"track.height=small", 61},   {"track.height=medium", 62}, {"track.height=large", 63},
};

bool isSelected(const QuorApp& app, const std::string& id) { return app.timeline.selection.count(id) != 0; }

// The track that track commands act on, and why.
const Track* commandTrack(const QuorApp& app, std::string& why) {
    const Sequence& seq = app.document.live;
    if (!app.timeline.selection.empty()) {
        if (isSelected(app, app.timeline.anchorItem))
            if (const Track* t = seq.trackOfItem(app.timeline.anchorItem)) {
                why = "the selected clips' track (" + app.timeline.anchorItem + "'s)";
                return t;
            }
        for (const Track& t : seq.tracks)
            for (const auto& item : t.items)
                if (isSelected(app, item.id)) {
                    why = "the selected clips' track (the topmost holding one, " + item.id + "'s)";
                    return &t;
                }
    }
    const std::string dest = app.views.destinationTrack ? app.views.destinationTrack() : std::string();
    const Track* t = dest.empty() ? nullptr : seq.findTrack(dest);
    why = t && !app.timeline.currentTrack.empty() && t->id == app.timeline.currentTrack ? "the destination (the selected track)"
                                                                    : "the destination (no track selected: T1)";
    return t;
}

std::optional<std::string> reasonFor(const QuorApp& app, const std::string& via, const Track*& track) {
    std::string why;
    track = commandTrack(app, why);
    if (!track) return std::nullopt;
    return via + "; " + app.document.live.trackLabel(*track) + ", " + why;
}

std::string trackAction(QuorApp& app, int action, const std::string& via) {
    const Track* track = nullptr;
    const std::optional<std::string> reason = reasonFor(app, via, track);
    if (!reason) return "no track";
    if (!app.views.trackAction) return notInWindow("the timeline");
    const std::string label = app.document.live.trackLabel(*track);
    const std::size_t items = track->items.size();
    std::string text = app.views.trackAction(track->id, action, *reason);
    if (!text.empty()) return text;
    switch (action) {
        case 60: return label + ": no clip on it";
        case 6: return label + " is the top track";
        case 7: return label + " is the bottom track";
        case 9: return "no empty track unlocked";
        default: return dravkit::formatString("%s (%zu clip(s)): nothing done", label.c_str(), items);
    }
}

std::string addCompoundTrack(QuorApp& app, const std::string& via) {
    std::string label;
    const std::string selected = app.timeline.currentTrack;
    app.document.commitStep("Add Compound Track", [&](Sequence& seq) {
        Track track;
        track.id = seq.newTrackId();
        track.compound = true;
        auto at = seq.tracks.begin();
        for (auto it = seq.tracks.begin(); it != seq.tracks.end(); ++it)
            if (it->id == selected) at = it;
        at = seq.tracks.insert(at, std::move(track));
        label = seq.trackLabel(*at);
    });
    dravkit::logMessage("tracks", "%s: a compound track (%s)", label.c_str(), via.c_str());
    return label + " added: a compound track";
}

std::string tagColourPopup(QuorApp& app, float x, float y) {
    dravkit::ui::Menu menu;
    menu.title = "tag colours";
    for (int i = 0; i < 8; ++i) {
        dravkit::ui::MenuItem item;
        item.label = kTagColours[i];
        item.id = 700 + i;
        item.checked = app.controls.tagColour == kTagColours[i];
        menu.items.push_back(std::move(item));
    }
    dravkit::showContextMenu(menu, x, y);
    return "the tag colours";
}

std::string setTagColour(QuorApp& app, const std::string& name, const std::string& via) {
    for (const char* colour : kTagColours)
        if (name == colour) {
            app.controls.tagColour = name;
            dravkit::logMessage("tag", "tag colour %s (%s)", name.c_str(), via.c_str());
            return "tag colour " + name;
        }
    return "no colour " + name;
}

std::string viaSlot(const std::function<std::string(const std::string&)>& slot, const std::string& via,
                    const char* what) {
    return slot ? slot(via) : notInWindow(what);
}

}  // namespace

int trackCommandAction(const std::string& name) {
    for (const TrackRow& row : kTrackTable)
        if (name == row.name) return row.action;
    return 0;
}

std::optional<std::string> trackCommand(QuorApp& app, const CommandCall& call) {
    if (call.name == "track.compound") return addCompoundTrack(app, call.via);
    if (call.name == "track.closeGap") {
        const Track* track = nullptr;
        const std::optional<std::string> reason = reasonFor(app, call.via, track);
        if (!reason) return std::string("no track");
        if (!app.views.closeGapAt) return notInWindow("the timeline");
        return app.views.closeGapAt(track->id, app.playhead, *reason);
    }
    if (const int action = trackCommandAction(call.name)) return trackAction(app, action, call.via);
    return std::nullopt;
}

std::optional<std::string> retimeFamily(QuorApp& app, const CommandCall& call) {
    if (!startsWith(call.name, "retime.")) return std::nullopt;
    if (!app.views.retimeCommand) return notInWindow("the timeline");
    return app.views.retimeCommand(call.name, call.via);
}

std::optional<std::string> timelineCommand(QuorApp& app, const CommandCall& call) {
    if (call.name != "timeline.start") return std::nullopt;
    app.openStartDialog(call.via);
    return std::string("the Start Timecode panel");
}

std::optional<std::string> templateCommand(QuorApp& app, const CommandCall& call) {
    if (call.name != "template.save") return std::nullopt;
    app.controls.templateDialogOpen = true;
    return std::string("the Save as Template dialog");
}

std::optional<std::string> markTagCommand(QuorApp& app, const CommandCall& call) {
    const std::string& n = call.name;
    if (n == "tag") return viaSlot(app.views.addFlag, call.via, "the timeline");
    if (n == "mark") return viaSlot(app.views.addMarker, call.via, "the timeline");
    if (n == "mark.or.toggle")
        return app.command(app.timeline.selection.empty() ? "mark" : "clip.toggle", call.via);
    if (n == "mark.delete") return viaSlot(app.views.deleteMarker, call.via, "the timeline");
    if (n == "mark.color" || startsWith(n, "mark.color=")) {
        dravkit::logMessage("mark", "marks are blue: %s changes nothing (%s)", n.c_str(), call.via.c_str());
        return std::string("marks are blue");
    }
    if (startsWith(n, "tag.color=")) return setTagColour(app, n.substr(std::strlen("tag.color=")), call.via);
    if (n == "tag.color") return tagColourPopup(app, call.x, call.y);
    return std::nullopt;
}

std::optional<std::string> clipAddCommand(QuorApp& app, const CommandCall& call) {
    if (call.name == "fx.region") return notInWindow("the effects framework");
    if (call.name == "clip.extractStill") return app.extractStill(call.via);
    if (call.name == "clip.saveTemplate") {
        for (const std::string& id : app.timeline.selection)
            if (const auto* item = app.document.live.findItem(id);
                item && item->kind == dravkit::sequence::ItemKind::lottie) {
                app.controls.motionTemplateOpen = true;
                return std::string("the Save as Template panel");
            }
        return std::string("Save as Template: no Motion Graphics clip selected");
    }
    return std::nullopt;
}

std::optional<std::string> clipActionCommand(QuorApp& app, const CommandCall& call) {
    if (call.name != "clip.add.motion") return std::nullopt;
    const std::string refused = app.filePanel(11, "--add-clip motion:PATH");
    return refused.empty() ? std::string("Add Motion Graphics Clip") : refused;
}

}  // namespace quor
