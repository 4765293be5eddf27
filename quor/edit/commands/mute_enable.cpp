// Mute, Enable and Select in Pool.

#include <algorithm>

#include "dravkit/log.h"
#include "dravkit/sequence/records.h"
#include "quor/app/quor_app.h"

namespace quor {

using dravkit::sequence::Item;
using dravkit::sequence::ItemKind;
using dravkit::sequence::Sequence;
using dravkit::sequence::Track;

SoundTargets QuorApp::soundTargets() const {
    const Sequence& seq = document.live;
    SoundTargets out;
    for (const std::string& id : timeline.selection) {
        const Item* item = seq.findItem(id);
        if (!item || item->kind != ItemKind::clip) continue;
        const Item* candidate = item;
        if (item->clip.picture && !item->clip.sound) {
            candidate = item->clip.soundApart ? nullptr : item;
            if (!item->link.empty()) {
                const Item* sound = nullptr;
                for (const Track& track : seq.tracks)
                    for (const Item& x : track.items)
                        if (!sound && x.id != id && x.kind == ItemKind::clip && x.link == item->link &&
                            !x.clip.picture)
                            sound = &x;
                if (sound) candidate = sound;
            }
        }
        if (!candidate) continue;
        if (candidate->clip.picture && !candidate->clip.sound &&
            (!editServices.mediaKind || editServices.mediaKind(clipMediaPath(*candidate)) != MediaKind::video))
            continue;
        if (std::find(out.ids.begin(), out.ids.end(), candidate->id) != out.ids.end()) continue;
        const Track* track = seq.trackOfItem(candidate->id);
        if (track && track->locked) {
            ++out.lockedCount;
            continue;
        }
        out.ids.push_back(candidate->id);
        out.anySoundOn = out.anySoundOn || candidate->clip.sound;
    }
    return out;
}

std::string QuorApp::toggleClipMute(const std::string& via) {
    const SoundTargets t = soundTargets();
    if (t.ids.empty()) {
        const std::string reason =
            t.lockedCount > 0 ? "the selected clips' sounds are on locked tracks" : "no clip with a sound selected";
        dravkit::logMessage("edit", "Mute Clip (%s): nothing done: %s", via.c_str(), reason.c_str());
        showMessage("Mute: " + reason, 1);
        return reason;
    }
    const bool mute = t.anySoundOn;
    const std::string label = mute ? "Mute Clip" : "Unmute Clip";
    document.commitStep(label, [&](Sequence& s) {
        for (const std::string& id : t.ids)
            if (Item* item = s.findItem(id)) item->clip.sound = !mute;
    });
    const std::string ids = joinList(t.ids);
    const std::string report = dravkit::formatString(
        "%s %s (%zu clip(s)%s)", mute ? "muted" : "unmuted", ids.c_str(), t.ids.size(),
        t.lockedCount > 0 ? dravkit::formatString("; %zu on locked tracks left as they are", t.lockedCount).c_str() : "");
    dravkit::logMessage("edit", "%s (%s): %s", label.c_str(), via.c_str(), report.c_str());
    showMessage((mute ? "Muted " : "Unmuted ") + ids, 0);
    return report;
}

std::string QuorApp::toggleClipsOn(const std::string& via) {
    const std::set<std::string> selection = timeline.selection;
    if (selection.empty()) return "nothing selected";
    bool anyOn = false, anyFound = false;
    for (const std::string& id : selection)
        if (const Item* item = document.live.findItem(id)) {
            anyFound = true;
            anyOn = anyOn || item->enabled;
        }
    // A selection left over from items that are gone would make an empty step.
    if (!anyFound) return "nothing selected";
    const std::string label = anyOn ? "Disable Clip" : "Enable Clip";
    document.commitStep(label, [&](Sequence& s) {
        for (const std::string& id : selection)
            if (Item* item = s.findItem(id)) item->enabled = !anyOn;
    });
    const std::string report =
        dravkit::formatString("%zu clip(s) %s", selection.size(), anyOn ? "disabled" : "enabled");
    dravkit::logMessage("edit", "%s (%s): %s", label.c_str(), via.c_str(), report.c_str());
    return report;
}

std::string QuorApp::markOrToggle(const std::string& via) {
    if (!timeline.selection.empty()) return toggleClipsOn(via);
    return command("mark", via);
}

std::string QuorApp::selectInPool(const std::string& id, const std::string& via) {
    const Item* item = document.live.findItem(id);
    if (!item || item->kind != ItemKind::clip || item->clip.source.path.empty()) {
        showMessage("Select in Pool: no file of its own", 1);
        return "no file of its own";
    }
    const std::string path = clipMediaPath(*item);
    if (!libraryShown) {
        libraryShown = true;
        dravkit::logMessage("library", "shown (Select in Pool)");
    }
    std::string message;
    const bool found = editServices.selectInLibrary && editServices.selectInLibrary(path, message);
    if (!editServices.selectInLibrary) {
        const std::size_t slash = path.find_last_of('/');
        message = (slash == std::string::npos ? path : path.substr(slash + 1)) + " is not in the library";
    }
    dravkit::logMessage("library", "Select in Pool (%s, %s): %s", via.c_str(), id.c_str(), message.c_str());
    showMessage(message, found ? 0 : 1);
    return message;
}

}  // namespace quor
