// "--master-set CONTROL=VALUE" and "--track-set TRACK:CONTROL=VALUE": one
// labelled undo step each, or an error line and nothing changed.
#include "dravkit/log.h"
#include "quor/anim/describe.h"
#include "quor/app/quor_app.h"
#include "quor/automation/output_setters.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

double fpsOf(const ds::Rate& rate) { return rate.den > 0 ? double(rate.num) / double(rate.den) : 25.0; }

// The keys of an animated channel after a keyframe argument, for the log.
void logKeys(const Sequence& sequence, const FxOwner& owner, const std::string& key, const std::string& value,
             const char* option) {
    std::string channel;
    if (value.find('@') == std::string::npos || !outputChannelOf(key, channel)) return;
    const std::string keys = describeKeyframes(sequence, owner, AnimChannel{ds::AnimParam::gainDb, "out", channel});
    dravkit::logMessage("automation", "%s (%s)", keys.c_str(), option);
}

}  // namespace

bool QuorApp::applyMasterSet(const std::string& argument) {
    const std::size_t eq = argument.find('=');
    const std::string key = argument.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : argument.substr(eq + 1);
    OutputChange<ds::MasterOutput> edit;
    std::string reason;
    if (!outputKeyframe(key, value, fpsOf(document.live.rate), edit, reason)) {
        if (key == "mute") {
            bool on = false;
            if (booleanWord(value, on)) edit = [on](ds::MasterOutput& m) { m.mute = on; };
            else reason = "mute: on or off";
        } else {
            outputControl(key, value, edit, reason);
        }
    }
    if (!reason.empty() || !edit) {
        dravkit::logError(
            "--master-set %s: %s (opacity, scale, x, y, rotation, flip-h, flip-v, grade.FIELD, grade=none, effects, "
            "volume, pan, mute)",
            argument.c_str(), reason.c_str());
        return false;
    }
    document.commitStep("Master " + key + " " + value + " (--master-set)",
                        [edit](Sequence& s) { edit(s.master); });
    dravkit::logMessage("master", "%s = %s (--master-set)", key.c_str(), value.c_str());
    logKeys(document.live, FxOwner{FxOwner::master, ""}, key, value, "--master-set");
    return true;
}

bool QuorApp::applyTrackSet(const std::string& argument) {
    const std::size_t colon = argument.find(':');
    const std::string label = argument.substr(0, colon);
    const std::string rest = colon == std::string::npos ? std::string() : argument.substr(colon + 1);
    const std::size_t eq = rest.find('=');
    const std::string key = rest.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : rest.substr(eq + 1);

    std::string trackId;
    for (const ds::Track& t : document.live.tracks)
        if (document.live.trackLabel(t) == label) {
            trackId = t.id;
            break;
        }
    if (trackId.empty()) {
        dravkit::logError("--track-set %s: no track %s", argument.c_str(), label.c_str());
        return false;
    }

    // The switches take no keyframes: their word is checked first.
    struct Switch {
        const char* key;
        bool ds::Track::*field;
    };
    static const Switch switches[] = {{"lock", &ds::Track::locked},
                                      {"follow", &ds::Track::autoSelect},
                                      {"enable", &ds::Track::enabled},
                                      {"solo", &ds::Track::solo},
                                      {"mute", &ds::Track::mute}};
    const Switch* sw = nullptr;
    for (const Switch& s : switches)
        if (key == s.key) sw = &s;
    bool on = false;
    if (sw && !booleanWord(value, on)) {
        dravkit::logError("--track-set %s: on or off", argument.c_str());
        return false;
    }

    OutputChange<ds::Track> edit;
    std::string reason;
    if (outputKeyframe(key, value, fpsOf(document.live.rate), edit, reason)) {
        if (!reason.empty()) {
            dravkit::logError("--track-set %s: %s", argument.c_str(), reason.c_str());
            return false;
        }
    } else if (sw) {
        bool ds::Track::*field = sw->field;
        edit = [field, on](ds::Track& t) { t.*field = on; };
    } else if (key == "volume") {
        double db = 0;
        if (!wholeNumber(value, db)) {
            dravkit::logError("--track-set %s: volume in dB", argument.c_str());
            return false;
        }
        db = std::clamp(db, -60.0, 12.0);
        edit = [db](ds::Track& t) { t.volumeDb = db; };
    } else if (key == "name") {
        document.commitStep("Rename Track " + label + " \"" + value + "\" (--track-set)",
                            [trackId, value](Sequence& s) { s.setTrackName(trackId, value); });
        const ds::Track* after = document.live.findTrack(trackId);
        dravkit::logMessage("tracks", "%s renamed \"%s\" (--track-set): %s", label.c_str(), value.c_str(),
                            after ? document.live.trackTitle(*after).c_str() : "-");
        return true;
    } else if (key == "color") {
        dravkit::logMessage("tracks", "--track-set %s: tracks have no colour (a clip's is its kind's): nothing changed",
                            argument.c_str());
        return true;
    } else if (key == "blend") {
        static const char* const blends[] = {"normal", "add", "screen", "multiply", "lighten", "darken"};
        if (std::find(std::begin(blends), std::end(blends), value) == std::end(blends)) {
            dravkit::logError("--track-set %s: no blend %s (normal, add, screen, multiply, lighten, darken)",
                              argument.c_str(), value.c_str());
            return false;
        }
        edit = [value](ds::Track& t) { t.blend = value; };
    } else if (!outputControl(key, value, edit, reason)) {
        dravkit::logError(
            "--track-set %s: %s (lock, follow, enable, solo, mute, volume, name, pan, opacity, blend, scale, x, y, "
            "rotation, flip-h, flip-v, grade.FIELD, grade=none, effects)",
            argument.c_str(), reason.c_str());
        return false;
    }
    document.commitStep("Track " + label + " " + key + " " + value + " (--track-set)", [edit, trackId](Sequence& s) {
        if (ds::Track* t = s.findTrack(trackId)) edit(*t);
    });
    logKeys(document.live, FxOwner{FxOwner::track, trackId}, key, value, "--track-set");
    return true;
}

}  // namespace quor
