// Attach Audio and Detach Audio: a movie clip's sound moved into a sound
// clip of its own and back, and the pairs they act on.

#include <cmath>
#include <set>

#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "quor/edit/primitives.h"
#include "quor/app/quor_app.h"

namespace quor {

using dravkit::sequence::AnimParam;
using dravkit::sequence::Item;
using dravkit::sequence::ItemKind;
using dravkit::sequence::Sequence;
using dravkit::sequence::Track;

namespace {

bool isClip(const Item& x) { return x.kind == ItemKind::clip; }

const Item* linkedWith(const Sequence& seq, const Item& x, bool picture) {
    if (x.link.empty()) return nullptr;
    for (const Track& track : seq.tracks)
        for (const Item& y : track.items) {
            if (&y == &x || y.id == x.id || !isClip(y) || y.link != x.link) continue;
            if (picture ? (y.clip.picture && !y.clip.sound) : !y.clip.picture) return &y;
        }
    return nullptr;
}
const Item* linkedPicture(const Sequence& seq, const Item& x) { return linkedWith(seq, x, true); }
const Item* linkedSound(const Sequence& seq, const Item& x) { return linkedWith(seq, x, false); }

// The first item passing the test on the tracks after X's, then on those before it.
const Item* nearestItem(const Sequence& seq, const Item& x, const std::function<bool(const Item&)>& test) {
    std::ptrdiff_t t = -1;
    for (std::size_t i = 0; i < seq.tracks.size() && t < 0; ++i)
        for (const Item& y : seq.tracks[i].items)
            if (y.id == x.id) {
                t = std::ptrdiff_t(i);
                break;
            }
    if (t < 0) return nullptr;
    auto search = [&](std::size_t i) -> const Item* {
        for (const Item& y : seq.tracks[i].items)
            if (test(y)) return &y;
        return nullptr;
    };
    for (std::size_t i = std::size_t(t) + 1; i < seq.tracks.size(); ++i)
        if (const Item* y = search(i)) return y;
    for (std::ptrdiff_t i = t - 1; i >= 0; --i)
        if (const Item* y = search(std::size_t(i))) return y;
    return nullptr;
}

bool usable(const Sequence& seq, const Item& x) {
    const Track* track = seq.trackOfItem(x.id);
    return track && !track->locked;
}

template <class T>
void appendOnce(std::vector<T>& list, const T& value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// What a sound clip's audio settings are, copied from one clip to another.
void copyAudioSettings(const Item& from, Item& to) {
    to.clip.keepPitch = from.clip.keepPitch;
    to.clip.gainDb = from.clip.gainDb;
    to.clip.pan = from.clip.pan;
    to.clip.fadeIn = from.clip.fadeIn;
    to.clip.fadeOut = from.clip.fadeOut;
    to.clip.audioEffects = from.clip.audioEffects;
    to.clip.beats = from.clip.beats;
    to.clip.beatSource = from.clip.beatSource;
    to.clip.beatDivision = from.clip.beatDivision;
    to.clip.keyframes[int(AnimParam::gainDb)] = from.clip.keyframes[int(AnimParam::gainDb)];
}

void repointCadrells(Sequence& seq, const std::string& from, const std::string& to, std::vector<std::string>& notes) {
    for (Track& track : seq.tracks)
        for (Item& x : track.items)
            if (x.kind == ItemKind::cadrell && x.cadrell.audioRef == from) {
                x.cadrell.audioRef = to;
                notes.push_back(x.id + " cuts to " + to);
            }
}

}  // namespace

bool QuorApp::isMovieClip(const Item& item) const {
    if (!isClip(item) || !editServices.mediaKind) return false;
    return editServices.mediaKind(clipMediaPath(item)) == MediaKind::video;
}

bool QuorApp::isSilentMovie(const Item& item) const {
    return isClip(item) && item.clip.picture && isMovieClip(item) && item.clip.timeline.empty() && !item.clip.sound;
}

bool QuorApp::soundLinesUp(const Item& p, const Item& s) const {
    if (!isClip(p) || !isClip(s) || s.clip.picture || !s.clip.timeline.empty()) return false;
    return s.start == p.start && s.duration == p.duration && s.clip.in == p.clip.in &&
           s.clip.reverse == p.clip.reverse && s.clip.speed == p.clip.speed &&  // a NaN never equals
           clipMediaPath(p) == clipMediaPath(s);
}

QuorApp::AudioTargets QuorApp::audioTargets() const {
    const Sequence& seq = document.live;
    AudioTargets out;
    std::vector<std::string> used;
    std::set<std::string> leftOut;
    auto reason = [&](const std::string& text) {
        if (out.firstReason.empty()) out.firstReason = text;
    };
    auto isUsed = [&](const std::string& id) { return std::find(used.begin(), used.end(), id) != used.end(); };

    for (const std::string& id : timeline.selection) {
        const Item* item = seq.findItem(id);
        if (!item || !isClip(*item)) continue;
        const Item* v = nullptr;
        if (item->clip.picture && item->clip.sound) {
            if (!item->clip.timeline.empty()) reason(id + " plays a timeline: its sound is that timeline's tracks'");
            else if (!isMovieClip(*item)) reason(id + " is not a movie: no sound of its own");
            else if (!(item->clip.speed > 0)) reason(id + " is a hold: no sound");
            else if (!usable(seq, *item)) leftOut.insert(id);
            else appendOnce(out.movieClips, id);
            continue;
        }
        v = item->clip.picture ? item : linkedPicture(seq, *item);
        if (!v) continue;
        const Item* s = linkedSound(seq, *v);
        if (s && std::find(out.linkedPictures.begin(), out.linkedPictures.end(), v->id) == out.linkedPictures.end()) {
            if (usable(seq, *v) && usable(seq, *s)) out.linkedPictures.push_back(v->id);
            else leftOut.insert(v->id);
        }
    }

    for (int pass = 0; pass < 2; ++pass) {
        const bool selectedOnly = pass == 0;
        for (const std::string& id : timeline.selection) {
            const Item* h = seq.findItem(id);
            if (!h || !isClip(*h) || isUsed(id)) continue;
            const bool pictureSide = h->clip.picture;
            if (pictureSide && !isSilentMovie(*h)) continue;
            auto accepts = [&](const Item& x) {
                if (isUsed(x.id) || (selectedOnly && !timeline.selection.count(x.id))) return false;
                return pictureSide ? soundLinesUp(*h, x) : soundLinesUp(x, *h) && isSilentMovie(x);
            };
            const Item* l = pictureSide ? linkedSound(seq, *h) : linkedPicture(seq, *h);
            if (l && !accepts(*l)) l = nullptr;
            if (!l) l = nearestItem(seq, *h, accepts);
            if (!l) continue;
            const Item& picture = pictureSide ? *h : *l;
            const Item& sound = pictureSide ? *l : *h;
            used.push_back(picture.id);
            used.push_back(sound.id);
            if (usable(seq, picture) && usable(seq, sound)) out.soundPairs.emplace_back(picture.id, sound.id);
            else leftOut.insert(picture.id);
        }
    }
    out.lockedCount = std::int64_t(leftOut.size());

    if (out.movieClips.empty() && out.linkedPictures.empty() && out.soundPairs.empty())
        for (const std::string& id : timeline.selection) {
            const Item* item = seq.findItem(id);
            if (!item || !isSilentMovie(*item) || isUsed(id)) continue;
            reason(id + "'s sound is off" + (item->clip.soundApart ? " (detached)" : " (muted)") +
                   " and no sound clip of its file lines up with it (the same start, length and in-point)");
            break;
        }
    return out;
}

std::string QuorApp::attachDetachLabel() const {
    const AudioTargets t = audioTargets();
    if (!t.movieClips.empty() || !t.linkedPictures.empty()) return "Detach Audio";
    if (!t.soundPairs.empty()) return "Attach Audio";
    return {};
}

std::string QuorApp::attachDetachCommand(const std::string& why) {
    const AudioTargets t = audioTargets();
    if (!t.movieClips.empty() || !t.linkedPictures.empty()) return detachAudio(t, why);
    if (!t.soundPairs.empty()) return attachAudio(t, why);
    std::string r = "no video clip with its own sound selected, nor a picture and its sound";
    if (timeline.selection.empty()) r = "no clip selected";
    if (!t.firstReason.empty()) r = t.firstReason;
    if (t.lockedCount > 0) r = "the selected clips (or their sounds) are on locked tracks";
    dravkit::logMessage("edit", "Detach / Attach Audio (%s): nothing done: %s", why.c_str(), r.c_str());
    showMessage("Detach Audio: " + r, 1);
    return "Detach Audio: " + r;
}

static std::string lockedTail(std::int64_t count) {
    return count > 0 ? dravkit::formatString("; %zu on locked tracks left as they are", std::size_t(count)) : "";
}

std::string QuorApp::attachAudio(const AudioTargets& targets, const std::string& why) {
    std::vector<std::string> done, notes;
    std::set<std::string> pictures;
    document.commitStep("Attach Audio", [&](Sequence& seq) {
        for (const auto& [pid, sid] : targets.soundPairs) {
            if (!seq.findItem(pid) || !seq.findItem(sid)) continue;
            const Item b = *seq.findItem(sid);
            if (!edit::removeItems(seq, {sid}).empty()) continue;
            Item& p = *seq.findItem(pid);
            p.clip.sound = b.clip.sound && b.enabled;
            p.clip.soundApart = false;
            copyAudioSettings(b, p);
            for (const auto& m : b.markers) {
                bool has = false;
                for (const auto& q : p.markers) has = has || (q.frame == m.frame && q.name == m.name);
                if (!has) p.markers.push_back(m);
            }
            for (const std::string& f : b.flags) appendOnce(p.flags, f);
            if (!p.link.empty() && p.link == b.link) {
                bool shared = false;
                for (const Track& track : seq.tracks)
                    for (const Item& x : track.items) shared = shared || (x.id != pid && x.link == p.link);
                if (!shared) p.link.clear();
            }
            const bool muted = !p.clip.sound;
            repointCadrells(seq, sid, pid, notes);
            done.push_back(dravkit::formatString("%s takes back its sound %s%s", pid.c_str(), sid.c_str(),
                                                 muted ? " (muted)" : ""));
            pictures.insert(pid);
        }
    });
    if (!pictures.empty()) timeline.setSelection(pictures, *pictures.begin());
    std::string report = joinList(done);
    if (!notes.empty()) report += "; " + joinList(notes);
    report += lockedTail(targets.lockedCount);
    dravkit::logMessage("edit", "Attach Audio (%s): %s; one undo step (%s)", why.c_str(), report.c_str(),
                        document.lastStepLabel().c_str());
    showMessage(done.size() == 1 ? "Attached: " + done.front()
                                 : dravkit::formatString("Attached %zu sounds to their clips", done.size()),
                0);
    return report;
}

std::string QuorApp::detachAudio(const AudioTargets& targets, const std::string& why) {
    std::vector<std::string> done, notes, broken;
    document.commitStep("Detach Audio", [&](Sequence& seq) {
        for (const std::string& m : targets.movieClips) {
            const Item* v = seq.findItem(m);
            const Track* vt = seq.trackOfItem(m);
            if (!v || !vt) continue;
            Item k;
            k.kind = ItemKind::clip;
            k.clip.picture = false;
            k.clip.sound = true;
            k.start = v->start;
            k.duration = v->duration;
            k.enabled = v->enabled;
            k.name = v->name;
            k.color = v->color;
            k.group = v->group;
            k.flags = v->flags;
            k.clip.source = v->clip.source;
            k.clip.in = v->clip.in;
            k.clip.speed = v->clip.speed;
            k.clip.reverse = v->clip.reverse;
            copyAudioSettings(*v, k);
            const std::int64_t from = v->start, to = v->start + v->duration;
            std::size_t vi = 0;
            while (&seq.tracks[vi] != vt) ++vi;
            std::string dest;
            for (std::size_t i = vi + 1; i < seq.tracks.size() && dest.empty(); ++i) {
                const Track& t = seq.tracks[i];
                if (t.locked || t.compound) continue;
                bool overlap = false;
                for (const Item& x : t.items) overlap = overlap || (x.start < to && x.start + x.duration > from);
                if (!overlap) dest = t.id;
            }
            const bool made = dest.empty();
            if (made) {
                Track fresh;
                fresh.id = seq.newTrackId();
                dest = fresh.id;
                seq.tracks.insert(seq.tracks.begin() + std::ptrdiff_t(vi) + 1, std::move(fresh));
            }
            std::string kid;
            if (!edit::placeItem(seq, dest, std::move(k), &kid).empty() || kid.empty()) continue;
            Item& vv = *seq.findItem(m);
            vv.clip.sound = false;
            vv.clip.soundApart = true;
            vv.clip.keepPitch = true;
            vv.clip.gainDb = vv.clip.pan = 0;
            vv.clip.fadeIn = vv.clip.fadeOut = 0;
            vv.clip.audioEffects = {};
            vv.clip.beats = {};
            vv.clip.beatSource = false;
            vv.clip.beatDivision = 1;
            vv.clip.keyframes[int(AnimParam::gainDb)].clear();
            repointCadrells(seq, m, kid, notes);
            const Track* dt = seq.findTrack(dest);
            done.push_back(dravkit::formatString("%s's sound %s on %s%s, frames %lld-%lld", m.c_str(), kid.c_str(),
                                                 dt ? seq.trackLabel(*dt).c_str() : dest.c_str(),
                                                 made ? " (made for it)" : "", (long long)vv.start,
                                                 (long long)(vv.start + vv.duration)));
        }
        for (const std::string& id : targets.linkedPictures) {
            Item* v = seq.findItem(id);
            if (!v || v->link.empty()) continue;
            const std::string l = v->link;
            std::vector<std::string> cleared;
            bool remaining = false;
            for (Track& track : seq.tracks)
                for (Item& x : track.items) {
                    if (x.id == id || x.link != l) continue;
                    if (isClip(x) && !x.clip.picture) {
                        x.link.clear();
                        cleared.push_back(x.id);
                    } else {
                        remaining = true;
                    }
                }
            v = seq.findItem(id);
            if (!remaining) v->link.clear();
            v->clip.soundApart = !v->clip.sound;
            broken.push_back(id + " / " + joinList(cleared));
        }
    });
    std::string report = joinList(done);
    if (!broken.empty())
        report += dravkit::formatString("%s%zu pair(s) broken: %s", report.empty() ? "" : "; ", broken.size(),
                                        joinList(broken).c_str());
    if (!notes.empty()) report += "; " + joinList(notes);
    report += lockedTail(targets.lockedCount);
    dravkit::logMessage("edit", "Detach Audio (%s): %s; one undo step (%s)", why.c_str(), report.c_str(),
                        document.lastStepLabel().c_str());
    const std::size_t entries = done.size() + broken.size();
    showMessage(entries == 1 ? "Detached: " + (done.empty() ? broken.front() : done.front())
                             : dravkit::formatString("Detached the sound of %zu clips", entries),
                0);
    return report;
}

}  // namespace quor
