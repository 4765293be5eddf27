// The clip view's marked range into the timeline: seven edits under the
// three-point rules of the timeline's marks and playhead, each one undo step.
// Every edit runs on a copy of the sequence first, so that a refusal leaves
// the document, its undo list and its redo list as they were.

#include <cmath>
#include <filesystem>

#include "dravkit/log.h"
#include "quor/app/quor_app.h"
#include "quor/document/timecode.h"
#include "quor/edit/primitives.h"
#include "quor/viewer/track_placement.h"

namespace quor {

namespace ds = dravkit::sequence;
using ll = long long;

namespace {

const char* const kEditLabels[] = {"Insert",           "Overwrite",   "Replace", "Place on Top",
                                   "Ripple Overwrite", "Fit to Fill", "Append"};
enum : int { kInsert = 0, kOverwrite, kReplace, kOnTop, kRippleOverwrite, kFitToFill, kAppend };

std::string sourceName(const ClipViewState& cv) {
    if (!cv.name.empty()) return cv.name;
    return std::filesystem::path(cv.source).filename().string();
}

const char* broughtText(bool picture, bool sound) {
    return picture && sound ? "a picture and its sound" : picture ? "a picture" : "a sound";
}

// The target track's id, made when the target asks for a new one.
std::string targetIn(ds::Sequence& s, const EditTarget& target) {
    return target.trackId.empty() ? addTrackAt(s, target.insertAt).id : target.trackId;
}

// The tried sequence becomes the document's, with the source in its media list.
void commitPlaced(QuorApp& app, ds::Sequence& trial, const std::string& source, const std::string& label) {
    Document& doc = app.document;
    trial.addMedia(source, doc.filePath.empty() ? doc.sourcePath : doc.filePath);
    doc.commitStep(label, [&trial](ds::Sequence& s) { s = std::move(trial); });
}

// After a placed source: the playhead past it, the sequence shown again, the
// timeline's marks cleared and the new item alone selected.
void moveOnFrom(QuorApp& app, std::int64_t playheadTo, const std::string& newId) {
    app.setPlayhead(playheadTo);
    app.controls.clipView.shown = false;
    app.markIn = app.markOut = -1;
    app.timeline.setSelection({newId}, newId);
}

// The target track plus every unlocked Follow track.
edit::IdSet movingSet(const ds::Sequence& s, const std::string& targetId) {
    edit::IdSet ids{targetId};
    for (const ds::Track& t : s.tracks)
        if (t.autoSelect && !t.locked) ids.insert(t.id);
    return ids;
}

ds::Item newClip(const ClipViewState& cv, const std::string& name, std::int64_t at, std::int64_t count,
                 std::int64_t in, bool picture, bool sound) {
    ds::Item item;
    item.kind = ds::ItemKind::clip;
    item.start = at;
    item.duration = count;
    item.name = name;
    item.clip.source.path = cv.source;
    item.clip.in = cv.still ? 0 : in;
    item.clip.picture = picture;
    item.clip.sound = sound;
    return item;
}

// The last item on the track whose span holds the frame.
const ds::Item* itemAt(const ds::Track* track, std::int64_t frame) {
    const ds::Item* found = nullptr;
    if (track)
        for (const ds::Item& item : track->items)
            if (item.start <= frame && frame < item.start + item.duration) found = &item;
    return found;
}

}  // namespace

EditTarget QuorApp::targetTrackOf(const ds::Sequence& sequence, const std::string& destination) {
    return pictureTargetTrack(sequence, destination);
}

EditTarget QuorApp::soundTargetTrackOf(const ds::Sequence& sequence, const std::string& destination) {
    return soundTargetTrack(sequence, destination);
}

std::string QuorApp::sourceEdit(int kind, const std::string& why) {
    if (kind < 0 || kind > kAppend) return "no such edit";
    const std::string label = kEditLabels[kind];
    const ClipViewState& cv = controls.clipView;
    if (cv.source.empty()) {
        showMessage(label + ": open a clip in the clip view first (skim a library tile, or drag across its range strip)",
                    1);
        dravkit::logMessage("edit", "%s (%s): no clip in the clip view", label.c_str(), why.c_str());
        return "no clip in the clip view";
    }
    if (kind == kFitToFill) return fitToFill(why);

    const ds::Sequence& live = document.live;
    const std::string name = sourceName(cv);
    const bool picture = cv.hasPicture && cv.usePicture;
    const bool sound = cv.hasSound && cv.useSound;
    const std::string destination = views.destinationTrack ? views.destinationTrack() : std::string();
    if ((!picture && !sound) || (destination.empty() && !live.tracks.empty())) {
        showMessage(label + ": no destination track for " + name, 1);
        return "no destination";
    }
    EditTarget target = kind == kOnTop ? EditTarget{destination, 0, ""}
                        : picture      ? targetTrackOf(live, destination)
                                       : soundTargetTrackOf(live, destination);
    const ds::Track* targetTrack = target.trackId.empty() ? nullptr : live.findTrack(target.trackId);

    std::int64_t in = cv.markIn >= 0 ? cv.markIn : 0;
    std::int64_t count = (cv.markOut >= 0 ? cv.markOut : cv.length) - in;
    std::int64_t at = playhead;
    if (markIn >= 0) {
        at = markIn;
        if (markOut >= 0) {
            count = markOut - markIn;
            if (cv.markOut >= 0 && cv.markIn < 0) in = cv.markOut - count;
        }
    } else if (markOut >= 0) {
        at = markOut - count;
    }
    if (kind == kAppend) at = live.endFrame();

    std::int64_t rangeStart = -1, rangeEnd = -1;
    if (kind == kReplace || kind == kRippleOverwrite) {
        if (markIn >= 0 && markOut >= 0) {
            rangeStart = markIn;
            rangeEnd = markOut;
        } else if (const ds::Item* under = itemAt(targetTrack, playhead)) {
            rangeStart = under->start;
            rangeEnd = under->start + under->duration;
        } else {
            const ds::Track* shown = targetTrack ? targetTrack : live.findTrack(destination);
            showMessage(label + ": no clip under the playhead on " + (shown ? live.trackLabel(*shown) : std::string("T?")),
                        1);
            return "no clip under the playhead";
        }
        at = rangeStart;
        if (kind == kReplace) {
            count = rangeEnd - rangeStart;
            in = cv.playhead + rangeStart - playhead;
        }
    }
    if (count <= 0) {
        showMessage(label + ": the marks leave no frame", 1);
        return "no frame";
    }
    if (in < 0 || (!cv.still && cv.length < in + count)) {
        const std::string reason = dravkit::formatString("the clip has %lld frame(s), %lld needed from frame %lld",
                                                         ll(cv.length), ll(count), ll(in));
        showMessage(label + ": " + reason, 1);
        dravkit::logMessage("edit", "%s (%s): not made: %s", label.c_str(), why.c_str(), reason.c_str());
        return reason;
    }
    if (at < 0) {
        // Back-timed into the Out past the start: the head goes, so the clip
        // still ends where the user marked.
        in -= at;
        count += at;
        at = 0;
        if (count <= 0) {
            showMessage(label + ": the marks leave no frame", 1);
            return "no frame";
        }
    }

    ds::Sequence trial = live;
    std::string newId, trackId;
    std::string reason = [&]() -> std::string {
        trackId = kind == kOnTop ? placeOnTopTrack(trial, at, count) : targetIn(trial, target);
        if (kind == kInsert) {
            if (std::string r = edit::openRoom(trial, at, count, movingSet(trial, trackId)); !r.empty()) return r;
        } else if (kind == kRippleOverwrite) {
            ds::Track* track = trial.findTrack(trackId);
            if (!track) return "no track " + trackId;
            if (track->locked) return trial.trackLabel(*track) + " is locked";
            edit::clearRange(trial, *track, rangeStart, rangeEnd, {});
            const std::int64_t d = count - (rangeEnd - rangeStart);
            const edit::IdSet moving = movingSet(trial, trackId);
            if (d > 0) {
                if (std::string r = edit::openRoom(trial, rangeEnd, d, moving); !r.empty()) return r;
            } else if (d < 0) {
                for (const std::string& id : moving)
                    if (ds::Track* t = trial.findTrack(id)) edit::clearRange(trial, *t, rangeEnd + d, rangeEnd, {});
                if (std::string r = edit::rippleGap(trial, trackId, rangeEnd, d); !r.empty()) return r;
            }
        }
        return edit::placeItem(trial, trackId, newClip(cv, name, at, count, in, picture, sound), &newId);
    }();
    if (!reason.empty()) {
        showMessage(label + ": " + reason, 1);
        dravkit::logMessage("edit", "%s (%s): not made: %s", label.c_str(), why.c_str(), reason.c_str());
        return reason;
    }
    commitPlaced(*this, trial, cv.source, label + " " + name);

    const ds::Sequence& after = document.live;
    const ds::Track* placed = after.findTrack(trackId);
    const std::string L = placed ? after.trackLabel(*placed) : std::string("T?");
    dravkit::logMessage("edit", "%s (%s): %s frames %lld-%lld (%lld) at %s (frame %lld), %s on %s%s, %s",
                        label.c_str(), why.c_str(), name.c_str(), ll(in), ll(in + count), ll(count),
                        formatTimecode(at + after.startTimecode, after.rate).c_str(), ll(at), newId.c_str(),
                        L.c_str(), target.note.c_str(), broughtText(picture, sound));
    moveOnFrom(*this, at + count, newId);
    return label + " " + name + " on " + L + target.note;
}

std::string QuorApp::fitToFill(const std::string& why) {
    const ClipViewState& cv = controls.clipView;
    const std::string name = sourceName(cv);
    const auto refuse = [&](const std::string& reason) {
        const std::string text = "Fit to Fill: " + reason;
        showMessage(text, 1);
        dravkit::logMessage("edit", "%s (%s): not made: %s", "Fit to Fill", why.c_str(), reason.c_str());
        return text;
    };
    const ds::Sequence& live = document.live;
    const bool picture = cv.hasPicture && cv.usePicture;
    const bool sound = cv.hasSound && cv.useSound;
    const std::string destination = views.destinationTrack ? views.destinationTrack() : std::string();
    if ((!picture && !sound) || (destination.empty() && !live.tracks.empty()))
        return refuse("no destination track for " + name);
    const EditTarget target = picture ? targetTrackOf(live, destination) : soundTargetTrackOf(live, destination);
    const ds::Track* targetTrack = target.trackId.empty() ? nullptr : live.findTrack(target.trackId);
    const std::string R = targetTrack ? live.trackLabel(*targetTrack) : std::string("a new track");

    std::int64_t in = 0, out = cv.length;
    if (!cv.still) {
        in = cv.markIn >= 0 ? cv.markIn : 0;
        out = cv.markOut >= 0 ? cv.markOut : cv.length;
        if (in >= out) return refuse("the clip view's In and Out leave no frame of " + name);
        if (in < 0 || cv.length < out)
            return refuse(dravkit::formatString("%s has %lld frame(s), its In\u2013Out %lld-%lld", name.c_str(),
                                                ll(cv.length), ll(in), ll(out)));
    }

    std::int64_t t0 = 0, t1 = 0;
    std::string range;
    if (markIn >= 0 && markOut >= 0) {
        t0 = markIn;
        t1 = markOut;
        range = "the timeline's In\u2013Out";
    } else if (markIn >= 0) {
        return refuse("the timeline has an In but no Out: set its Out (O), or clear its In (Option-I) to fill the clip "
                      "under the playhead");
    } else if (markOut >= 0) {
        return refuse("the timeline has an Out but no In: set its In (I), or clear its Out (Option-O) to fill the clip "
                      "under the playhead");
    } else if (!targetTrack) {
        return refuse("no In and Out on the timeline, and " + name +
                      " would go on a new track (nothing under the playhead to fill): set the timeline's In and Out");
    } else if (const ds::Item* under = itemAt(targetTrack, playhead)) {
        t0 = under->start;
        t1 = under->start + under->duration;
        range = "the clip " + under->id + " under the playhead on " + R;
    } else {
        std::int64_t g0 = 0, g1 = -1;
        for (const ds::Item& item : targetTrack->items) {
            const std::int64_t end = item.start + item.duration;
            if (end <= playhead) g0 = std::max(g0, end);
            if (item.start > playhead && (g1 < 0 || item.start < g1)) g1 = item.start;
        }
        if (g1 < 0 || g0 >= g1)
            return refuse("no In and Out on the timeline, and no clip under the playhead on " + R +
                          " (nor a gap between two of its clips): set the timeline's In and Out, or put the playhead "
                          "over a clip of " +
                          R);
        t0 = g0;
        t1 = g1;
        range = "the gap under the playhead on " + R;
    }
    const std::int64_t frames = t1 - t0;
    if (frames < 1 || t0 < 0) return refuse("the timeline's In and Out leave no frame");

    const double speed = cv.still ? 1.0 : double(out - in) / double(frames);
    const std::string speedText = dravkit::formatString("%g %%", std::round(speed * 1000.0) / 10.0);
    if (!cv.still && (speed < 0.049999999 || speed > 20.000000001))
        return refuse(dravkit::formatString(
            "%lld frame(s) of %s over %lld (%s) would play at %s: a speed goes from 5 %% to 2000 %%", ll(out - in),
            name.c_str(), ll(frames), range.c_str(), speedText.c_str()));

    ds::Sequence trial = live;
    const std::string trackId = targetIn(trial, target);
    ds::Item item = newClip(cv, name, t0, frames, in, picture, sound);
    if (!cv.still && out - in != frames) item.clip.speed = speed;
    std::string newId;
    if (std::string reason = edit::placeItem(trial, trackId, std::move(item), &newId); !reason.empty())
        return refuse(reason);
    commitPlaced(*this, trial, cv.source, "Fit to Fill " + name);

    const ds::Sequence& after = document.live;
    const ds::Track* placed = after.findTrack(trackId);
    const std::string L = placed ? after.trackLabel(*placed) : std::string("T?");
    dravkit::logMessage("edit", "%s (%s): %s frames %lld-%lld (%lld) over %s, %s-%s (%lld frames), at %s: %s on %s%s, %s",
                        "Fit to Fill", why.c_str(), name.c_str(), ll(in), ll(out), ll(out - in), range.c_str(),
                        formatTimecode(t0 + after.startTimecode, after.rate).c_str(),
                        formatTimecode(t1 + after.startTimecode, after.rate).c_str(), ll(frames),
                        cv.still ? "a still: no speed" : speedText.c_str(), newId.c_str(), L.c_str(),
                        target.note.c_str(), broughtText(picture, sound));
    retime.logRetimeMapping(newId, why);
    moveOnFrom(*this, t1, newId);
    const std::string text =
        dravkit::formatString("%s %s on %s: %lld frame(s) of it over %lld, at %s", "Fit to Fill", name.c_str(),
                              L.c_str(), ll(out - in), ll(frames), cv.still ? "its own pace (a still)" : speedText.c_str());
    showMessage(text, 0);
    return text;
}

void QuorApp::connectSourceEdits() {
    views.sourceEdit = [this](int kind, const std::string& why) { return sourceEdit(kind, why); };
    // The clip view's own destination setting comes with it; until then the
    // last track, as when that setting names none.
    if (!views.destinationTrack)
        views.destinationTrack = [this] {
            return document.live.tracks.empty() ? std::string() : document.live.tracks.back().id;
        };
}

}  // namespace quor
