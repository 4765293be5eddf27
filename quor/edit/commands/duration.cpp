// Change Duration: a typed length for one or several clips, each ripple-
// trimmed at its end, and the panel that asks for the length.

#include <algorithm>
#include <cctype>
#include <cmath>

#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "dravkit/ui/key_event.h"
#include "quor/edit/primitives.h"
#include "quor/app/quor_app.h"
#include "quor/document/timecode.h"

namespace quor {

using dravkit::sequence::Item;
using dravkit::sequence::ItemKind;
using dravkit::sequence::Sequence;
using dravkit::sequence::Track;

namespace {
constexpr int kPlain = 0, kError = 1;
constexpr int kKeyEscape = 256, kKeyReturn = 257, kKeyPadEnter = 335;
}  // namespace

std::vector<std::string> QuorApp::durationTargets() const {
    const Sequence& seq = document.live;
    std::vector<std::string> ids;
    for (const std::string& id : timeline.selection)
        if (seq.findItem(id)) ids.push_back(id);
    if (!ids.empty()) return ids;
    const std::int64_t p = frame.playhead;
    for (int pass = 0; pass < 2; ++pass)
        for (const Track& track : seq.tracks) {
            if (pass == 0 && !track.enabled) continue;
            for (const Item& item : track.items)
                if (item.kind == ItemKind::clip && item.clip.picture == (pass == 0) && item.start <= p &&
                    p < item.start + item.duration)
                    return {item.id};
        }
    return {};
}

std::string QuorApp::changeDuration(const std::vector<std::string>& ids, std::int64_t frames, const std::string& why) {
    if (controls.holdPositions) {
        showMessage("Change Duration: Hold positions is on (nothing may ripple)", kError);
        return "Hold positions is on";
    }
    const Sequence& open = document.live;
    const auto tc = [&](std::int64_t f) { return formatTimecode(f, open.rate); };
    const double fps = edit::fpsOf(open);
    const edit::MediaRoomFn room = [this, fps](const Item& item) {
        const double seconds =
            (item.kind == ItemKind::clip || item.kind == ItemKind::cadrell) && editServices.mediaSeconds
                ? editServices.mediaSeconds(item)
                : -1;
        return edit::mediaRoomOf(item, fps, seconds);
    };

    struct Target {
        std::string id;
        std::int64_t end;
    };
    std::vector<Target> targets;
    for (const std::string& id : ids)
        if (const Item* item = open.findItem(id)) targets.push_back({id, item->start + item->duration});
    std::stable_sort(targets.begin(), targets.end(), [](const Target& a, const Target& b) { return a.end > b.end; });

    Sequence copy = open;
    std::string error, changes, notes;
    bool changed = false;
    std::size_t found = 0;
    for (const Target& target : targets) {
        const Item* item = copy.findItem(target.id);
        if (!item) continue;
        ++found;
        const std::int64_t n = item->duration;
        std::int64_t d = frames - n;
        const std::int64_t r = room(*item).after;
        if (d > r) {
            d = r;
            notes += dravkit::formatString("%s%s %s at most (its media)", notes.empty() ? "" : "; ", target.id.c_str(),
                                           tc(n + r).c_str());
        }
        if (d != 0) {
            changed = true;
            const std::string refusal = edit::resizeItem(copy, target.id, true, d, room);
            if (!refusal.empty()) {
                error = target.id + ": " + refusal;
                break;
            }
            if (controls.keepPairs) {
                const Item* openTarget = open.findItem(target.id);
                const std::int64_t targetEnd = openTarget->start + openTarget->duration;
                for (const std::string& p : linkedItemIds(open, target.id)) {
                    if (!error.empty()) break;
                    const Item* openPartner = open.findItem(p);
                    Item* partner = copy.findItem(p);
                    Track* track = copy.trackOfItem(p);
                    if (!openPartner || !partner || !track) continue;
                    if (openPartner->start + openPartner->duration != targetEnd) continue;
                    if (track->locked) {
                        // A locked track's items stay as they are: the pair cannot keep together.
                        error = target.id + ": " + edit::lockedText(copy, *track);
                    } else if (track->autoSelect) {
                        if (partner->duration + d <= 0)
                            error = target.id + ": the item would have no frame";
                        else
                            partner->duration += d;
                    } else {
                        const std::string why2 = edit::resizeOverwrite(copy, p, true, d, room);
                        if (!why2.empty()) error = target.id + ": " + why2;
                    }
                }
                if (!error.empty()) break;
            }
        }
        changes += dravkit::formatString("%s%s %s -> %s (%+lld frame(s))", changes.empty() ? "" : ", ",
                                         target.id.c_str(), tc(n).c_str(), tc(n + d).c_str(), (long long)d);
    }

    if (!error.empty()) {
        showMessage("Change Duration: " + error, kError);
        dravkit::logMessage("edit", "Change Duration (%s): not made: %s", why.c_str(), error.c_str());
        return "Change Duration: " + error;
    }
    if (!changed) {
        showMessage("Change Duration: " + (notes.empty() ? "already " + tc(frames) : notes), kPlain);
        dravkit::logMessage("edit", "Change Duration (%s): nothing changed: %s%s%s", why.c_str(), changes.c_str(),
                            notes.empty() ? "" : "; ", notes.c_str());
        return "Change Duration: nothing changed";
    }
    std::string stretched;
    if (editServices.stretchAnimations && editServices.stretchAnimations(copy, open, stretched) < 1) stretched.clear();
    document.commitStep("Change Duration", [&copy](Sequence& seq) { seq = std::move(copy); });
    timeline.pruneSelection(document.live);
    dravkit::logMessage("edit", "Change Duration (%s): %s%s%s%s%s", why.c_str(), changes.c_str(),
                        notes.empty() ? "" : "; ", notes.c_str(), stretched.empty() ? "" : "; ", stretched.c_str());
    std::string message = found >= 2 ? dravkit::formatString("Change Duration: %zu clips, %s each", found,
                                                             tc(frames).c_str())
                                     : "Change Duration: " + tc(frames);
    if (!notes.empty()) message += " (" + notes + ")";
    showMessage(message, kPlain);
    return "Change Duration: " + changes;
}

bool QuorApp::parseDuration(const std::string& text, std::int64_t base, std::int64_t& frames) const {
    std::string t;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) t += c;
    if (t.empty()) return false;
    if (t.size() >= 2 && (t.back() == 'f' || t.back() == 'F') &&
        std::all_of(t.begin(), t.end() - 1, [](char c) { return c >= '0' && c <= '9'; })) {
        std::int64_t n = 0;
        for (std::size_t i = 0; i + 1 < t.size(); ++i) {
            if (n > (INT64_MAX - 9) / 10) return false;  // more frames than any timeline holds
            n = n * 10 + (t[i] - '0');
        }
        if (n <= 0) return false;
        frames = n;
        return true;
    }
    std::int64_t value = 0;
    if (!parseTimecodeText(t, document.live.rate, base, value) || value <= 0) return false;
    frames = value;
    return true;
}

