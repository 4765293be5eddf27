// Clip retime: targets, speed changes, Normal, Hold and Blade Speed, each
// made on a copy of the open sequence and committed once.
#include "quor/timeline/retime.h"

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "quor/anim/describe.h"
#include "quor/document/document.h"
#include "quor/document/timecode.h"
#include "quor/edit/primitives.h"
#include "quor/edit/retime.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

// The longest a retimed clip may become: edits after it must not overflow.
constexpr double kLongestClip = double((std::int64_t(1) << 61) - 1);

bool isPlainClip(const ds::Item& item) { return item.kind == ds::ItemKind::clip && item.clip.timeline.empty(); }
bool covers(const ds::Item& item, std::int64_t frame) {
    return item.start <= frame && frame < item.start + item.duration;
}

std::string joined(const std::vector<std::string>& ids, const char* between = ", ") {
    std::string out;
    for (const std::string& id : ids) out += (out.empty() ? "" : between) + id;
    return out;
}

std::string speedText(const ds::ClipPart& clip) {
    const std::string label = ds::speedLabel(clip);
    return label.empty() ? "100 %" : label;
}

std::string timecodeAt(const ds::Sequence& s, std::int64_t frame) {
    return formatTimecode(s.startTimecode + frame, s.rate);
}

}  // namespace

std::string speedPercentText(double factor) {
    return dravkit::formatString("%g %%", std::round(factor * 1000.0) / 10.0);
}

std::string cadrellItemCuttingTo(const ds::Sequence& sequence, const ds::Item& item) {
    const ds::Track* track = sequence.trackOfItem(item.id);
    const std::int64_t end = item.start + item.duration;
    for (const ds::Track& t : sequence.tracks)
        for (const ds::Item& a : t.items) {
            if (a.kind != ds::ItemKind::cadrell) continue;
            if (a.cadrell.audioRef == item.id) return a.id;
            if (track && a.cadrell.audioRef == track->id && a.start < end && item.start < a.start + a.duration)
                return a.id;
        }
    return "";
}

const ds::Sequence& ClipRetime::live() const { return document->live; }

void ClipRetime::setOpen(bool open) {
    dialog.open = open;
    if (panelOpen) *panelOpen = open;
}

std::vector<std::string> ClipRetime::retimeTargets() const {
    const ds::Sequence& s = live();
    std::vector<std::string> kept;
    if (selection)
        for (const std::string& id : *selection)
            if (const ds::Item* item = s.findItem(id); item && isPlainClip(*item)) kept.push_back(id);
    if (!kept.empty()) return kept;
    const std::int64_t at = *playhead;
    for (const bool picturePass : {true, false})
        for (const ds::Track& track : s.tracks) {
            if (picturePass && !track.enabled) continue;
            for (const ds::Item& item : track.items)
                if (isPlainClip(item) && item.clip.picture == picturePass && covers(item, at)) return {item.id};
        }
    return {};
}

std::string ClipRetime::clipUnderPlayhead() const {
    const ds::Sequence& s = live();
    const std::int64_t at = *playhead;
    std::string remembered;
    if (selection)
        for (const std::string& id : *selection) {
            const ds::Item* item = s.findItem(id);
            if (!item || !s.trackOfItem(id) || !isPlainClip(*item) || !covers(*item, at)) continue;
            if (item->clip.picture) return id;
            if (remembered.empty()) remembered = id;
        }
    if (!remembered.empty()) return remembered;
    for (const std::string& id : retimeTargets())
        if (const ds::Item* item = s.findItem(id); item && covers(*item, at)) return id;
    return "";
}

std::string ClipRetime::refuse(const std::string& why, const std::string& reason) {
    const std::string text = "Retime: " + reason;
    if (showMessage) showMessage(text, 1);
    dravkit::logMessage("retime", "%s: %s", why.c_str(), reason.c_str());
    return text;
}

