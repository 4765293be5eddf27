// The timeline's keys for Auto Cadrell items: the cut keys at the playhead
// and the keys of an item's selected clips. Every change goes through the
// item's control keys, which make the undo step.

#include "dravkit/log.h"
#include "quor/app/quor_app.h"
#include "quor/app/window_commands.h"
#include "quor/timeline/key_context.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

bool isCadrell(const ds::Item& item) { return item.kind == ds::ItemKind::cadrell; }

// "1-3,5": clip numbers counted from 1, runs joined.
std::string clipNumbersText(const std::set<std::int32_t>& indexes, const char* separator) {
    std::string text;
    for (auto it = indexes.begin(); it != indexes.end();) {
        const std::int32_t first = *it;
        std::int32_t last = first;
        while (++it != indexes.end() && *it == last + 1) last = *it;
        if (!text.empty()) text += separator;
        text += std::to_string(first + 1);
        if (last != first) text += "-" + std::to_string(last + 1);
    }
    return text;
}

std::string setControl(KeyContext& k, const std::string& id, const std::string& key, const std::string& value,
                       const std::string& why) {
    if (!k.frame.cadrellSet) return notInWindow("the Auto Cadrell items");
    const std::string text = k.frame.cadrellSet(id, key, value, why.c_str(), false);
    return text.empty() ? id + " " + key + " " + value : text;
}

}  // namespace

std::optional<std::string> QuorApp::findCadrellTarget(std::string& why) {
    const ds::Sequence& live = document.live;
    const std::set<std::string>& selected = timeline.selection;
    std::string firstSelected;
    for (const ds::Track& track : live.tracks)
        for (const ds::Item& item : track.items) {
            if (!isCadrell(item) || !selected.count(item.id)) continue;
            if (firstSelected.empty()) firstSelected = item.id;
            if (!holds(item, playhead)) continue;
            if (track.locked) {
                why = item.id + " (the selected one) is on " + live.trackLabel(track) + ", locked";
                return std::nullopt;
            }
            why = "the selected one, on " + live.trackLabel(track);
            return item.id;
        }
    if (!firstSelected.empty()) {
        why = firstSelected + ", the selected Auto Cadrell, is not at the playhead";
        return std::nullopt;
    }
    const ds::Track* destination = live.findTrack(timeline.currentTrack);
    std::vector<const ds::Track*> order;
    if (destination) order.push_back(destination);
    for (const ds::Track& track : live.tracks)
        if (&track != destination) order.push_back(&track);
    for (const ds::Track* track : order)
        for (const ds::Item& item : track->items) {
            if (!isCadrell(item) || !holds(item, playhead)) continue;
            if (track->locked) {
                why = item.id + " (at the playhead) is on " + live.trackLabel(*track) + ", locked";
                return std::nullopt;
            }
            why = std::string(track == destination ? "the one at the playhead on the selected track, "
                                                   : "the one at the playhead on the topmost video track that has one, ") +
                  live.trackLabel(*track);
            return item.id;
        }
    why = "no Auto Cadrell at the playhead";
    return std::nullopt;
}

std::optional<std::string> cadrellCutKey(KeyContext& k) {
    const bool S = k.shift, O = k.option, C = k.control;
    const std::string chord = S && O ? "Shift+Option+Cmd+K"
                              : S    ? "Shift+Cmd+K"
                              : O    ? "Option+Cmd+K"
                              : C    ? "Control+Cmd+K"
                                     : "Cmd+K";
    std::string why;
    const std::optional<std::string> id = k.app.findCadrellTarget(why);
    if (!id) {
        dravkit::logMessage("cadrell", "%s: no Auto Cadrell to cut (%s)", chord.c_str(), why.c_str());
        const std::string text = chord + ": " + why;
        k.app.showMessage(text, 1);
        return text;
    }
    dravkit::logMessage("cadrell", "%s: on %s (%s)", chord.c_str(), id->c_str(), why.c_str());
    if (S && C) return std::nullopt;
    if (S && O) return setControl(k, *id, "anchor-playhead", "", "Shift+Option+Cmd+K");
    if (S) return setControl(k, *id, "suppress-toggle", "", "Shift+Cmd+K");
    return setControl(k, *id, "force-cut-playhead", O ? "frame" : C ? "half" : "beat", chord);
}

std::optional<std::string> cadrellForceCutKey(KeyContext& k) {
    std::string why;
    const std::optional<std::string> id = k.app.findCadrellTarget(why);
    if (!id || !k.selection.count(*id)) return std::nullopt;
    dravkit::logMessage("cadrell", "Cmd+B: on %s (%s)", id->c_str(), why.c_str());
    return setControl(k, *id, "force-cut-playhead", "beat", "Cmd+B");
}

std::optional<std::string> cadrellClipKey(KeyContext& k) {
    const Timeline& t = k.app.timeline;
    if (t.cadrellClipItem.empty() || !k.selection.count(t.cadrellClipItem)) return std::nullopt;
    const std::string clips = clipNumbersText(t.cadrellClips, ",");
    const int key = k.key.key;
    using namespace dravkit::ui;
    if ((key == kKeyBackspace || key == kKeyDelete) && !k.cmd && !k.option) {
        // The runtime keeps no Delete Ripples setting yet: taken as off.
        const bool deleteRipples = false;
        const bool rippleWish = key == kKeyDelete || k.shift;
        const char* why = key == kKeyDelete ? "Forward Delete" : k.shift ? "Shift+Delete" : "Delete";
        return setControl(k, t.cadrellClipItem, rippleWish != deleteRipples ? "ripple-delete" : "blank", clips, why);
    }
    if (key == 'L' && k.cmd && !k.shift && !k.option) return setControl(k, t.cadrellClipItem, "lock-toggle", clips, "Cmd+L");
    if (key == 'G' && k.cmd && !k.option)
        return k.shift ? setControl(k, t.cadrellClipItem, "ungroup", clips, "Cmd+Shift+G")
                       : setControl(k, t.cadrellClipItem, "group", clips, "Cmd+G");
    return std::nullopt;
}

}  // namespace quor
