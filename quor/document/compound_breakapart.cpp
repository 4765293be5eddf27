// Break Apart Compound Clip: what a compound clip shows of its timeline comes
// back as ordinary items on the tracks they came from, as far as those are free.
#include <algorithm>
#include <cmath>
#include <map>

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

struct Destination {
    std::int64_t index = 0;
    std::string aboveTrack;
    std::vector<Item> items;
};

bool overlaps(const Item& a, const Item& b) { return a.start < b.start + b.duration && b.start < a.start + a.duration; }

bool plainLook(const ds::ClipPart& c) {
    return ds::isIdentity(c.transform) && c.opacity == 1 && c.blend == "normal" && c.color.kind == Json::Null &&
           c.effects.kind == Json::Null && c.nativeEffects.empty() && c.gainDb == 0;
}

std::int64_t trackOffset(const Track& track, std::int64_t k) {
    if (track.extra.kind != Json::Object) return k;
    const Json* offset = track.extra.find("parentOffset");
    if (!offset || offset->kind != Json::Number || !std::isfinite(offset->number)) return k;
    const double t = std::trunc(offset->number);
    return static_cast<std::int32_t>(std::clamp(t, -2147483648.0, 2147483647.0));
}

// The number after "link-" of a link id, as the next free one gives it.
std::int64_t linkNumber(const std::string& link) {
    std::int64_t n = 0;
    for (std::size_t i = 5; i < link.size() && link[i] >= '0' && link[i] <= '9' && n < 100000000000000000LL; ++i)
        n = n * 10 + (link[i] - '0');
    return n;
}

}  // namespace