bool QuorApp::openDurationDialog(const std::string& why) {
    const std::vector<std::string> ids = durationTargets();
    if (ids.empty()) {
        showMessage("Change Duration: no clip selected nor under the playhead", kError);
        return false;
    }
    durationDialog.isOpen = true;
    durationDialog.clipIds = ids;
    const Item* first = document.live.findItem(ids.front());
    durationDialog.baseFrames = first ? first->duration : 0;
    durationDialog.typedText = formatTimecode(durationDialog.baseFrames, document.live.rate);
    dravkit::logMessage("edit", "Change Duration (%s): the panel for %s, %s now", why.c_str(), joinList(ids).c_str(),
                        durationDialog.typedText.c_str());
    return true;
}

std::string QuorApp::durationDialogKey(const dravkit::ui::KeyEvent& key) {
    if (!durationDialog.isOpen || activeTextField != 0) return {};
    if (key.key == kKeyEscape) return closeDurationDialog(false, "Esc");
    if (key.key == kKeyReturn || key.key == kKeyPadEnter) return closeDurationDialog(true, "Return");
    return {};
}

std::string QuorApp::closeDurationDialog(bool commit, const std::string& why) {
    const DurationDialog state = durationDialog;
    durationDialog.isOpen = false;
    if (!commit) {
        dravkit::logMessage("edit", "Change Duration (%s): closed, nothing changed", why.c_str());
        return "Change Duration: closed";
    }
    std::int64_t frames = 0;
    if (parseDuration(state.typedText, state.baseFrames, frames)) return changeDuration(state.clipIds, frames, why);
    showMessage("Change Duration: a timecode (HH:MM:SS:FF), frames (50f) or +N / -N frames", kError);
    dravkit::logMessage("edit", "Change Duration (%s): \"%s\" is no duration", why.c_str(), state.typedText.c_str());
    return "Change Duration: no duration";
}

}  // namespace quor
