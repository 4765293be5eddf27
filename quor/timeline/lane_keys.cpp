// Keyframes edited on the automation lanes: what the pointer is over (a
// keyframe, the line, the lane), selecting, adding a keyframe on the line,
// dragging a keyframe or the line as one undo step, the lanes' geometry for
// scripted presses, and deleting the selected keyframes.

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "dravkit/sequence/rounding.h"
#include "dravkit/ui/key_event.h"
#include "dravkit/ui/ui.h"
#include "quor/anim/describe.h"
#include "quor/anim/keys.h"
#include "quor/anim/values.h"
#include "quor/app/cursor_kind.h"
#include "quor/document/document.h"
#include "quor/timeline/automation_lanes.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace {

const char* const kDot = " \xC2\xB7 ";
constexpr double kKeyReach = 7, kLineReach = 5, kMoveThreshold = 3, kTimeUnlock = 6;
constexpr std::int32_t kKeyDragMode = 12;

std::string keyText(const ds::Sequence& sequence, const FxOwner& owner, const AnimChannel& channel,
                    const ds::Keyframe& key) {
    return keyTimecode(sequence, timelineFrameOfKey(sequence, owner, key.frame)) + " " +
           animValueText(sequence, owner, channel, key.value);
}

}  // namespace

bool Timeline::hitLaneKey(const Sequence& sequence, const LaneRow& row, float x, float y, std::int32_t& index) const {
    index = -1;
    if (!ownerExists(sequence, row.owner)) return false;
    const std::vector<OwnerSpan> spans = ownerSpans(sequence, row.owner.kind, row.owner.id);
    const std::vector<ds::Keyframe> keys = channelKeys(sequence, row.owner, row.channel);
    const ValueSpec range = valueSpecOf(sequence, row.owner, row.channel);
    double best = kKeyReach;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const double at = double(timelineFrameOfKey(sequence, row.owner, keys[i].frame));
        if (!spanAt(spans, at)) continue;
        const double d = std::hypot(double(x) - double(xOfFrame(at)),
                                    double(y) - double(animValueY(row.y, row.height, range, keys[i].value)));
        if (d <= best) {
            best = d;
            index = std::int32_t(i);
        }
    }
    return index >= 0;
}

bool Timeline::keyPoint(const Sequence& sequence, const FxOwner& owner, const AnimChannel& channel,
                        std::int32_t index, float& x, float& y) const {
    const LaneRow* row = laneRowOf(owner, channel);
    if (!row || row->collapsed || !ownerExists(sequence, owner)) return false;
    const std::vector<ds::Keyframe> keys = channelKeys(sequence, owner, channel);
    if (index < 0 || std::size_t(index) >= keys.size()) return false;
    const double at = double(timelineFrameOfKey(sequence, owner, keys[std::size_t(index)].frame));
    if (!spanAt(ownerSpans(sequence, owner.kind, owner.id), at)) return false;
    const float kx = xOfFrame(at);
    if (kx < lanesX || kx > lanesX + lanesWidth) return false;
    x = kx;
    y = animValueY(row->y, row->height, valueSpecOf(sequence, owner, channel), keys[std::size_t(index)].value);
    return true;
}

bool Timeline::lanePoint(const FxOwner& owner, const AnimChannel& channel, double atFrame, double fraction, float& x,
                         float& y) const {
    const LaneRow* row = laneRowOf(owner, channel);
    if (!row) return false;
    const float px = xOfFrame(atFrame);
    if (px < lanesX || px > lanesX + lanesWidth) return false;
    x = px;
    if (row->collapsed) fraction = 0.5;
    y = fraction < 0 ? -1.0f
                     : float(row->y + kLaneInset + std::clamp(fraction, 0.0, 1.0) * (row->height - 2 * kLaneInset));
    return true;
}

float Timeline::laneLineY(const Sequence& sequence, const FxOwner& owner, const AnimChannel& channel,
                          double atFrame) const {
    const LaneRow* row = laneRowOf(owner, channel);
    if (!row || !ownerExists(sequence, owner)) return -1;
    if (row->collapsed) return row->y + row->height * 0.5f;
    return animValueY(row->y, row->height, valueSpecOf(sequence, owner, channel),
                      animValueAt(sequence, owner, channel, atFrame));
}

