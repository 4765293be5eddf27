// The edits that the timeline's keys make: nudges, moves to another track,
// trims to the playhead, range deletes, cuts at the playhead, pairing and
// clip volume. Each is one labelled undo step made on a copy of the open
// sequence, so a refused edit leaves neither the project nor the undo and
// redo lists changed.

#include <algorithm>

#include "dravkit/log.h"
#include "quor/app/quor_app.h"
#include "quor/edit/primitives.h"
#include "quor/timeline/key_context.h"

namespace quor {

namespace ds = dravkit::sequence;
using ll = long long;

namespace {

constexpr const char* kHoldPositions = "Hold positions is on";

// Lets any length through: the keys' trims are limited by the primitives alone.
edit::MediaRoom anyLength(const ds::Item&) { return {}; }

}  // namespace

KeyGestureOutcome runKeyGesture(KeyContext& k, std::int32_t kind, const std::string& itemId, bool tail,
                                const std::string& otherItemId, std::int64_t offset) {
    Timeline& t = k.app.timeline;
    if (!t.beginKeyGesture(k.frame, kind, itemId, tail, otherItemId)) return {};
    t.dragByKeys(k.frame, offset);
    KeyGestureOutcome outcome;
    outcome.begun = true;
    if (t.gesture && !t.gesture->refusal.empty())
        outcome.refusal = std::string(gestureKindName(kind)) + " not made: " + t.gesture->refusal;
    t.finishKeyGesture(k.frame);
    return outcome;
}

std::string nudgeKey(KeyContext& k, std::int64_t offset) {
    QuorApp& app = k.app;
    if (app.timeline.editPoint) return trimCutPoint(k, offset, "a nudge");
    if (k.selection.empty()) return "nothing selected to nudge";
    if (k.trimTool) {
        const std::int32_t kind = app.timelineKeys.trimNudgesSlide ? Timeline::kGestureSlide : Timeline::kGestureSlip;
        const std::string& id = *k.selection.begin();
        const KeyGestureOutcome outcome = runKeyGesture(k, kind, id, false, {}, offset);
        if (!outcome.begun) return "cannot";
        if (!outcome.refusal.empty()) return outcome.refusal;
        return dravkit::formatString("%s %s %+lld frame(s)", gestureKindName(kind), id.c_str(), ll(offset));
    }
    if (app.controls.holdPositions) return kHoldPositions;
    const std::string refusal =
        commitKeyEdit(app, dravkit::formatString("Move %+lld Frame(s)", ll(offset)),
                      [&](ds::Sequence& s) { return edit::moveItems(s, k.selection, offset, 0); });
    if (!refusal.empty()) return refusal;
    return dravkit::formatString("moved %zu item(s) %+lld frame(s)", k.selection.size(), ll(offset));
}

std::string toggleTrimNudges(KeyContext& k) {
    bool& slide = k.app.timelineKeys.trimNudgesSlide;
    slide = !slide;
    const char* word = slide ? "slide" : "slip";
    dravkit::logMessage("tool", "S: the Trim tool's nudges %s", word);
    return word;
}

std::string moveToNextTrack(KeyContext& k, int trackOffset) {
    if (k.selection.empty()) return "nothing selected";
    const std::string refusal = commitKeyEdit(k.app, "Move Clip to Another Track", [&](ds::Sequence& s) {
        return edit::moveItems(s, k.selection, 0, trackOffset);
    });
    if (!refusal.empty()) return refusal;
    return dravkit::formatString("%zu clip(s) one track %s", k.selection.size(), trackOffset < 0 ? "up" : "down");
}

std::string trimToPlayhead(KeyContext& k, bool ends) {
    QuorApp& app = k.app;
    const bool ripple = k.cmd || k.trimTool;
    if (ripple && app.controls.holdPositions) return kHoldPositions;
    const std::int64_t at = k.playhead();
    struct Clip {
        std::string id;
        std::int64_t offset;
    };
    std::vector<Clip> clips;
    for (const ds::Track& track : k.live().tracks) {
        if (!track.autoSelect || track.locked) continue;
        for (const ds::Item& item : track.items)
            if (item.start < at && at < item.start + item.duration)
                clips.push_back({item.id, ends ? at - (item.start + item.duration) : at - item.start});
    }
    if (clips.empty()) return "no clip under the playhead";
    const std::string label = std::string(ripple ? "Ripple " : "Trim ") + (ends ? "End" : "Start");
    const std::string refusal = commitKeyEdit(app, label, [&](ds::Sequence& s) -> std::string {
        for (std::size_t i = 0; i < clips.size(); ++i) {
            const Clip& clip = clips[i];
            if (!ripple || i == 0) {
                const std::string r = ripple ? edit::resizeItem(s, clip.id, ends, clip.offset, anyLength)
                                             : edit::resizeOverwrite(s, clip.id, ends, clip.offset, anyLength);
                if (!r.empty()) return r;
                continue;
            }
            ds::Item* item = s.findItem(clip.id);
            if (!item) continue;
            if (ends) {
                item->duration += clip.offset;
            } else {
                item->duration -= clip.offset;
                edit::advanceMedia(*item, clip.offset, edit::fpsOf(s));
            }
        }
        return {};
    });
    if (!refusal.empty()) return refusal;
    return dravkit::formatString("%s: %zu clip(s) to %s", label.c_str(), clips.size(),
                                 timecodeText(k.live(), at).c_str());
}

std::string deleteRange(KeyContext& k, bool ripple) {
    QuorApp& app = k.app;
    if (ripple && app.controls.holdPositions) return kHoldPositions;
    const Timeline::RangeSelection range = *app.timeline.rangeSelection;
    std::size_t count = 0;
    const std::string refusal =
        commitKeyEdit(app, ripple ? "Ripple Delete Range" : "Delete Range", [&](ds::Sequence& s) -> std::string {
            edit::splitItems(s, range.trackIds, range.from);
            edit::splitItems(s, range.trackIds, range.to);
            edit::IdSet inside;
            for (const std::string& trackId : range.trackIds)
                if (const ds::Track* track = s.findTrack(trackId))
                    for (const ds::Item& item : track->items)
                        if (item.start >= range.from && item.start + item.duration <= range.to) inside.insert(item.id);
            count = inside.size();
            if (inside.empty()) return "nothing in the range";
            return ripple ? edit::rippleDelete(s, inside) : edit::removeItems(s, inside);
        });
    if (!refusal.empty()) return refusal;
    app.timeline.rangeSelection.reset();
    app.timeline.clearSelection();
    return dravkit::formatString("the range %s-%s: %zu item(s) %s", timecodeText(k.live(), range.from).c_str(),
                                 timecodeText(k.live(), range.to).c_str(), count, ripple ? "ripple-deleted" : "lifted");
}

std::string cutAtPlayhead(KeyContext& k) {
    const std::int64_t at = k.playhead();
    std::vector<std::string> trackIds;
    for (const ds::Track& track : k.live().tracks) {
        if (track.locked) continue;
        for (const ds::Item& item : track.items)
            if (item.start < at && at < item.start + item.duration &&
                (k.selection.empty() || k.selection.count(item.id)))
                trackIds.push_back(track.id);
    }
    if (trackIds.empty()) return "nothing to cut at the playhead";
    const std::string when = timecodeText(k.live(), at);
    commitKeyEdit(k.app, "Cut at " + when, [&](ds::Sequence& s) {
        edit::splitItems(s, trackIds, at);
        return std::string();
    });
    return dravkit::formatString("%zu item(s) cut at %s", trackIds.size(), when.c_str());
}

std::string pairOrUnpair(KeyContext& k) {
    if (k.selection.empty()) return "nothing selected";
    const ds::Sequence& live = k.live();
    bool paired = true;
    const std::string* first = nullptr;
    for (const std::string& id : k.selection) {
        const ds::Item* item = live.findItem(id);
        if (!item) continue;
        if (!first) first = &item->link;
        if (item->link.empty() || item->link != *first) paired = false;
    }
    commitKeyEdit(k.app, paired ? "Unpair Clips" : "Pair Clips", [&](ds::Sequence& s) {
        const std::string link = paired ? std::string() : edit::newLinkId(s);
        for (const std::string& id : k.selection)
            if (ds::Item* item = s.findItem(id)) item->link = link;
        return std::string();
    });
    return (paired ? "unpaired " : "paired ") + std::to_string(k.selection.size()) + " item(s)";
}

std::string clipVolumeKey(KeyContext& k, double step) {
    int count = 0;
    const auto clamp = [step](double db) { return std::clamp(db + step, -60.0, 24.0); };
    const std::string refusal = commitKeyEdit(
        k.app, dravkit::formatString("Clip Volume %+.0f dB", step), [&](ds::Sequence& s) -> std::string {
            for (const std::string& id : k.selection) {
                ds::Item* item = s.trackOfItem(id) ? s.findItem(id) : nullptr;
                if (!item || item->kind != ds::ItemKind::clip || !item->clip.sound) continue;
                item->clip.gainDb = clamp(item->clip.gainDb);
                for (ds::Keyframe& key : item->clip.keyframes[std::size_t(ds::AnimParam::gainDb)])
                    key.value = clamp(key.value);
                ++count;
            }
            return count == 0 ? "no audio clip selected" : "";
        });
    if (!refusal.empty()) return refusal;
    return dravkit::formatString("%d audio clip(s) %+.0f dB", count, step);
}

}  // namespace quor
