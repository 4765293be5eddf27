// The context menus of the timeline: an item's menu and a track header's
// menu, built from the frame's state, logged and handed to the shell; the
// choice comes back later by id and is carried out once, provided its item or
// track is still there.

#include <algorithm>
#include <cmath>
#include <set>

#include "dravkit/host.h"
#include "dravkit/log.h"
#include "dravkit/sequence/json.h"
#include "dravkit/ui/menu.h"
#include "quor/document/document.h"
#include "quor/edit/commands/edit_commands.h"
#include "quor/edit/primitives.h"
#include "quor/timeline/automation_lanes.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace {

namespace ds = dravkit::sequence;
using dravkit::ui::Menu;
using dravkit::ui::MenuItem;
using ds::ItemKind;

constexpr int kGroupIds = 900;
constexpr int kMaxGroups = 100;
constexpr int kCutToIds = 400;

MenuItem entry(std::string label, int id, bool enabled = true, bool checked = false, std::string shortcut = {}) {
    MenuItem m;
    m.label = std::move(label);
    m.id = id;
    m.enabled = enabled;
    m.checked = checked;
    m.shortcut = std::move(shortcut);
    return m;
}

MenuItem separator() {
    MenuItem m;
    m.separator = true;
    return m;
}

void addSeparator(std::vector<MenuItem>& items) {
    if (!items.empty() && !items.back().separator) items.push_back(separator());
}

bool groupable(const ds::Item& item) {
    return item.kind == ItemKind::clip || item.kind == ItemKind::title || item.kind == ItemKind::lottie ||
           item.kind == ItemKind::generate;
}

const std::string& mediaPathOf(const ds::Item& item) {
    return item.kind == ItemKind::lottie ? item.lottie.file.path : item.clip.source.path;
}

bool hasSource(const ds::MediaRef& ref) { return !ref.path.empty() || !ref.relative.empty(); }

double fpsOf(const ds::Rate& rate) { return rate.den > 0 ? double(rate.num) / double(rate.den) : 0; }

void showAndLog(TimelineFrame& frame, const Menu& menu, float x, float y) {
    dravkit::logMessage("menu", "%s", dravkit::ui::describeMenu(menu).c_str());
    if (frame.showMenu) frame.showMenu(menu, x, y);
}

MenuItem groupSubmenu(const ds::Sequence& seq, const std::set<std::string>& selection) {
    std::set<std::string> groupIds;
    for (const std::string& id : selection) {
        const ds::Item* item = seq.findItem(id);
        if (!item || !groupable(*item)) continue;
        groupIds.insert(seq.findGroup(item->group) ? item->group : std::string());
    }
    MenuItem group = entry("Group", 0, !groupIds.empty());
    if (groupIds.empty()) return group;
    const bool one = groupIds.size() == 1;
    const std::size_t shown = std::min<std::size_t>(seq.sourceGroups.size(), kMaxGroups);
    for (std::size_t i = 0; i < shown; ++i) {
        const ds::SourceGroup& g = seq.sourceGroups[i];
        MenuItem m = entry(g.name, kGroupIds + int(i), true, one && *groupIds.begin() == g.id);
        m.colorTag = g.color;
        group.submenu.push_back(std::move(m));
    }
    group.submenu.push_back(entry("None", 306, true, one && groupIds.begin()->empty()));
    group.submenu.push_back(separator());
    group.submenu.push_back(entry("New Group\u2026", 307));
    return group;
}

bool removable(const ds::Sequence& seq, const std::set<std::string>& selection) {
    if (selection.empty()) return false;
    for (const std::string& id : selection) {
        const ds::Track* track = seq.trackOfItem(id);
        if (!track || track->locked) return false;
    }
    return true;
}

// The "seconds" of a clip report: the playhead's place in the item's media.
double reportSeconds(const TimelineFrame& frame, const ds::Sequence& seq, const ds::Item& item) {
    const std::int64_t playhead = frame.playhead ? *frame.playhead : item.start;
    const std::int64_t p = std::clamp<std::int64_t>(playhead - item.start, 0, std::max<std::int64_t>(item.duration - 1, 0));
    const double fps = fpsOf(seq.rate);
    return fps > 0 ? double(p + item.clip.in) / fps : 0;
}

