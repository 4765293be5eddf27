// Keys and commands that choose items or tracks without the pointer: the
// selection extended from an anchor, the clips under, before or from the
// playhead, everything before or after it, the destination track, and the
// Lock and Follow switches by track number.

#include "dravkit/log.h"
#include "quor/app/quor_app.h"
#include "quor/timeline/key_context.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

const ds::Item* firstHolding(const ds::Track& track, std::int64_t at) {
    for (const ds::Item& item : track.items)
        if (holds(item, at)) return &item;
    return nullptr;
}

std::string firstOf(const std::set<std::string>& ids) { return ids.empty() ? std::string() : *ids.begin(); }

}  // namespace

std::string extendSelection(KeyContext& k, bool right) {
    QuorApp& app = k.app;
    Timeline& t = app.timeline;
    const ds::Sequence& live = k.live();
    const std::string chord = std::string(k.option ? "Option+" : "") + "Cmd+Shift+" + (right ? "Right" : "Left");
    const ds::Item* anchor = nullptr;
    if (k.selection.count(t.anchorItem)) anchor = live.findItem(t.anchorItem);
    if (!anchor)
        for (const ds::Track& track : live.tracks)
            for (const ds::Item& item : track.items) {
                if (!k.selection.count(item.id)) continue;
                const bool better = !anchor || (right ? item.start < anchor->start
                                                      : item.start + item.duration > anchor->start + anchor->duration);
                if (better) anchor = &item;
            }
    const bool underPlayhead = !anchor;
    if (underPlayhead) {
        if (const ds::Track* destination = live.findTrack(t.currentTrack))
            anchor = firstHolding(*destination, k.playhead());
        else
            for (const ds::Track& track : live.tracks)
                if ((anchor = firstHolding(track, k.playhead()))) break;
    }
    if (!anchor) {
        dravkit::logMessage("select", "%s: no clip selected, none under the playhead", chord.c_str());
        return "no clip selected or under the playhead";
    }
    const ds::Track* anchorTrack = live.trackOfItem(anchor->id);
    std::set<std::string> chosen = k.selection;
    const ds::Item* target = nullptr;
    for (const ds::Track& track : live.tracks) {
        if (!k.option && &track != anchorTrack) continue;
        for (const ds::Item& item : track.items) {
            const bool reached = right ? item.start + item.duration > anchor->start
                                       : item.start < anchor->start + anchor->duration;
            if (!reached) continue;
            chosen.insert(item.id);
            if (!target || (right ? item.start > target->start : item.start < target->start)) target = &item;
        }
    }
    if (!target) target = anchor;
    const std::size_t added = chosen.size() - k.selection.size();
    const std::size_t count = chosen.size();
    const std::string anchorId = anchor->id, targetId = target->id;
    const std::int64_t to = target->start;
    std::string place = "every track";
    if (!k.option) place = anchorTrack ? live.trackLabel(*anchorTrack) : std::string();
    if (place.empty()) place = "its track";
    t.setSelection(std::move(chosen), anchorId);
    app.setPlayhead(to);
    const std::string text = dravkit::formatString(
        "%zu item(s) selected, %zu added: from %s (%s) %s %s; playhead %s (the start of %s)", count, added,
        anchorId.c_str(), underPlayhead ? "under the playhead" : "selected", right ? "to the end of" : "back to the start of",
        place.c_str(), timecodeText(live, app.playhead).c_str(), targetId.c_str());
    dravkit::logMessage("select", "%s: %s", chord.c_str(), text.c_str());
    return text;
}

std::string clipsUnderPlayhead(KeyContext& k) {
    std::set<std::string> chosen;
    for (const ds::Track& track : k.live().tracks)
        if (track.autoSelect || k.option)
            for (const ds::Item& item : track.items)
                if (holds(item, k.playhead())) chosen.insert(item.id);
    const std::size_t count = chosen.size();
    const std::string anchor = firstOf(chosen);
    k.app.timeline.setSelection(std::move(chosen), anchor);
    return dravkit::formatString("%zu clip(s) under the playhead", count);
}