std::string ClipRetime::retimeSpeed(double speed, std::optional<bool> reverse, std::optional<bool> keepPitch,
                                    const std::string& why, const std::vector<std::string>* clips) {
    const std::vector<std::string> list = clips ? *clips : retimeTargets();
    if (list.empty()) return refuse(why, "no clip selected nor under the playhead");
    if (!std::isfinite(speed) || !(speed > 0)) return refuse(why, "a speed above 0 %");
    const ds::Sequence& s = live();
    for (const std::string& id : list) {
        const ds::Item* item = s.findItem(id);
        if (!item) continue;
        for (const ds::Track& track : s.tracks)
            for (const ds::Item& other : track.items) {
                if (other.id != id && (item->link.empty() || other.link != item->link)) continue;
                if (const std::string a = cadrellItemCuttingTo(s, other); !a.empty())
                    return refuse(why, other.id + " is the sound the Auto Cadrell " + a +
                                           " cuts to: its beats would move (not retimed)");
                // A tiny speed would stretch the clip past what frame counts hold.
                if (other.kind == ds::ItemKind::clip && other.clip.speed > 0 &&
                    !(double(other.duration) * other.clip.speed / speed <= kLongestClip))
                    return refuse(why, other.id + ": so slow a speed would make it longer than a timeline can be");
            }
    }
    ds::Sequence copy = s;
    edit::RetimeReport report;
    if (std::string r = edit::retimeClips(copy, list, speed, reverse, keepPitch, report); !r.empty())
        return refuse(why, r);
    const std::string label =
        std::string("Retime ") + (reverse.value_or(false) ? "Reverse " : "") + speedPercentText(speed);
    document->commitStep(label, [&copy](ds::Sequence& target) { target = copy; });

    const char* pitch = !keepPitch ? "" : *keepPitch ? ", its pitch kept" : ", its pitch following the speed";
    std::vector<std::string> ids;
    for (const edit::RetimedClip& c : report.clips) {
        ids.push_back(c.id);
        dravkit::logMessage(
            "retime", "%s (%s): %s%s -> %s%s, %lld -> %lld frames at %s, its media frames %lld-%lld kept%s",
            c.id.c_str(), why.c_str(), c.oldReverse ? "reverse " : "", speedPercentText(c.oldSpeed).c_str(),
            c.newReverse ? "reverse " : "", speedPercentText(c.newSpeed).c_str(), (long long)c.oldDuration,
            (long long)c.newDuration, timecodeAt(live(), c.oldStart).c_str(), (long long)c.firstMediaFrame,
            (long long)(c.endMediaFrame - 1), pitch);
    }
    for (const std::string& note : report.notes) dravkit::logMessage("retime", "%s", note.c_str());
    for (const edit::RetimedClip& c : report.clips) {
        const ds::Item* item = live().findItem(c.id);
        if (!item) continue;
        for (int p = 0; p < int(item->clip.keyframes.size()); ++p)
            if (!item->clip.keyframes[p].empty())
                dravkit::logMessage("retime", "its keyframes on their pictures: %s",
                                    keyframesSummary(live(), *item, ds::AnimParam(p)).c_str());
    }
    if (!report.clips.empty()) logRetimeMapping(report.clips.front().id, why);
    std::string text = label + ": " + joined(ids);
    if (!report.notes.empty()) text += "; " + report.notes.front();
    if (showMessage) showMessage(text, 0);
    return text;
}

std::string ClipRetime::retimeNormal(const std::string& why) {
    const std::vector<std::string> targets = retimeTargets();
    if (targets.empty()) {
        const std::string text = "Retime: no clip selected nor under the playhead";
        if (showMessage) showMessage(text, 1);
        return text;
    }
    std::vector<std::string> speeds;
    std::set<std::string> holds;
    for (const std::string& id : targets)
        if (const ds::Item* item = live().findItem(id)) {
            if (item->clip.speed > 0) speeds.push_back(id);
            else holds.insert(id);
        }
    if (holds.empty()) return retimeSpeed(1.0, false, std::nullopt, why, &speeds);
    ds::Sequence copy = live();
    edit::RetimeReport report;
    std::string refusal = edit::rippleDelete(copy, holds);
    if (refusal.empty() && !speeds.empty())
        refusal = edit::retimeClips(copy, speeds, 1.0, false, std::nullopt, report);
    if (!refusal.empty()) {
        if (showMessage) showMessage("Retime: " + refusal, 1);
        return "Retime: " + refusal;
    }
    document->commitStep("Retime Normal (100 %)", [&copy](ds::Sequence& target) { target = copy; });
    const std::string holdIds = joined({holds.begin(), holds.end()});
    dravkit::logMessage("retime", "Normal (%s): the hold(s) %s taken out, what follows closed up; %zu clip(s) at 100 %%",
                        why.c_str(), holdIds.c_str(), report.clips.size());
    std::string text = "Retime Normal (100 %): " + holdIds + " taken out";
    if (!report.clips.empty()) text += dravkit::formatString(", %zu clip(s) at 100 %%", report.clips.size());
    if (showMessage) showMessage(text, 0);
    return text;
}