void reportThisClip(TimelineFrame& frame, const ds::Sequence& seq, const ds::Item& item) {
    ds::Json o = ds::Json::makeObject();
    o.set("clip", ds::Json::makeString(item.name.empty() ? item.id : item.name));
    o.set("id", ds::Json::makeString(item.id));
    o.set("kind", ds::Json::makeString(item.kind == ItemKind::generate ? "prompt" : "clip"));
    o.set("prompt", ds::Json::makeString(item.generate.prompt));
    o.set("provider", ds::Json::makeString(item.generate.provider));
    o.set("model", ds::Json::makeString(item.generate.model));
    o.set("source", ds::Json::makeString(item.clip.source.path));
    o.set("from", ds::Json::makeString(item.generate.from.path));
    o.set("result", ds::Json::makeString(item.generate.result.path));
    o.set("seconds", ds::Json::makeNumber(reportSeconds(frame, seq, item)));
    const bool taken = dravkit::callHook("feedback.report-clip:" + o.compact());
    dravkit::logMessage("menu", "Report This Clip... on %s: %s", item.id.c_str(),
                        taken ? "the feedback chat" : "no feedback chat here (the native app's)");
    if (!taken && frame.showMessage) frame.showMessage("Report This Clip...: the feedback chat is the native app's", true);
}

}  // namespace

bool Timeline::openItemMenu(TimelineFrame& frame, const std::string& itemId, float x, float y) {
    const ds::Sequence& seq = frame.document->live;
    const ds::Item* item = seq.findItem(itemId);
    if (!item) return false;
    menuItemId = item->id;
    menuTrackId.clear();
    cutToValues.clear();
    if (!selection.count(item->id)) setSelection({item->id}, item->id);

    Menu menu;
    menu.title = "item " + item->id;
    auto& items = menu.items;
    const bool clip = item->kind == ItemKind::clip;
    const bool cadrell = item->kind == ItemKind::cadrell;
    if ((clip || item->kind == ItemKind::lottie) && frame.offlineFiles && frame.offlineFiles->count(mediaPathOf(*item))) {
        items.push_back(entry("Relink\u2026", 305));
        items.push_back(separator());
    }
    items.push_back(entry(item->enabled ? "Disable Clip" : "Enable Clip", 301, true, false, "M"));
    // The application's labels are asked only for clips: they describe the
    // selection's sound, which only clips have.
    const std::string mute = clip && frame.muteLabel ? frame.muteLabel() : std::string();
    items.push_back(entry(mute.empty() ? "Mute" : mute, 303, !mute.empty()));
    const std::string detach = clip && frame.attachDetachLabel ? frame.attachDetachLabel() : std::string();
    items.push_back(entry(detach.empty() ? "Detach Audio" : detach, 311, !detach.empty(), false, "\u2303\u21e7S"));
    items.push_back(entry("Select in Pool", 304, clip && hasSource(item->clip.source)));
    items.push_back(groupSubmenu(seq, selection));
    items.push_back(separator());
    if (cadrell) {
        MenuItem cutTo = entry("Cut To", 0);
        for (const CutToTarget& t : cadrellCutToTargets(seq, *item)) {
            if (t.separatorBefore) cutTo.submenu.push_back(separator());
            cutToValues.push_back(t.reference);
            cutTo.submenu.push_back(entry(t.label, kCutToIds - 1 + int(cutToValues.size()), t.usable, t.current));
        }
        items.push_back(std::move(cutTo));
        items.push_back(entry("Explode Cadrell", 300, canExplode(frame, item->id)));
        items.push_back(entry("Cadrell Settings\u2026", 302));
        items.push_back(separator());
    }
    if (item->kind == ItemKind::generate || !item->generate.prompt.empty()) {
        addSeparator(items);
        items.push_back(entry("Report This Clip\u2026", 308));
        items.push_back(separator());
    }
    const bool canRemove = removable(seq, selection);
    items.push_back(entry("Remove", 309, canRemove, false, "\u232b"));
    items.push_back(entry("Remove and Close the Gap", 310, canRemove && (!frame.tools || !frame.tools->holdPositions),
                          false, "\u2326"));
    showAndLog(frame, menu, x, y);
    return true;
}