bool Timeline::handleAutomation(TimelineFrame& frame, const dravkit::ui::Ui::Interaction& pressed) {
    hoveredKey = KeyRef{};
    if (!frame.ui || !frame.ui->input || !frame.document) return false;
    dravkit::ui::Input& in = *frame.ui->input;
    Document& doc = *frame.document;
    const ds::Sequence& live = doc.live;
    const float px = in.pointerX, py = in.pointerY;
    const auto outcome = [&](const std::string& text) { setGestureOutcome(frame, kCursorArrow, text); };

    if (dragMode == kKeyDragMode) {
        const LaneRow* row = laneRowOf(keyDrag.owner, keyDrag.channel);
        const bool exists = ownerExists(live, keyDrag.owner);
        if (!in.leftDown || !row || !exists) {
            const KeyDrag done = keyDrag;
            keyDrag = KeyDrag{};
            dragMode = 0;
            if (!done.stepped || !exists) return true;
            const std::vector<ds::Keyframe> now = channelKeys(live, done.owner, done.channel);
            std::string moves;
            for (const std::int32_t i : {done.key, done.lineFirst, done.lineSecond}) {
                if (i < 0 || std::size_t(i) >= now.size() || std::size_t(i) >= done.keysAtPress.size()) continue;
                moves += dravkit::formatString(
                    "%skeyframe %d from %s to %s", moves.empty() ? "" : ", ", i + 1,
                    keyText(live, done.owner, done.channel, done.keysAtPress[std::size_t(i)]).c_str(),
                    keyText(live, done.owner, done.channel, now[std::size_t(i)]).c_str());
            }
            dravkit::logMessage("automation", "%s %s: %s (%s); %s", animTargetLabel(live, done.owner).c_str(),
                                animTargetName(live, done.owner, done.channel).c_str(), moves.c_str(),
                                done.key >= 0 ? "a keyframe dragged" : "the line dragged",
                                describeKeyframes(live, done.owner, done.channel).c_str());
            return true;
        }
        if (!keyDrag.moved) {
            if (std::hypot(double(px - keyDrag.pressX), double(py - keyDrag.pressY)) < kMoveThreshold) return true;
            keyDrag.moved = true;
        }
        const FxOwner owner = keyDrag.owner;
        const AnimChannel channel = keyDrag.channel;
        const std::string label = animTargetLabel(live, owner);
        const ValueSpec range = valueSpecOf(live, owner, channel);
        std::vector<ds::Keyframe> working = keyDrag.keysAtPress;
        const bool shift = in.modifiers & dravkit::ui::kModShift;
        std::string stepLabel = "Move Keyframe";
        if (keyDrag.key >= 0 && std::size_t(keyDrag.key) < working.size()) {
            const std::size_t k = std::size_t(keyDrag.key);
            std::int64_t lo = 0, hi = -1;
            keyFrameRange(live, owner, lo, hi);
            if (owner.kind == FxOwner::track) {
                // A track's keyframe stays over the item it was on.
                const double at = double(keyDrag.keysAtPress[k].frame);
                for (const OwnerSpan& span : ownerSpans(live, owner.kind, owner.id))
                    if (double(span.first) <= at && at < span.visibleEnd) {
                        lo = span.first;
                        hi = span.end - 1;
                        break;
                    }
            }
            if (k > 0) lo = std::max(lo, working[k - 1].frame + 1);
            if (k + 1 < working.size()) hi = std::min(hi, working[k + 1].frame - 1);
            if (!keyDrag.timeUnlocked && std::fabs(px - keyDrag.pressX) > kTimeUnlock && !shift)
                keyDrag.timeUnlocked = true;
            if (keyDrag.timeUnlocked && lo <= hi) {
                const float x = std::clamp(px, lanesX, lanesX + lanesWidth);
                const std::int64_t at = keyFrameOf(live, owner, ds::roundHalfAway(frameAtX(x)));
                working[k].frame = std::clamp(at, lo, hi);
            }
            if (!(keyDrag.timeUnlocked && shift))
                working[k].value = roundAnimValue(range, animValueAtY(row->y, row->height, range, py));
            outcome(dravkit::formatString("keyframe %d of %s, dragged", keyDrag.key + 1, label.c_str()));
            hint = dravkit::formatString(
                "Keyframe %zu: %s at %s", k + 1, animValueText(live, owner, channel, working[k].value).c_str(),
                keyTimecode(live, timelineFrameOfKey(live, owner, working[k].frame)).c_str());
        } else {
            const double delta =
                animValueAtY(row->y, row->height, range, py) - animValueAtY(row->y, row->height, range, keyDrag.pressY);
            for (const std::int32_t i : {keyDrag.lineFirst, keyDrag.lineSecond})
                if (i >= 0 && std::size_t(i) < working.size())
                    working[std::size_t(i)].value = roundAnimValue(range, keyDrag.keysAtPress[std::size_t(i)].value + delta);
            outcome("the line of " + label + ", dragged");
            hint = "The line: its keyframes' values " + animValueText(live, owner, channel, delta) + " (within the range)";
            if (keyDrag.lineFirst >= 0 && keyDrag.lineSecond >= 0) stepLabel = "Move Keyframes";
        }
        if (keysEqual(working, channelKeys(live, owner, channel))) return true;
        const auto edit = [owner, channel, working](ds::Sequence& s) { setKeys(s, owner, channel, working); };
        if (!keyDrag.stepped) {
            doc.commitStep(stepLabel, edit);
            keyDrag.stepped = true;
        } else {
            doc.noteChange(stepLabel, edit, "the drag's step");
        }
        return true;
    }

    if (dragMode != 0 || gesture) return false;
    if (px < lanesX || px > lanesX + lanesWidth) return false;
    const auto found = std::find_if(lanes.begin(), lanes.end(),
                                    [&](const LaneRow& r) { return r.y <= py && py < r.y + r.height; });
    if (found == lanes.end() || !ownerExists(live, found->owner)) return false;
    const LaneRow row = *found;
    const FxOwner& owner = row.owner;
    const AnimChannel& channel = row.channel;
    const std::string name = animTargetName(live, owner, channel);
    const std::string label = animTargetLabel(live, owner);
    const std::string title = animTargetTitle(live, owner);
    const auto consumeRightPress = [&] { in.rightPressed = false; };

    if (row.collapsed) {
        outcome("the " + name + " lane of " + label + ", collapsed");
        hint = title + kDot + name + " (collapsed): a double click or its header's disclosure shows its line";
        consumeRightPress();
        if (pressed.pressed && pressed.doubleClick)
            setLanesCollapsed(frame, {{owner, channel}}, false, "Automation Lane " + label + " " + name,
                              "a double click on it");
        return true;
    }
    if (const ds::Track* track = live.findTrack(row.key); track && track->locked) {
        hint = title + kDot + name + ": " + live.trackLabel(*track) + " is locked (unlock it to edit its keyframes here)";
        consumeRightPress();
        return true;
    }

    std::int32_t hit = -1;
    bool onLine = false;
    const double atFrame = frameAtX(px);
    if (hitLaneKey(live, row, px, py, hit)) {
        hoveredKey = {owner, channel, hit};
        outcome(dravkit::formatString("keyframe %d of %s", hit + 1, label.c_str()));
        hint = dravkit::formatString(
            "Keyframe %d of %s: drag it (time between its neighbours, value); click: select (Shift: more); Delete: "
            "remove the selected",
            hit + 1, name.c_str());
    } else {
        for (const OwnerSpan& span : ownerSpans(live, owner.kind, owner.id)) {
            if (!(double(span.first) <= atFrame && atFrame <= span.visibleEnd)) continue;
            const ValueSpec range = valueSpecOf(live, owner, channel);
            onLine = std::fabs(animValueY(row.y, row.height, range, animValueAt(live, owner, channel, atFrame)) - py) <=
                     kLineReach;
            break;
        }
        if (onLine) {
            outcome("the line of " + label);
            hint = "The " + name + " line: drag it (its two keyframes' values); double click: a keyframe here";
        } else {
            outcome("the " + name + " lane of " + label);
            hint = title + kDot + name +
                   ": its keyframes' line (the inspector's diamond: a keyframe at the playhead, or the one there "
                   "removed; Option-click turns it off)";
        }
    }

    if (in.rightPressed) {
        consumeRightPress();
        return true;
    }
    if (!pressed.pressed) return true;
    const bool more = in.modifiers & (dravkit::ui::kModShift | dravkit::ui::kModCmd);
    const bool option = in.modifiers & dravkit::ui::kModOption;
    if (owner.kind == FxOwner::clip) {
        if (!(selection.size() == 1 && selection.count(owner.id))) setSelection({owner.id}, owner.id);
    } else {
        if (!selection.empty()) clearSelection();
        if (owner.kind == FxOwner::track) currentTrack = owner.id;
    }
    if (keySelection.owner.kind != owner.kind || keySelection.owner.id != owner.id ||
        !sameChannel(keySelection.channel, channel))
        keySelection = {owner, channel, {}};

    if (hit >= 0) {
        if (more) {
            if (!keySelection.keys.erase(hit)) keySelection.keys.insert(hit);
        } else if (!keySelection.keys.count(hit)) {
            keySelection.keys = {hit};
        }
        keyDrag = KeyDrag{owner, channel, hit, -1, -1, channelKeys(live, owner, channel), px, py, false, false, false};
        dragMode = kKeyDragMode;
        dravkit::logMessage("automation", "%s %s: keyframe %d selected (%zu selected)", label.c_str(), name.c_str(),
                            hit + 1, keySelection.keys.size());
        return true;
    }
    if (!onLine) {
        if (!more) keySelection.keys.clear();
        return true;
    }
    std::int64_t at = keyFrameOf(live, owner, ds::roundHalfAway(atFrame));
    const std::vector<ds::Keyframe> keys = channelKeys(live, owner, channel);
    if (!pressed.doubleClick && !option) {
        std::int32_t first = -1, second = -1;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i].frame <= at) first = std::int32_t(i);
            if (keys[i].frame > at && second < 0) second = std::int32_t(i);
        }
        keyDrag = KeyDrag{owner, channel, -1, first, second, keys, px, py, false, false, false};
        dragMode = kKeyDragMode;
        keySelection.keys.clear();
        for (const std::int32_t i : {first, second})
            if (i >= 0) keySelection.keys.insert(i);
        return true;
    }

    // A keyframe added where the line is, so the line keeps its shape.
    std::int64_t lo = 0, hi = 0;
    if (keyFrameRange(live, owner, lo, hi)) at = std::clamp(at, lo, std::max(lo, hi));
    const double value = animValueAt(live, owner, channel, double(timelineFrameOfKey(live, owner, at)));
    bool changed = false;
    doc.commitStep(dravkit::formatString("Add %s Keyframe", name.c_str()),
                   [&](ds::Sequence& s) { changed = setKey(s, owner, channel, at, value); });
    if (!ownerExists(live, owner)) return true;
    const std::int32_t index = keyIndexAt(live, owner, channel, at);
    keySelection.keys = {index};
    const std::vector<ds::Keyframe> after = channelKeys(live, owner, channel);
    const double stored = index >= 0 ? after[std::size_t(index)].value : value;
    dravkit::logMessage("automation", "%s: a keyframe added at %s, %s (%s on the line)%s; %s", label.c_str(),
                        keyTimecode(live, timelineFrameOfKey(live, owner, at)).c_str(),
                        animValueText(live, owner, channel, stored).c_str(),
                        option && !pressed.doubleClick ? "an Option-click" : "a double click",
                        changed ? "" : " (one was there)", describeKeyframes(live, owner, channel).c_str());
    if (option && !pressed.doubleClick && index >= 0) {
        keyDrag = KeyDrag{owner, channel, index, -1, -1, after, px, py, false, false, changed};
        dragMode = kKeyDragMode;
    }
    return true;
}