std::string ClipRetime::retimeHold(const std::string& why) {
    const auto fail = [&](const std::string& reason) {
        const std::string text = "Hold: " + reason;
        if (showMessage) showMessage(text, 1);
        dravkit::logMessage("retime", "Hold (%s): %s", why.c_str(), reason.c_str());
        return text;
    };
    const std::string clipId = clipUnderPlayhead();
    if (clipId.empty()) return fail("no clip under the playhead");
    const ds::Item* clip = live().findItem(clipId);
    if (!clip || !live().trackOfItem(clipId) || !clip->clip.picture)
        return fail("a hold is a picture's: put the playhead over a video clip");
    const ds::Rate& rate = live().rate;
    const double fps = rate.den < 1 ? 25.0 : double(rate.num) / double(rate.den);
    const std::int64_t length = std::max<std::int64_t>(1, std::llrint(2.0 * fps));
    const std::int64_t at = *playhead;
    const std::int64_t sourceFrame = clip->sourceFrameAt(at);
    ds::Sequence copy = live();
    std::string holdId;
    std::vector<std::string> notes;
    if (std::string r = edit::insertHold(copy, clipId, at, length, &holdId, &notes); !r.empty()) return fail(r);
    document->commitStep("Retime Hold", [&copy](ds::Sequence& target) { target = copy; });
    dravkit::logMessage("retime",
                        "Hold (%s): %s, %lld frames (%.1f s) of %s's source frame %lld at %s; %s split there, what "
                        "follows moved %lld frames",
                        why.c_str(), holdId.c_str(), (long long)length, 2.0, clipId.c_str(), (long long)sourceFrame,
                        timecodeAt(live(), at).c_str(), clipId.c_str(), (long long)length);
    for (const std::string& note : notes) dravkit::logMessage("retime", "%s", note.c_str());
    logRetimeMapping(holdId, why);
    const std::string text = dravkit::formatString("Hold: %s, %.0f s of source frame %lld", holdId.c_str(), 2.0,
                                                   (long long)sourceFrame);
    if (showMessage) showMessage(text, 0);
    return text;
}

std::string ClipRetime::retimeBlade(const std::string& why) {
    const auto fail = [&](const std::string& text) {
        if (showMessage) showMessage(text, 1);
        return text;
    };
    const std::string clipId = clipUnderPlayhead();
    if (clipId.empty()) return fail("Blade Speed: no clip under the playhead");
    const ds::Item* clip = live().findItem(clipId);
    const std::int64_t at = *playhead;
    if (!clip || clip->start >= at) return fail("Blade Speed: the playhead is at the clip's start");
    std::vector<std::string> tracks;
    for (const ds::Track& track : live().tracks)
        for (const ds::Item& item : track.items) {
            if (item.id != clipId && (clip->link.empty() || item.link != clip->link)) continue;
            if (!(item.start < at && at < item.start + item.duration)) continue;
            if (track.locked) return fail("Blade Speed: " + live().trackLabel(track) + " is locked");
            if (std::find(tracks.begin(), tracks.end(), track.id) == tracks.end()) tracks.push_back(track.id);
        }
    ds::Sequence copy = live();
    std::vector<std::string> pieces;
    if (tracks.empty() || edit::splitItems(copy, tracks, at, &pieces) == 0 || pieces.empty())
        return fail("Blade Speed: nothing to cut there");
    const std::string speed = speedText(clip->clip);
    document->commitStep("Retime Blade Speed", [&copy](ds::Sequence& target) { target = copy; });
    dravkit::logMessage("retime",
                        "Blade Speed (%s): %s cut at %s (its speed %s): the pieces after the cut %s, each a speed "
                        "of its own",
                        why.c_str(), clipId.c_str(), timecodeAt(live(), at).c_str(), speed.c_str(),
                        joined(pieces).c_str());
    const std::string text = "Blade Speed: " + clipId + " cut at the playhead (" + joined(pieces) + ")";
    if (showMessage) showMessage(text, 0);
    return text;
}

void ClipRetime::logRetimeMapping(const std::string& id, const std::string& why) const {
    const ds::Sequence& s = live();
    const ds::Item* item = s.findItem(id);
    if (!item || item->kind != ds::ItemKind::clip) return;
    const std::int64_t start = item->start, d = item->duration;
    std::vector<std::int64_t> frames;
    for (std::int64_t i = 0; i < 4 && i < d; ++i) frames.push_back(start + i);
    for (const std::int64_t f : {start + d / 2, start + d / 2 + 1, start + d - 2, start + d - 1})
        if (f >= start && f < start + d && std::find(frames.begin(), frames.end(), f) == frames.end())
            frames.push_back(f);
    std::sort(frames.begin(), frames.end());
    std::string samples;
    for (const std::int64_t f : frames)
        samples += dravkit::formatString("%s%lld (%s) -> %lld", samples.empty() ? "" : ", ", (long long)f,
                                         timecodeAt(s, f).c_str(), (long long)item->sourceFrameAt(f));
    std::int64_t first = 0, end = 0;
    item->sourceSpan(first, end);
    dravkit::logMessage("retime",
                        "%s (%s, %s): timeline frame -> source frame: %s; its media frames %lld-%lld (%s-%s), %lld "
                        "frames long",
                        id.c_str(), speedText(item->clip).c_str(), why.c_str(), samples.c_str(), (long long)first,
                        (long long)(end - 1), formatTimecode(first, s.rate).c_str(),
                        formatTimecode(end - 1, s.rate).c_str(), (long long)d);
}

}  // namespace quor