void Timeline::openTrackMenu(TimelineFrame& frame, const Track& track, float x, float y, std::int64_t atFrame) {
    const ds::Sequence& seq = frame.document->live;
    menuTrackId = track.id;
    menuFrame = atFrame;
    currentTrack = track.id;
    menuItemId.clear();

    std::size_t position = 0;
    bool anyEmptyUnlocked = false;
    for (std::size_t i = 0; i < seq.tracks.size(); ++i) {
        if (seq.tracks[i].id == track.id && position == 0) position = i + 1;
        if (seq.tracks[i].items.empty() && !seq.tracks[i].locked) anyEmptyUnlocked = true;
    }
    const std::string label = seq.trackLabel(track);
    Menu menu;
    menu.title = "track header " + label;
    auto& items = menu.items;
    items.push_back(entry("Rename Track\u2026", 53));
    items.push_back(separator());
    if (menuFrame >= 0) {
        ds::Sequence trial = seq;
        std::int64_t closed = 0;
        items.push_back(entry("Close This Gap", 54, edit::closeGap(trial, track.id, menuFrame, closed).empty()));
        items.push_back(separator());
    }
    items.push_back(entry("Add FX Clip", 11, !track.locked));
    items.push_back(separator());
    items.push_back(entry("New Track Above", 1, true, false, "\u2325\u2318N"));
    items.push_back(entry("New Track Below", 2, true, false, "\u2325\u21e7\u2318N"));
    items.push_back(entry("New Compound Track", 51));
    items.push_back(separator());
    items.push_back(entry("Shown", 55, true, track.enabled));
    items.push_back(entry("Solo", 56, true, track.solo));
    items.push_back(entry("Mute", 57, true, track.mute));
    items.push_back(entry("Lock", 58, true, track.locked));
    items.push_back(entry("Follow", 59, true, track.autoSelect));
    items.push_back(entry("Compound", 52, true, track.compound));
    items.push_back(separator());
    items.push_back(entry("Select All Clips in Track", 60, !track.items.empty(), false, "\u2325\u2318A"));
    items.push_back(separator());
    items.push_back(entry("Move Track Up", 6, position > 1, false, "\u2325\u21e7\u2318\u2191"));
    items.push_back(entry("Move Track Down", 7, position < seq.tracks.size(), false, "\u2325\u21e7\u2318\u2193"));
    items.push_back(separator());
    items.push_back(entry("Remove Track", 8, !track.locked));
    items.push_back(entry("Remove the Empty Tracks", 9, anyEmptyUnlocked));
    items.push_back(separator());
    items.push_back(entry("Close Gaps", 64, !track.locked && !track.compound, false, "\u2325\u2318G"));
    items.push_back(separator());
    MenuItem height = entry("Track Height", 0);
    height.submenu.push_back(entry("Small", 61, true, track.height == 36));
    height.submenu.push_back(entry("Medium", 62, true, track.height == 58 || track.height <= 0));
    height.submenu.push_back(entry("Large", 63, true, track.height == 116));
    items.push_back(std::move(height));
    int expandedLanes = 0;
    const bool hasLanes = trackLaneCount(track, &expandedLanes) > 0, lanesHidden = laneHidden(track);
    items.push_back(entry(lanesHidden ? "Show Automation Lanes" : "Hide Automation Lanes", 66, hasLanes));
    items.push_back(entry(expandedLanes > 0 || !hasLanes ? "Collapse Automation Lanes" : "Expand Automation Lanes", 65,
                          hasLanes && !lanesHidden));
    showAndLog(frame, menu, x, y);
}

