// Add Compound Clip: the selected items go into a new timeline, and one clip
// that plays it takes their place.
#include <algorithm>
#include <limits>

#include "dravkit/log.h"
#include "quor/document/compound.h"
#include "quor/edit/common.h"
#include "quor/edit/primitives.h"
#include "quor/app/quor_app.h"
#include "quor/document/timecode.h"

namespace quor {

namespace ds = dravkit::sequence;
using ds::Item;
using ds::ItemKind;
using ds::Json;
using ds::Sequence;
using ds::Track;

namespace {

const char* kindWords(ItemKind kind) {
    switch (kind) {
    case ItemKind::cadrell: return "an Auto Cadrell";
    case ItemKind::subtitle: return "a subtitle";
    case ItemKind::fxregion: return "an FX clip";
    default: return "another kind of item";
    }
}

// Keys moved onto the nested frames; a key landing where the last one went replaces it.
ds::KeyChannel nestedKeys(const ds::KeyChannel& keys, const CompoundPlan& plan) {
    ds::KeyChannel out;
    for (const ds::Keyframe& k : keys) {
        const ds::Keyframe moved{plan.nestedFrame(k.frame, true), k.value};
        if (!out.empty() && out.back().frame == moved.frame) out.back() = moved;
        else out.push_back(moved);
    }
    return out;
}

void nestKeyMap(ds::KeyframeMap& map, const CompoundPlan& plan) {
    for (auto& [key, keys] : map) keys = nestedKeys(keys, plan);
}

std::string plural(std::size_t n) { return n == 1 ? "" : "s"; }

std::string joined(const std::vector<std::string>& list, const char* separator) {
    std::string out;
    for (const std::string& s : list) out += (out.empty() ? "" : separator) + s;
    return out;
}

}  // namespace

std::int64_t CompoundPlan::nestedFrame(std::int64_t frame, bool key) const {
    if (key)
        for (const auto& [a, b] : gaps)
            if (a <= frame && frame < b) frame = a;
    std::int64_t closed = 0;
    for (const auto& [a, b] : gaps)
        if (b <= frame) closed += b - a;
    return frame - first - closed;
}

CompoundPlan planCompoundClip(const Sequence& open, const std::set<std::string>& selection) {
    CompoundPlan plan;
    if (selection.empty()) {
        plan.refusal = "select the clips first";
        return plan;
    }
    plan.ids = selection;
    for (const std::string& id : selection) {
        const Item* item = open.findItem(id);
        if (!item || item->link.empty()) continue;
        for (const Track& track : open.tracks)
            for (const Item& other : track.items)
                if (other.link == item->link && plan.ids.insert(other.id).second) plan.takenAlong.push_back(other.id);
    }
    plan.first = std::numeric_limits<std::int64_t>::max();
    plan.last = std::numeric_limits<std::int64_t>::min();
    std::set<std::string> tracksInvolved;
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    for (const std::string& id : plan.ids) {
        const Item* item = open.findItem(id);
        const Track* track = open.trackOfItem(id);
        if (!item || !track) {
            plan.refusal = id + ": no such item here";
            return plan;
        }
        if (!canJoinGroup(*item)) {
            plan.refusal = id + " is " + kindWords(item->kind) +
                           ": only clips (pictures, sounds, timelines, texts, motion graphics, AI prompts) make a "
                           "compound clip";
            return plan;
        }
        if (track->locked) {
            plan.refusal = open.trackLabel(*track) + " is locked";
            return plan;
        }
        for (const Track& t : open.tracks)
            for (const Item& c : t.items)
                if (c.kind == ItemKind::cadrell && c.cadrell.audioRef == id) {
                    plan.refusal = id + " is the song of Auto Cadrell " + c.id +
                                   ": leave it out, or explode the Auto Cadrell first";
                    return plan;
                }
        plan.first = std::min(plan.first, item->start);
        plan.last = std::max(plan.last, item->start + item->duration);
        tracksInvolved.insert(track->id);
        spans.emplace_back(item->start, item->start + item->duration);
    }
    for (const Track& t : open.tracks)
        if (tracksInvolved.count(t.id)) plan.trackIds.push_back(t.id);
    std::sort(spans.begin(), spans.end());
    std::int64_t v = plan.first;
    for (const auto& [start, end] : spans) {
        if (v < start) plan.gaps.emplace_back(v, start);
        v = std::max(v, end);
    }
    plan.length = plan.last - plan.first;
    for (const auto& [a, b] : plan.gaps) plan.length -= b - a;

    const Track& top = *open.findTrack(plan.trackIds.front());
    for (const Item& other : top.items) {
        if (plan.ids.count(other.id)) continue;
        if (other.start < plan.first + plan.length && other.start + other.duration > plan.first) {
            plan.refusal = other.id + " on " + open.trackLabel(top) + " is where the compound clip goes (its gaps closed, " +
                           std::to_string(plan.length) + " frames from the first clip): select it too, or move it";
            return plan;
        }
    }
    return plan;
}

std::string compoundTimelineName(const Document& document) {
    const auto list = document.timelineList();
    for (long long n = 1;; ++n) {
        const std::string name = "Compound " + std::to_string(n);
        if (std::none_of(list.begin(), list.end(), [&](const Document::TimelineInfo& t) { return t.name == name; }))
            return name;
    }
}

bool isCompoundTimeline(const Sequence* timeline) {
    if (!timeline || timeline->extra.kind != Json::Object) return false;
    const Json* flag = timeline->extra.find("compoundClip");
    return flag && flag->kind == Json::Bool && flag->boolean;
}

std::string QuorApp::addCompoundClip(const char* source) {
    auto refuse = [&](const std::string& refusal) {
        dravkit::logMessage("edit", "Add Compound Clip (%s): none made: %s", source, refusal.c_str());
        showMessage("Add Compound Clip: " + refusal, 1);
        return refusal;
    };
    const Sequence& open = document.live;
    const CompoundPlan plan = planCompoundClip(open, timeline.selection);
    if (!plan.refusal.empty()) return refuse(plan.refusal);

    Sequence nested;
    nested.name = compoundTimelineName(document);
    const std::string nestedId = document.newTimelineId();
    nested.width = open.width;
    nested.height = open.height;
    nested.rate = open.rate;
    nested.startTimecode = open.startTimecode;
    nested.workingSpace = open.workingSpace;
    nested.outputSpace = open.outputSpace;
    nested.toneMap = open.toneMap;
    nested.extra = Json::makeObject();
    nested.extra.set("compoundClip", Json::makeBool(true));

    auto indexOf = [&](const std::string& trackId) {
        for (std::size_t i = 0; i < open.tracks.size(); ++i)
            if (open.tracks[i].id == trackId) return static_cast<std::int64_t>(i);
        return std::int64_t{-1};
    };
    const std::int64_t p0 = indexOf(plan.trackIds.front());
    const std::size_t n = plan.trackIds.size();
    std::vector<std::string> movedIds;
    for (std::size_t k = 0; k < n; ++k) {
        const Track& s = *open.findTrack(plan.trackIds[k]);
        Track t;
        t.id = "t" + std::to_string(n - k);
        t.name = s.name;
        if (k > 0) {
            // The top track's look stays on its source track, where it shows on the compound clip.
            t.enabled = s.enabled;
            t.solo = s.solo;
            t.mute = s.mute;
            t.volumeDb = s.volumeDb;
            t.pan = s.pan;
            t.opacity = s.opacity;
            t.blend = s.blend;
            t.transform = s.transform;
            t.grade = s.grade;
            t.effects = s.effects;
            t.audioEffects = s.audioEffects;
            t.nativeEffects = s.nativeEffects;
            t.fxOrder = s.fxOrder;
            t.keyframes = s.keyframes;
            nestKeyMap(t.keyframes, plan);
            for (auto& fx : t.nativeEffects) nestKeyMap(fx.keyframes, plan);
        }
        t.extra = Json::makeObject();
        t.extra.set("parentOffset", Json::makeInt(indexOf(s.id) - p0));
        for (const Item& item : s.items) {
            if (!plan.ids.count(item.id)) continue;
            Item copy = item;
            copy.start = plan.nestedFrame(item.start, false);
            t.items.push_back(std::move(copy));
            movedIds.push_back(item.id);
        }
        std::stable_sort(t.items.begin(), t.items.end(),
                         [](const Item& a, const Item& b) { return a.start < b.start; });
        nested.tracks.push_back(std::move(t));
    }
    const std::string nestedName = nested.name;

    Item clip;
    clip.kind = ItemKind::clip;
    clip.name = nestedName;
    clip.start = plan.first;
    clip.duration = plan.length;
    clip.clip.timeline = nestedId;
    clip.clip.in = 0;

    std::string newId, error;
    const std::string topTrack = plan.trackIds.front();
    document.addTimelineWithEdit("Add Compound Clip", nestedId, std::move(nested), [&](Sequence& s) {
        for (Track& t : s.tracks)
            std::erase_if(t.items.edit(), [&](const Item& item) { return plan.ids.count(item.id) > 0; });
        error = edit::placeItem(s, topTrack, Item(clip), &newId);
    });
    if (!error.empty() || newId.empty()) {
        takeBackFailedStep(*this, "an Add Compound Clip that could not be made");
        return refuse(error.empty() ? "not placed" : error);
    }

    timeline.selectCadrellClips({}, -1, {});
    timeline.setSelection({newId}, newId);

    const Sequence& after = document.live;
    const Track* top = after.findTrack(topTrack);
    std::string gapPart = "no gap to close";
    if (!plan.gaps.empty()) {
        std::vector<std::string> lengths;
        std::int64_t sum = 0;
        for (const auto& [a, b] : plan.gaps) {
            lengths.push_back(std::to_string(b - a));
            sum += b - a;
        }
        gapPart = dravkit::formatString("%zu gap%s closed (%s frames: %lld)", plan.gaps.size(),
                                        plural(plan.gaps.size()).c_str(), joined(lengths, " + ").c_str(),
                                        static_cast<long long>(sum));
    }
    const std::string takenPart =
        plan.takenAlong.empty() ? std::string()
                                : dravkit::formatString(" (%zu linked one(s) taken along)", plan.takenAlong.size());
    const std::string summary = dravkit::formatString(
        "%s %s on %s at %s, %lld frames (%s), its timeline %s: %zu clip%s (%s) from %zu track%s%s, %s",
        nestedName.c_str(), newId.c_str(), (top ? after.trackLabel(*top) : topTrack).c_str(),
        formatTimecode(after.startTimecode + plan.first, after.rate).c_str(), static_cast<long long>(plan.length),
        formatTimecode(plan.length, after.rate).c_str(), nestedId.c_str(), movedIds.size(),
        plural(movedIds.size()).c_str(), joined(movedIds, ", ").c_str(), n, plural(n).c_str(), takenPart.c_str(),
        gapPart.c_str());
    dravkit::logMessage("edit", "Add Compound Clip (%s): %s", source, summary.c_str());
    showMessage(nestedName + ": " + std::to_string(movedIds.size()) + " clips, " + std::to_string(plan.gaps.size()) +
                    " gaps closed",
                0);
    return summary;
}

bool QuorApp::canCompound(bool breakApart) {
    const Sequence& open = document.live;
    if (!breakApart) {
        if (timeline.selection.empty()) return false;
        return std::all_of(timeline.selection.begin(), timeline.selection.end(), [&](const std::string& id) {
            const Item* item = open.findItem(id);
            return item && canJoinGroup(*item);
        });
    }
    if (timeline.selection.size() != 1) return false;
    const Item* item = open.findItem(*timeline.selection.begin());
    return item && item->kind == ItemKind::clip && !item->clip.timeline.empty() &&
           isCompoundTimeline(document.sequenceById(item->clip.timeline));
}

}  // namespace quor
