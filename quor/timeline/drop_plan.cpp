// Drop plans: where dragged media would land on the timeline (which track, or
// a new one above or below all tracks, from which frame, for how long, insert
// or overwrite), or why it cannot; and where a folder dropped over a song
// would become an Auto Cadrell item. The planners change nothing.

#include "quor/timeline/drop_plan.h"

#include <algorithm>
#include <cmath>

#include "dravkit/ui/key_event.h"
#include "dravkit/ui/theme.h"
#include "quor/app/drags.h"
#include "quor/document/document.h"
#include "quor/edit/common.h"
#include "quor/timeline/timeline.h"
#include "quor/timeline/timeline_frame.h"

namespace quor {

namespace ds = dravkit::sequence;
using dravkit::ui::theme;

namespace {

enum MediaKind : int { kMovie = 1, kStill = 2, kSound = 3 };

// The live track of the last laid-out row that holds y; the rows match the
// tracks by place, so rows of another sequence hit nothing.
const ds::Track* trackUnder(const std::vector<Timeline::Row>& rows, const ds::Sequence& live, float y) {
    if (rows.size() != live.tracks.size()) return nullptr;
    for (std::size_t i = rows.size(); i-- > 0;)
        if (y >= rows[i].y && y < rows[i].y + rows[i].height) return &live.tracks[i];
    return nullptr;
}

std::string folderName(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Pulls [start, start + length) so that whichever end is nearest a target
// lands on it; the start never goes before frame 0.
void snapDrop(Timeline& timeline, TimelineFrame& frame, DropPlan& plan, bool withEnd, bool dropMode) {
    std::vector<std::int64_t> ends{plan.start};
    if (withEnd) ends.push_back(plan.start + plan.length);
    std::int64_t delta = 0;
    if (!timeline.snapFrames(frame, ends, {}, true, delta, plan.start, dropMode, 0) || !timeline.snapMark) return;
    const Timeline::SnapMark& m = *timeline.snapMark;
    plan.snapped = true;
    plan.snapTarget = {m.frame, Snapper::TargetKind(m.kind), m.name, m.beatTime, m.number, m.label};
    plan.start = std::max<std::int64_t>(plan.start + delta, 0);
}

}  // namespace

DropPlan Timeline::planDrop(TimelineFrame& frame, const MediaDrag& media, float x, float y, std::uint32_t modifiers) {
    using namespace dravkit::ui;
    DropPlan plan;
    plan.name = media.name;
    if (!frame.document) return plan;
    const ds::Sequence& live = frame.document->live;
    const bool shift = modifiers & kModShift, option = modifiers & kModOption, cmd = modifiers & kModCmd;
    plan.insert = cmd && shift;
    const bool soundAlone = shift && !cmd;
    const bool picture = (media.kind == kMovie || media.kind == kStill) && !soundAlone;
    const bool sound = (media.kind == kSound || (media.kind == kMovie && media.hasSound)) && !option;
    const auto& t = theme();
    plan.colour = !media.timelineId.empty() ? t[34] : media.kind == kStill ? t[28] : picture ? t[25] : t[26];
    if (!picture && !sound) {
        plan.reason = (soundAlone && !option ? "no sound in " : "no picture in ") + media.name;
        return plan;
    }
    plan.length = dragFrames(media, edit::fpsOf(live));

    const ds::Track* track = trackUnder(rows, live, y);
    plan.trackId = track ? track->id : isAboveRows(y) ? "+above" : "+below";
    plan.start = std::max<std::int64_t>(std::int64_t(std::nearbyint(frameAtX(x))), 0);
    snapDrop(*this, frame, plan, true, false);
    if (track && track->locked) {
        plan.reason = live.trackLabel(*track) + " is locked";
        return plan;
    }
    plan.ok = true;
    return plan;
}

DropPlan Timeline::dropFolderOverSong(TimelineFrame& frame, const std::string& folder, float x, float y,
                                      std::string& songId) {
    DropPlan plan;
    plan.name = "Auto Cadrell · " + folderName(folder);
    songId.clear();
    if (!frame.document) return plan;
    const ds::Sequence& live = frame.document->live;
    const ds::Track* track = trackUnder(rows, live, y);
    if (!track) {
        plan.reason = "drop a folder onto a track, over a song";
        return plan;
    }
    if (track->locked) {
        plan.reason = live.trackLabel(*track) + " is locked";
        return plan;
    }
    plan.trackId = track->id;
    plan.start = std::max<std::int64_t>(std::int64_t(std::nearbyint(frameAtX(x))), 0);
    snapDrop(*this, frame, plan, false, true);

    // The sound clip that runs longest after the drop frame; the first wins a tie.
    std::int64_t longest = 0;
    for (const ds::Track& other : live.tracks)
        for (const ds::Item& item : other.items) {
            const std::int64_t end = item.start + item.duration;
            if (item.kind != ds::ItemKind::clip || !item.enabled || item.clip.picture) continue;
            if (!(item.start <= plan.start && plan.start < end) || end - plan.start <= longest) continue;
            longest = end - plan.start;
            songId = item.id;
        }
    if (songId.empty()) {
        plan.reason = "no song under it: a Cadrell item cuts to the audio clip below it";
        return plan;
    }
    plan.length = longest;
    plan.ok = true;
    return plan;
}

}  // namespace quor