bool Timeline::contextClick(TimelineFrame& frame, float x, float y) {
    const ds::Sequence& seq = frame.document->live;
    if (x < lanesX) return false;
    if (const ds::Item* item = itemAt(seq, x, y)) return openItemMenu(frame, item->id, x, y);
    const Track* track = trackAt(seq, y);
    if (!track) return false;
    openTrackMenu(frame, *track, x, y, std::int64_t(std::floor((x - lanesX) * framesPerPoint + viewStart)));
    return true;
}

bool Timeline::openTrackMenuAt(TimelineFrame& frame, const std::string& label, std::int64_t atFrame, float x,
                               float y) {
    const ds::Sequence& seq = frame.document->live;
    for (const Track& track : seq.tracks)
        if (seq.trackLabel(track) == label) {
            openTrackMenu(frame, track, x, y, atFrame);
            return true;
        }
    return false;
}

bool Timeline::openTrackMenuByLabel(TimelineFrame& frame, const std::string& label) {
    const ds::Sequence& seq = frame.document->live;
    float y = rowsTop;
    for (const Row& row : layoutRows(seq, rowsTop))
        if (row.track && seq.trackLabel(*row.track) == label) y = row.y + row.height / 2;
    return openTrackMenuAt(frame, label, -1, lanesX - kHeaderWidth + 40, y);
}

void Timeline::menuChosen(TimelineFrame& frame, std::int32_t id) {
    if (id == 0) return;
    ds::Sequence& seq = frame.document->live;
    const char* why = "the clip's menu";
    if (!menuItemId.empty()) {
        const std::string itemId = std::exchange(menuItemId, {});
        const ds::Item* item = seq.findItem(itemId);
        if (!item) return;
        switch (id) {
            case 300: explode(frame, itemId); return;
            case 301: if (frame.toggleClipsOn) frame.toggleClipsOn(why); return;
            case 302: if (frame.showCadrellSettings) frame.showCadrellSettings(itemId); return;
            case 303: if (frame.toggleClipMute) frame.toggleClipMute(why); return;
            case 304: if (frame.selectInPool) frame.selectInPool(itemId, why); return;
            case 305: if (frame.relinkItem) frame.relinkItem(itemId, why); return;
            case 306:
            case 307: if (frame.groupItems) frame.groupItems({}, id == 307, why); return;
            case 308: reportThisClip(frame, seq, *item); return;
            case 309:
            case 310: {
                const std::string report = frame.removeSelected ? frame.removeSelected(id == 310) : "nothing done";
                dravkit::logMessage("edit", "%s (the clip's menu): %s",
                                    id == 310 ? "Remove and Close the Gap" : "Remove", report.c_str());
                return;
            }
            case 311: if (frame.attachDetachAudio) frame.attachDetachAudio(why); return;
            default: break;
        }
        if (id >= kGroupIds && id < kGroupIds + kMaxGroups) {
            const std::size_t n = std::size_t(id - kGroupIds);
            if (n < seq.sourceGroups.size() && frame.groupItems) frame.groupItems(seq.sourceGroups[n].id, false, why);
            return;
        }
        if (id >= kCutToIds && std::size_t(id - kCutToIds) < cutToValues.size()) {
            const std::string value = cutToValues[std::size_t(id - kCutToIds)];
            frame.document->commitStep("Cut " + itemId + " to " + value, [&](ds::Sequence& s) {
                if (ds::Item* x = s.findItem(itemId)) x->cadrell.audioRef = value;
            });
        }
        return;
    }
    if (menuTrackId.empty()) return;
    const std::string trackId = std::exchange(menuTrackId, {});
    const Track* track = seq.findTrack(trackId);
    if (!track) return;
    const std::string label = seq.trackLabel(*track);
    if (id == 11) {
        if (frame.addFxClip) frame.addFxClip(trackId, (label + "'s menu").c_str());
    } else if (id == 54) {
        closeGapAt(frame, trackId, menuFrame, (label + "'s lane").c_str());
    } else if (id == 64) {
        if (frame.closeGaps) frame.closeGaps(trackId, (label + "'s menu").c_str());
    } else {
        trackAction(frame, trackId, id, (label + "'s menu").c_str(), false);
    }
}

}  // namespace quor