std::string clipsBeforeOrFrom(KeyContext& k) {
    const ds::Sequence& live = k.live();
    const ds::Track* chosenTrack = live.findTrack(k.app.timeline.currentTrack);
    for (auto track = live.tracks.rbegin(); !chosenTrack && track != live.tracks.rend(); ++track)
        for (const ds::Item& item : track->items)
            if (item.pictureKind()) {
                chosenTrack = &*track;
                break;
            }
    if (!chosenTrack && !live.tracks.empty()) chosenTrack = &live.tracks.back();
    std::set<std::string> chosen;
    const std::int64_t at = k.playhead();
    for (const ds::Track& track : live.tracks) {
        if (!k.option && &track != chosenTrack) continue;
        for (const ds::Item& item : track.items)
            if (k.cmd ? item.start < at : item.start + item.duration > at) chosen.insert(item.id);
    }
    const std::size_t count = chosen.size();
    const std::string anchor = firstOf(chosen);
    k.app.timeline.setSelection(std::move(chosen), anchor);
    return dravkit::formatString("%zu clip(s) %s the playhead%s", count, k.cmd ? "before" : "from",
                                 k.option ? " on every track" : "");
}

std::string moveDestination(KeyContext& k, bool up) {
    const ds::Sequence& live = k.live();
    const auto& tracks = live.tracks;
    if (tracks.empty()) return "no track";
    // Counted from the last track of the list upwards.
    std::int64_t index = 0;
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (tracks[tracks.size() - 1 - i].id == k.app.timeline.currentTrack) index = std::int64_t(i);
    index = std::clamp<std::int64_t>(index + (up ? 1 : -1), 0, std::int64_t(tracks.size()) - 1);
    const ds::Track& track = tracks[tracks.size() - 1 - std::size_t(index)];
    k.app.timeline.currentTrack = track.id;
    return "destination " + live.trackLabel(track);
}

std::string QuorApp::toggleTrackSwitch(int number, bool lock, const std::string& why) {
    const ds::Sequence& live = document.live;
    std::vector<std::string> ids;
    int count = 0;
    for (auto track = live.tracks.rbegin(); track != live.tracks.rend(); ++track)
        if (number == 9 || ++count == number) ids.push_back(track->id);
    if (ids.empty()) return "no such track";
    bool anyOn = false;
    for (const std::string& id : ids) {
        const ds::Track* track = live.findTrack(id);
        anyOn = anyOn || (lock ? track->locked : track->autoSelect);
    }
    const bool on = !anyOn;
    std::string label = lock ? (on ? "Lock" : "Unlock") : (on ? "Follow" : "Stop Following");
    label += number == 9 ? std::string(" All") : " " + live.trackLabel(*live.findTrack(ids.front()));
    commitKeyEdit(*this, label, [&](ds::Sequence& s) {
        for (const std::string& id : ids)
            if (ds::Track* track = s.findTrack(id)) (lock ? track->locked : track->autoSelect) = on;
        return std::string();
    });
    const char* what = lock ? "lock" : "follow";
    dravkit::logMessage("tracks", "%s: %s %s", why.c_str(), what, on ? "on" : "off");
    return std::string(what) + " " + (on ? "on" : "off");
}

std::string QuorApp::selectAround(bool after, bool onDestination, bool add, const std::string& why) {
    const ds::Sequence& live = document.live;
    const std::string name =
        after ? "Select Everything After the Playhead" : "Select Everything Before the Playhead";
    const ds::Track* destination = onDestination ? live.findTrack(timeline.currentTrack) : nullptr;
    if (onDestination && !destination) {
        const std::string report = name + ": no destination track (a track's header clicked first)";
        dravkit::logMessage("select", "%s (%s)", report.c_str(), why.c_str());
        showMessage(report, 1);
        return report;
    }
    std::set<std::string> chosen = add ? timeline.selection : std::set<std::string>();
    const std::size_t before = chosen.size();
    std::size_t locked = 0;
    for (const ds::Track& track : live.tracks) {
        if (destination && &track != destination) continue;
        if (track.locked) {
            ++locked;
            continue;
        }
        for (const ds::Item& item : track.items)
            if (after ? item.start >= playhead : item.start + item.duration <= playhead) chosen.insert(item.id);
    }
    const std::size_t added = chosen.size() - before, count = chosen.size();
    const std::string place = destination ? "on " + live.trackLabel(*destination) : "on every unlocked track";
    const std::string anchor = firstOf(chosen);
    timeline.setSelection(std::move(chosen), anchor);
    const std::string report = dravkit::formatString(
        "%s (%s): %zu item(s) %s %s %s%s%s", name.c_str(), why.c_str(), added, after ? "from" : "up to",
        timecodeText(live, playhead).c_str(), place.c_str(),
        add ? dravkit::formatString(", added to the selection (%zu now)", count).c_str() : "",
        locked ? dravkit::formatString("; %zu locked track(s) left out", locked).c_str() : "");
    dravkit::logMessage("select", "%s", report.c_str());
    showMessage(dravkit::formatString("%zu item(s) selected %s the playhead %s", count, after ? "after" : "before",
                                      place.c_str()),
                0);
    return report;
}

}  // namespace quor