std::string Timeline::deleteSelectedKeys(TimelineFrame& frame, const char* cause) {
    const char* const nothing = "no keyframe selected";
    if (keySelection.keys.empty() || !frame.document) return nothing;
    Document& doc = *frame.document;
    const ds::Sequence& live = doc.live;
    const FxOwner owner = keySelection.owner;
    const AnimChannel channel = keySelection.channel;
    const std::size_t count = ownerExists(live, owner) ? channelKeys(live, owner, channel).size() : 0;
    if (count == 0 || std::size_t(*keySelection.keys.rbegin()) >= count || *keySelection.keys.begin() < 0) {
        keySelection.clear();
        return nothing;
    }
    std::int64_t at = frame.playhead ? *frame.playhead : 0;
    if (const ds::Item* item = clipOwnerItem(live, owner)) {
        if (!frame.playhead) at = item->start;
        at = std::clamp(at, item->start, std::max(item->start, item->start + item->duration - 1));
    }
    const std::int64_t keyTime = keyFrameOf(live, owner, std::max<std::int64_t>(at, 0));
    const std::set<std::int32_t> chosen = keySelection.keys;
    const bool all = chosen.size() == count;
    doc.commitStep(chosen.size() == 1 ? "Delete Keyframe" : "Delete Keyframes", [&](ds::Sequence& s) {
        if (!ownerExists(s, owner)) return;
        if (all) {
            stopAnimating(s, owner, channel, keyTime);
            return;
        }
        std::vector<ds::Keyframe> kept;
        const std::vector<ds::Keyframe> keys = channelKeys(s, owner, channel);
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (!chosen.count(std::int32_t(i))) kept.push_back(keys[i]);
        setKeys(s, owner, channel, kept);
    });
    keySelection.clear();
    const bool exists = ownerExists(live, owner);
    const std::string name = animTargetName(live, owner, channel);
    std::string still;
    if (all && exists)
        still = dravkit::formatString(
            ": no keyframe left, %s static at %s", name.c_str(),
            animValueText(live, owner, channel,
                          animValueAt(live, owner, channel, double(timelineFrameOfKey(live, owner, keyTime))))
                .c_str());
    const std::string message = dravkit::formatString("%zu keyframe%s of %s's %s deleted (%s)%s", chosen.size(),
                                                      chosen.size() == 1 ? "" : "s",
                                                      animTargetLabel(live, owner).c_str(), name.c_str(), cause,
                                                      still.c_str());
    dravkit::logMessage("automation", "%s; %s", message.c_str(),
                        exists ? describeKeyframes(live, owner, channel).c_str() : "");
    return message;
}

}  // namespace quor
