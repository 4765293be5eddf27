// The automation lanes' model: the stored state in the owners' settings,
// which lanes exist, their heights and layout under the rows, the commands
// that change their state as undo steps, and their descriptions for logs.

#include "quor/timeline/automation_lanes.h"

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "dravkit/sequence/keyframes.h"
#include "dravkit/sequence/rounding.h"
#include "dravkit/ui/theme.h"
#include "dravkit/ui/ui.h"
#include "quor/anim/keys.h"
#include "quor/document/document.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"
#include "quor/timeline/track_scan.h"

namespace quor {

namespace {

using Json = ds::Json;

bool isTrue(const Json* value) { return value && value->kind == Json::Bool && value->boolean; }

// The object member with that key, made (or remade) an empty object when it is not one.
Json& objectMember(Json& parent, const std::string& key) {
    Json* member = parent.find(key);
    if (member && member->kind == Json::Object) return *member;
    return parent.set(key, Json::makeObject());
}

// Sets or, with no value, removes one member of a lane's entry.
void setEntryMember(Json& settings, const std::string& member, const AnimChannel& channel, const char* key,
                    const Json* value) {
    if (settings.kind != Json::Object) settings = Json::makeObject();
    Json& lanesObject = objectMember(settings, member);
    const std::string name = channelKey(channel);
    Json& entry = objectMember(lanesObject, name);
    if (value)
        entry.set(key, *value);
    else
        entry.erase(key);
    if (entry.members.empty()) lanesObject.erase(name);
    if (lanesObject.members.empty()) settings.erase(member);
}

const Json* lanesObjectOf(const Json& settings, const std::string& member) {
    const Json* object = settings.find(member);
    return object && object->kind == Json::Object ? object : nullptr;
}

}  // namespace

std::vector<OwnedLane> trackLanes(const ds::Track& track, bool clipLanes) {
    std::vector<OwnedLane> out;
    const FxOwner owner{FxOwner::track, track.id};
    for (AnimChannel& channel : ownerChannels(track.keyframes, track.nativeEffects))
        out.push_back({owner, std::move(channel), &track.extra, kLanesMember});
    if (!clipLanes) return out;
    for (const ds::Item& item : track.items) {
        if (item.kind != ds::ItemKind::clip) continue;
        for (AnimChannel& channel : animatedChannels(item.clip))
            out.push_back({{FxOwner::clip, item.id}, std::move(channel), &item.extra, kLanesMember});
    }
    return out;
}

bool clipAnimated(const ds::ClipPart& clip) {
    // A clip without keys, native effects or audio effects has no channel
    // to animate: the cheap test first, as most clips are such.
    const bool plain = ds::noAnimKeys(clip.keyframes) && clip.nativeEffects.empty() &&
                       (clip.audioEffects.kind != ds::Json::Array || clip.audioEffects.elements.empty());
    return !plain && !animatedChannels(clip).empty();
}


std::vector<OwnedLane> masterLanes(const ds::Sequence& sequence) {
    std::vector<OwnedLane> out;
    for (AnimChannel& channel : ownerChannels(sequence.master.keyframes, sequence.master.nativeEffects))
        out.push_back({{FxOwner::master, ""}, std::move(channel), &sequence.extra, kMasterLanesMember});
    return out;
}

namespace {

// One look-up for both: reading through a const sequence marks no track changed.
template <class Seq>
auto laneStateIn(Seq& sequence, const FxOwner& owner, std::string& member) -> decltype(&sequence.extra) {
    member = kLanesMember;
    switch (owner.kind) {
    case FxOwner::clip:
        if (auto* item = sequence.findItem(owner.id)) return &item->extra;
        return nullptr;
    case FxOwner::track:
        if (auto* track = sequence.findTrack(owner.id)) return &track->extra;
        return nullptr;
    case FxOwner::master: member = kMasterLanesMember; return &sequence.extra;
    default: return nullptr;
    }
}

}  // namespace

ds::Json* laneStateOf(ds::Sequence& sequence, const FxOwner& owner, std::string& member) {
    return laneStateIn(sequence, owner, member);
}

const ds::Json* laneStateOf(const ds::Sequence& sequence, const FxOwner& owner, std::string& member) {
    return laneStateIn(sequence, owner, member);
}

const ds::Json* laneEntry(const ds::Json& settings, const std::string& member, const AnimChannel& channel) {
    const Json* lanesObject = lanesObjectOf(settings, member);
    const Json* entry = lanesObject ? lanesObject->find(channelKey(channel)) : nullptr;
    return entry && entry->kind == Json::Object ? entry : nullptr;
}

std::int32_t laneHeightSetting(const ds::Json& settings, const std::string& member, const AnimChannel& channel) {
    const Json* entry = laneEntry(settings, member, channel);
    const Json* height = entry ? entry->find("height") : nullptr;
    const std::int64_t stored = height && height->kind == Json::Number ? height->integer(0) : 0;
    if (stored <= 0) return 0;
    return std::int32_t(std::clamp<std::int64_t>(stored, kLaneMinHeight, kLaneMaxHeight));
}

bool laneCollapsedSetting(const ds::Json& settings, const std::string& member, const AnimChannel& channel) {
    const Json* entry = laneEntry(settings, member, channel);
    return entry && isTrue(entry->find("collapsed"));
}

void setLaneHeightEntry(ds::Json& settings, const std::string& member, const AnimChannel& channel,
                        std::int32_t height) {
    const Json value = Json::makeInt(height);
    setEntryMember(settings, member, channel, "height", height > 0 ? &value : nullptr);
}

void setLaneCollapsedEntry(ds::Json& settings, const std::string& member, const AnimChannel& channel,
                           bool collapsed) {
    const Json value = Json::makeBool(true);
    setEntryMember(settings, member, channel, "collapsed", collapsed ? &value : nullptr);
}

void setLanesHidden(ds::Track& track, bool hidden) {
    if (hidden) {
        if (track.extra.kind != Json::Object) track.extra = Json::makeObject();
        objectMember(track.extra, kLanesMember).set("hidden", Json::makeBool(true));
        return;
    }
    Json* lanesObject = track.extra.find(kLanesMember);
    if (!lanesObject || lanesObject->kind != Json::Object) return;
    lanesObject->erase("hidden");
    if (lanesObject->members.empty()) track.extra.erase(kLanesMember);
}

bool laneHidden(const ds::Track& track) {
    const Json* lanesObject = lanesObjectOf(track.extra, kLanesMember);
    return lanesObject && isTrue(lanesObject->find("hidden"));
}

int trackLaneCount(const ds::Track& track, int* expanded) {
    const std::vector<OwnedLane> all = trackLanes(track);
    if (expanded) {
        *expanded = 0;
        for (const OwnedLane& lane : all)
            if (!laneCollapsedSetting(*lane.settings, lane.member, lane.channel)) ++*expanded;
    }
    return int(all.size());
}

std::string trackLaneKeys(const ds::Sequence& sequence, const ds::Track& track) {
    std::string text;
    for (const OwnedLane& lane : trackLanes(track))
        text += (text.empty() ? "" : ", ") + animTargetLabel(sequence, lane.owner) + ":" + channelKey(lane.channel);
    return text;
}

std::uint32_t laneWidgetId(const FxOwner& owner, const AnimChannel& channel, const char* control) {
    return dravkit::ui::widgetId(
        dravkit::formatString("%d:%s:%s:%s", owner.kind, owner.id.c_str(), channelKey(channel).c_str(), control));
}

NVGcolor laneColour(const ds::Sequence& sequence, const FxOwner& owner, const AnimChannel& channel) {
    const auto& t = dravkit::ui::theme();
    constexpr int kPicture = 25, kSound = 26, kEffect = 33;
    if (channel.fx == "out") return t[channel.key == "opacity" ? kPicture : kSound];
    const ds::Item* item = clipOwnerItem(sequence, owner);
    if (!item) return t[kEffect];
    if (channel.fx.empty()) return t[channel.param == ds::AnimParam::gainDb ? kSound : kPicture];
    return t[findNativeEffect(item->clip, channel.fx) ? kEffect : kSound];
}

std::string laneRowText(const ds::Sequence& sequence, const FxOwner& owner, const AnimChannel& channel, float y,
                        float height, bool collapsed) {
    return dravkit::formatString("%s:%s y %.0f-%.0f%s", animTargetLabel(sequence, owner).c_str(),
                                 channelKey(channel).c_str(), double(y), double(y + height),
                                 collapsed ? " (collapsed)" : "");
}

double roundAnimValue(const ValueSpec& range, double v) {
    v = std::clamp(v, std::min(range.min, range.max), std::max(range.min, range.max));
    const double k = std::pow(10.0, range.decimals) * range.scale;
    if (!(k > 0) || !std::isfinite(k)) return v;
    return double(ds::roundHalfAway(v * k)) / k;
}

double animValueAtY(float rowY, float rowHeight, const ValueSpec& range, float y) {
    const double f = std::clamp(1.0 - double(y - rowY - kLaneInset) / std::max(double(rowHeight) - 2 * kLaneInset, 1.0),
                                0.0, 1.0);
    return range.min + (range.max - range.min) * f;
}

double animValueDepth(const ValueSpec& range, double v) {
    const double span = range.max - range.min;
    return 1 - (span != 0 ? std::clamp((v - range.min) / span, 0.0, 1.0) : 0.0);
}

float animValueY(float rowY, float rowHeight, const ValueSpec& range, double v) {
    return float(rowY + kLaneInset + animValueDepth(range, v) * (rowHeight - 2 * kLaneInset));
}

bool sameLane(const FxOwner& a, const AnimChannel& channelA, const FxOwner& b, const AnimChannel& channelB) {
    return a.kind == b.kind && a.id == b.id && sameChannel(channelA, channelB);
}

// --- heights and layout -------------------------------------------------------------

float Timeline::laneHeight(const ds::Json& settings, const std::string& member, const FxOwner& owner,
                           const AnimChannel& channel) const {
    if (laneHeightDrag && sameLane(laneHeightDrag->owner, laneHeightDrag->channel, owner, channel))
        return float(laneHeightDrag->height);
    if (laneCollapsedSetting(settings, member, channel)) return kLaneCollapsedHeight;
    const std::int32_t stored = laneHeightSetting(settings, member, channel);
    return stored > 0 ? float(stored) : kLaneDefaultHeight;
}

std::vector<Timeline::LaneRow> Timeline::layoutLanes(const Sequence& sequence, const std::vector<Row>& laidRows) const {
    std::vector<LaneRow> out;
    float y = rowsTop - scrollY;
    auto add = [&](const std::string& key, const OwnedLane& lane) {
        const float h = laneHeight(*lane.settings, lane.member, lane.owner, lane.channel);
        out.push_back({key, lane.owner, lane.channel, y, h, laneCollapsedSetting(*lane.settings, lane.member, lane.channel)});
        y += h + kLaneGap;
    };
    for (const Row& row : laidRows) {
        y = row.y + row.height + kLaneGap;
        if (!row.track || laneHidden(*row.track)) continue;
        for (const OwnedLane& lane : lanesOfShownTrack(*this, *row.track)) add(row.track->id, lane);
    }
    for (const OwnedLane& lane : masterLanes(sequence)) add("", lane);
    return out;
}

float Timeline::trackLanesHeight(const Track& track) const {
    if (laneHidden(track)) return 0;
    float total = 0;
    for (const OwnedLane& lane : lanesOfShownTrack(*this, track))
        total += laneHeight(*lane.settings, lane.member, lane.owner, lane.channel) + kLaneGap;
    return total;
}

float Timeline::masterLanesHeight(const Sequence& sequence) const {
    float total = 0;
    for (const OwnedLane& lane : masterLanes(sequence))
        total += laneHeight(*lane.settings, lane.member, lane.owner, lane.channel) + kLaneGap;
    return total;
}

Timeline::Rect Timeline::laneDisclosureRect(const LaneRow& row) const {
    const float x = lanesX - kHeaderWidth + 7 + (row.key.empty() ? 0 : kLaneIndent);
    const float cy = row.collapsed || row.height < 36 ? row.y + row.height * 0.5f : row.y + 13;
    return {x, cy - 7, 14, 14};
}

const Timeline::LaneRow* Timeline::laneRowOf(const FxOwner& owner, const AnimChannel& channel) const {
    for (const LaneRow& row : lanes)
        if (sameLane(row.owner, row.channel, owner, channel)) return &row;
    return nullptr;
}

// --- commands ------------------------------------------------------------------------

namespace {

// The track a lane's owner belongs to: a clip's track, a track itself; empty for the master.
std::string trackIdOf(const ds::Sequence& sequence, const FxOwner& owner) {
    if (owner.kind == FxOwner::clip) {
        const ds::Track* track = sequence.trackOfItem(owner.id);
        return track ? track->id : "";
    }
    return owner.kind == FxOwner::track ? owner.id : "";
}

}  // namespace

std::string Timeline::toggleTrackAutomationShown(TimelineFrame& frame, const std::string& trackId, const char* why) {
    if (!frame.document) return {};
    Document& doc = *frame.document;
    const ds::Track* track = doc.live.findTrack(trackId);
    if (!track) return {};
    const std::string label = doc.live.trackLabel(*track);
    if (trackLaneCount(*track) == 0) {
        dravkit::logMessage("automation", "%s has no Automation lane (%s)", label.c_str(), why);
        return label + " has no Automation lane";
    }
    const bool hide = !laneHidden(*track);
    doc.commitStep(std::string(hide ? "Hide" : "Show") + " Automation Lanes " + label, [trackId, hide](ds::Sequence& s) {
        if (ds::Track* t = s.findTrack(trackId)) setLanesHidden(*t, hide);
    });
    if (hide && !keySelection.empty() && trackIdOf(doc.live, keySelection.owner) == trackId)
        keySelection.clear();
    track = doc.live.findTrack(trackId);
    const std::string message =
        dravkit::formatString("Automation Lanes of %s %s: %s (%s)", label.c_str(), hide ? "hidden" : "shown",
                              track ? trackLaneKeys(doc.live, *track).c_str() : "", why);
    dravkit::logMessage("automation", "%s; %s", message.c_str(), describeTrackLanes(doc.live, trackId).c_str());
    return message;
}

std::string Timeline::toggleTrackLanesCollapsed(TimelineFrame& frame, const std::string& trackId, const char* why) {
    if (!frame.document) return {};
    const ds::Sequence& live = frame.document->live;
    const ds::Track* track = live.findTrack(trackId);
    if (!track) return {};
    const std::string label = live.trackLabel(*track);
    int expanded = 0;
    if (trackLaneCount(*track, &expanded) == 0) {
        dravkit::logMessage("automation", "%s has no Automation lane (%s)", label.c_str(), why);
        return label + " has no Automation lane";
    }
    OwnerLanes list;
    for (const OwnedLane& lane : trackLanes(*track)) list.emplace_back(lane.owner, lane.channel);
    return setLanesCollapsed(frame, list, expanded > 0, "Automation Lanes of " + label, why);
}

std::string Timeline::setLanesCollapsed(TimelineFrame& frame, const OwnerLanes& list, bool collapse,
                                        const std::string& what, const char* why) {
    if (!frame.document) return {};
    Document& doc = *frame.document;
    std::string describedTrack, names;
    bool found = false;
    OwnerLanes changes;
    for (const auto& [owner, channel] : list) {
        std::string member;
        const ds::Json* settings = laneStateOf(doc.live, owner, member);
        if (!settings) continue;
        if (!found && owner.kind != FxOwner::master) {
            found = true;
            describedTrack = trackIdOf(doc.live, owner);
        }
        if (laneCollapsedSetting(*settings, member, channel) == collapse) continue;
        changes.emplace_back(owner, channel);
        names += (names.empty() ? "" : ", ") + animTargetLabel(doc.live, owner) + ":" + channelKey(channel);
    }
    const char* state = collapse ? "collapsed" : "expanded";
    std::string message;
    if (changes.empty()) {
        message = dravkit::formatString("%s: %s already (%s)", what.c_str(), state, why);
    } else {
        doc.commitStep(std::string(collapse ? "Collapse " : "Expand ") + what, [changes, collapse](ds::Sequence& s) {
            for (const auto& [owner, channel] : changes) {
                std::string member;
                if (ds::Json* settings = laneStateOf(s, owner, member))
                    setLaneCollapsedEntry(*settings, member, channel, collapse);
            }
        });
        message = dravkit::formatString("%s %s: %s (%s)", what.c_str(), state, names.c_str(), why);
    }
    dravkit::logMessage("automation", "%s; %s", message.c_str(), describeTrackLanes(doc.live, describedTrack).c_str());
    return message;
}

std::string Timeline::setLaneHeight(TimelineFrame& frame, const FxOwner& owner, const AnimChannel& channel,
                                    std::int32_t height, const std::string& what, const char* why) {
    if (!frame.document) return "no such lane";
    Document& doc = *frame.document;
    std::string member;
    const ds::Json* settings = laneStateOf(doc.live, owner, member);
    if (!settings) return "no such lane";
    const std::int32_t wanted = height == std::int32_t(kLaneDefaultHeight) || height < 0 ? 0 : std::min(height, kLaneMaxHeight);
    const std::int32_t stored = laneHeightSetting(*settings, member, channel);
    auto shown = [](std::int32_t h) { return h > 0 ? h : std::int32_t(kLaneDefaultHeight); };
    std::string message;
    if (stored == wanted) {
        message = dravkit::formatString("%s: %d points already (%s)", what.c_str(), shown(stored), why);
    } else {
        doc.commitStep("Lane Height " + animTargetLabel(doc.live, owner) + " " + animTargetName(doc.live, owner, channel),
                       [owner, channel, wanted](ds::Sequence& s) {
                           std::string m;
                           if (ds::Json* state = laneStateOf(s, owner, m)) setLaneHeightEntry(*state, m, channel, wanted);
                       });
        message = dravkit::formatString("%s: %d -> %d points%s (%s)", what.c_str(), shown(stored), shown(wanted),
                                        wanted == 0 ? ", its default" : "", why);
    }
    dravkit::logMessage("automation", "%s; %s", message.c_str(),
                        describeTrackLanes(doc.live, trackIdOf(doc.live, owner)).c_str());
    return message;
}

// --- descriptions ----------------------------------------------------------------------

std::string Timeline::describeLaneRows(const Sequence& sequence, const std::vector<LaneRow>& laid,
                                       const std::string& key) const {
    std::string text;
    for (const LaneRow& row : laid)
        if (row.key == key)
            text += (text.empty() ? "" : ", ") + laneRowText(sequence, row.owner, row.channel, row.y, row.height, row.collapsed);
    return text.empty() ? "none" : text;
}

std::string Timeline::describeTrackLanes(const Sequence& sequence, const std::string& trackId) const {
    const std::vector<Row> laidRows = layoutRows(sequence, rowsTop);
    const std::vector<LaneRow> laid = layoutLanes(sequence, laidRows);
    if (trackId.empty()) return "the master's lanes " + describeLaneRows(sequence, laid, "");
    for (std::size_t i = 0; i < laidRows.size(); ++i) {
        const Row& row = laidRows[i];
        if (row.track->id != trackId) continue;
        const std::string lanesText = laneHidden(*row.track)
                                          ? "hidden (" + trackLaneKeys(sequence, *row.track) + ": no row)"
                                          : describeLaneRows(sequence, laid, trackId);
        std::string text = dravkit::formatString("%s y %.0f-%.0f, its lanes %s", sequence.trackLabel(*row.track).c_str(),
                                                 double(row.y), double(row.y + row.height), lanesText.c_str());
        if (i + 1 < laidRows.size()) {
            const Row& next = laidRows[i + 1];
            text += dravkit::formatString(", then %s y %.0f-%.0f", sequence.trackLabel(*next.track).c_str(),
                                          double(next.y), double(next.y + next.height));
        }
        return text;
    }
    return "its track not shown";
}

void Timeline::logTrackLanes(const Sequence& sequence) {
    std::string signature;
    for (const ds::Track& track : sequence.tracks)
        if (const int count = trackLaneCount(track); count > 0)
            signature += dravkit::formatString("%s:%d:%d,", track.id.c_str(), count, laneHidden(track) ? 1 : 0);
    if (signature == trackLanesSignature) return;
    trackLanesSignature = signature;
    std::string text;
    for (const ds::Track& track : sequence.tracks) {
        const int count = trackLaneCount(track);
        if (count == 0) continue;
        text += dravkit::formatString("%s%s's %d %s (%s)", text.empty() ? "" : "; ", sequence.trackLabel(track).c_str(),
                                      count, laneHidden(track) ? "hidden" : "shown",
                                      describeTrackLanes(sequence, track.id).c_str());
    }
    if (!text.empty()) dravkit::logMessage("automation", "the tracks' Automation lanes: %s", text.c_str());
}

void Timeline::logLaneSpans(const Sequence& sequence) {
    std::string text;
    for (const LaneRow& row : lanes) {
        if (row.owner.kind == FxOwner::clip || !ownerExists(sequence, row.owner)) continue;
        const std::vector<ds::Keyframe> keys = channelKeys(sequence, row.owner, row.channel);
        std::string spansText;
        for (const OwnerSpan& span : ownerSpans(sequence, row.owner.kind, row.owner.id)) {
            std::string keysText;
            for (const ds::Keyframe& k : keys)
                if (k.frame >= span.first && double(k.frame) < span.visibleEnd)
                    keysText += (keysText.empty() ? "keyframes " : " ") + std::to_string(k.frame);
            spansText += dravkit::formatString("%s%s x %.0f-%.0f (%s)", spansText.empty() ? "" : ", ",
                                               span.itemId.empty() ? "the whole timeline" : span.itemId.c_str(),
                                               double(xOfFrame(double(span.first))), double(xOfFrame(span.visibleEnd)),
                                               keysText.empty() ? "no keyframe" : keysText.c_str());
        }
        text += dravkit::formatString("%s%s:%s %s", text.empty() ? "" : "; ", animTargetLabel(sequence, row.owner).c_str(),
                                      channelKey(row.channel).c_str(),
                                      spansText.empty() ? "no clip under it: empty" : ("over " + spansText).c_str());
    }
    if (text == laneSpansText) return;
    laneSpansText = text;
    if (!text.empty())
        dravkit::logMessage("automation", "the lanes' spans (a track's under its clips): %s", text.c_str());
}

void Timeline::logLanes(TimelineFrame&, bool atRest) {
    if (!shownSequence) return;
    logTrackLanes(*shownSequence);
    if (atRest) logLaneSpans(*shownSequence);
}

}  // namespace quor