std::string QuorApp::breakApartCompoundClip(const char* source) {
    auto refuse = [&](const std::string& refusal) {
        dravkit::logMessage("edit", "Break Apart Compound Clip (%s): nothing done: %s", source, refusal.c_str());
        showMessage("Break Apart Compound Clip: " + refusal, 1);
        return refusal;
    };
    if (timeline.selection.size() != 1) return refuse("select one compound clip");
    const std::string xId = *timeline.selection.begin();
    const Sequence& open = document.live;
    const Item* found = open.findItem(xId);
    const Track* t = open.trackOfItem(xId);
    const Sequence* nested = found && found->kind == ItemKind::clip && !found->clip.timeline.empty()
                                 ? document.sequenceById(found->clip.timeline)
                                 : nullptr;
    if (!found || !t || !nested || !isCompoundTimeline(nested)) return refuse(xId + " is not a compound clip");
    if (t->locked) return refuse(open.trackLabel(*t) + " is locked");
    if (found->clip.speed != 1 || found->clip.reverse)
        return refuse(xId + " is retimed: its clips cannot go back at its speed (Clip > Retime > Normal first)");

    const Item x = *found;
    const std::string tId = t->id;
    const std::string nId = x.clip.timeline;
    const std::int64_t in = x.clip.in;
    const std::int64_t shift = x.start - in;
    std::int64_t f = 0;
    while (&open.tracks[static_cast<std::size_t>(f)] != t) ++f;
    const double fps = edit::fpsOf(open);

    std::vector<Destination> entries;
    for (std::size_t k = 0; k < nested->tracks.size(); ++k) {
        const Track& track = nested->tracks[k];
        Destination d;
        d.index = f + trackOffset(track, static_cast<std::int64_t>(k));
        for (const Item& item : track.items) {
            const std::int64_t a = std::max(item.start, in);
            const std::int64_t b = std::min(item.start + item.duration, in + x.duration);
            if (a >= b) continue;
            Item copy = item;
            if (item.start < a) edit::trimItemHead(copy, a - item.start, fps);
            edit::noteItemTrim(copy, a - item.start, item.start + item.duration - b);
            copy.start = a + shift;
            copy.duration = b - a;
            d.items.push_back(std::move(copy));
        }
        entries.push_back(std::move(d));
    }

    std::vector<std::string> reasons;
    const std::int64_t trackCount = static_cast<std::int64_t>(open.tracks.size());
    for (Destination& d : entries) {
        if (d.items.empty() || d.index < 0 || d.index >= trackCount) continue;
        const Track& dest = open.tracks[static_cast<std::size_t>(d.index)];
        std::string reason;
        if (dest.locked) {
            reason = open.trackLabel(dest) + " locked";
        } else {
            for (const Item& coming : d.items) {
                for (const Item& there : dest.items)
                    if (there.id != xId && overlaps(coming, there)) {
                        reason = there.id + " on " + open.trackLabel(dest);
                        break;
                    }
                if (!reason.empty()) break;
            }
        }
        if (reason.empty()) continue;
        d.aboveTrack = dest.id;
        reasons.push_back(std::move(reason));
    }
    const bool plain = plainLook(x.clip);
    const bool whole = in <= 0 && x.duration >= nested->endFrame();

    std::vector<std::string> newIds;
    std::string error;
    const bool takenOut = document.editDroppingTimeline("Break Apart Compound Clip", [&](Sequence& s) {
        if (Track* own = s.findTrack(tId))
            std::erase_if(own->items.edit(), [&](const Item& item) { return item.id == xId; });
        std::int64_t counter = linkNumber(edit::nextLinkId(s));
        std::map<std::string, std::string> links;
        std::vector<std::string> destinations(entries.size());
        for (std::size_t e = 0; e < entries.size(); ++e) {
            const Destination& d = entries[e];
            if (!d.items.empty() && d.aboveTrack.empty() && d.index >= 0 &&
                d.index < static_cast<std::int64_t>(s.tracks.size()))
                destinations[e] = s.tracks[static_cast<std::size_t>(d.index)].id;
        }
        for (std::size_t e = 0; e < entries.size() && error.empty(); ++e) {
            Destination& d = entries[e];
            if (d.items.empty()) continue;
            std::string& dest = destinations[e];
            if (!d.aboveTrack.empty() || d.index < 0) {
                // Above the track in the way; items that would land above the
                // top track get a new top track.
                Track fresh;
                fresh.id = s.newTrackId();
                dest = fresh.id;
                auto at = d.index < 0 ? s.tracks.begin()
                                      : std::find_if(s.tracks.begin(), s.tracks.end(),
                                                     [&](const Track& tr) { return tr.id == d.aboveTrack; });
                s.tracks.insert(at, std::move(fresh));
            } else if (dest.empty()) {
                while (static_cast<std::int64_t>(s.tracks.size()) <= d.index) {
                    Track fresh;
                    fresh.id = s.newTrackId();
                    s.tracks.push_back(std::move(fresh));
                }
                dest = s.tracks[static_cast<std::size_t>(d.index)].id;
            }
            for (Item& item : d.items) {
                if (!item.link.empty()) {
                    auto [it, isNew] = links.emplace(item.link, std::string());
                    if (isNew) it->second = "link-" + std::to_string(counter++);
                    item.link = it->second;
                }
                item.id.clear();
                std::string id;
                error = edit::placeItem(s, dest, std::move(item), &id);
                if (!error.empty()) break;
                newIds.push_back(id);
            }
        }
    }, nId);
    if (!error.empty()) {
        takeBackFailedStep(*this, "a Break Apart that could not be made");
        return refuse(error);
    }

    timeline.selectCadrellClips({}, -1, {});
    timeline.setSelection(std::set<std::string>(newIds.begin(), newIds.end()), newIds.empty() ? std::string() : newIds[0]);

    std::string idList, reasonList;
    for (const std::string& id : newIds) idList += (idList.empty() ? "" : ", ") + id;
    for (const std::string& r : reasons) reasonList += (reasonList.empty() ? "" : ", ") + r;
    const Sequence& after = document.live;
    const std::string summary = dravkit::formatString(
        "%s %s (%s) at %s: %zu clip%s back (%s)%s%s; its timeline %s %s%s", x.id.c_str(), x.name.c_str(), nId.c_str(),
        formatTimecode(after.startTimecode + x.start, after.rate).c_str(), newIds.size(),
        newIds.size() == 1 ? "" : "s", idList.c_str(), whole ? "" : " (what it showed of them)",
        reasons.empty() ? "" : ("; on a new track above where " + reasonList + " was in the way").c_str(), nId.c_str(),
        takenOut ? "taken out of the project (nothing plays it any more)" : "kept (something else plays it)",
        plain ? "" : "; its own look (transform, opacity, grade, effects, gain) not carried to them");
    dravkit::logMessage("edit", "Break Apart Compound Clip (%s): %s", source, summary.c_str());
    showMessage(x.name + ": " + std::to_string(newIds.size()) + " clips back", 0);
    return summary;
}

}  // namespace quor
