#include "quor/anim/audio_fx_targets.h"

#include <cmath>

#include "dravkit/log.h"
#include "quor/anim/audio_fx.h"
#include "quor/app/quor_app.h"
#include "quor/automation/output_setters.h"

namespace quor {

namespace ds = dravkit::sequence;
namespace afx = dravkit::audiofx;
using ds::Json;

const char* audioFxKindWord(int kind) {
    switch (kind) {
        case AudioFxTarget::clip: return "clip";
        case AudioFxTarget::track: return "track";
        case AudioFxTarget::master: return "master";
        case AudioFxTarget::group: return "group";
        default: return "";
    }
}

std::string audioFxTargetKey(const AudioFxTarget& target) {
    return target.kind == AudioFxTarget::master ? std::string("master") : target.id;
}

AudioFxTarget audioFxTargetFor(const QuorApp& app, int kind, const std::string& id) {
    const ds::Sequence& s = app.document.live;
    AudioFxTarget target{kind, kind == AudioFxTarget::master ? std::string() : id, id};
    if (kind == AudioFxTarget::master) target.label = "the master";
    else if (const ds::Track* t = kind == AudioFxTarget::track ? s.findTrack(id) : nullptr) target.label = s.trackLabel(*t);
    else if (const ds::SourceGroup* g = kind == AudioFxTarget::group ? s.findGroup(id) : nullptr) target.label = g->name;
    else if (const ds::Item* item = kind == AudioFxTarget::clip ? s.findItem(id) : nullptr)
        if (!item->name.empty()) target.label = id + " " + item->name;
    return target;
}

bool audioFxTargetOf(const QuorApp& app, const std::string& text, AudioFxTarget& target, std::string& error) {
    const ds::Sequence& s = app.document.live;
    if (text == "master") {
        target = audioFxTargetFor(app, AudioFxTarget::master, "");
        return true;
    }
    // A track by its id or short label only: names are free text and may
    // read like another target.
    for (const ds::Track& t : s.tracks)
        if (t.id == text || s.trackLabel(t) == text) {
            target = audioFxTargetFor(app, AudioFxTarget::track, t.id);
            return true;
        }
    for (const ds::SourceGroup& g : s.sourceGroups)
        if (g.id == text || g.name == text) {
            target = audioFxTargetFor(app, AudioFxTarget::group, g.id);
            return true;
        }
    const ds::Item* item = s.findItem(text);
    if (!item || item->kind != ds::ItemKind::clip) {
        error = "no clip, track, group or master " + text;
        return false;
    }
    if (!carriesSound(*item, app.clipMedia())) {
        error = text + " plays no sound";
        return false;
    }
    target = audioFxTargetFor(app, AudioFxTarget::clip, item->id);
    return true;
}

template <typename S>
static auto chainIn(S& s, const AudioFxTarget& target) -> decltype(&s.master.audioEffects) {
    switch (target.kind) {
        case AudioFxTarget::clip: {
            auto* item = s.findItem(target.id);
            return item && item->kind == ds::ItemKind::clip ? &item->clip.audioEffects : nullptr;
        }
        case AudioFxTarget::track: {
            auto* track = s.findTrack(target.id);
            return track ? &track->audioEffects : nullptr;
        }
        case AudioFxTarget::master: return &s.master.audioEffects;
        case AudioFxTarget::group: {
            auto* group = s.findGroup(target.id);
            return group ? &group->audioEffects : nullptr;
        }
        default: return nullptr;
    }
}

const Json* audioFxChainIn(const ds::Sequence& s, const AudioFxTarget& target) { return chainIn(s, target); }
Json* audioFxChainIn(ds::Sequence& s, const AudioFxTarget& target) { return chainIn(s, target); }

const Json* audioFxTargetItem(const QuorApp& app, const AudioFxTarget& target) {
    return audioFxChainIn(app.document.live, target);
}

bool audioFxTimeOf(const QuorApp& app, const AudioFxTarget& target, std::int64_t frame, std::int64_t& time) {
    if (target.kind != AudioFxTarget::clip) {
        time = frame;
        return true;
    }
    const ds::Item* item = app.document.live.findItem(target.id);
    if (!item || item->kind != ds::ItemKind::clip || frame < item->start || frame >= item->start + item->duration)
        return false;
    time = item->sourceFrameAt(frame);
    return true;
}

std::string updatedAudioFxRecent(const std::string& stored, const std::string& key) {
    std::vector<std::string> keys{key};
    std::size_t from = 0;
    while (from <= stored.size() && keys.size() < 4) {
        std::size_t end = stored.find('\n', from);
        if (end == std::string::npos) end = stored.size();
        const std::string k = stored.substr(from, end - from);
        bool known = k.empty();
        for (const std::string& have : keys) known = known || have == k;
        if (!known) keys.push_back(k);
        from = end + 1;
    }
    if (keys.size() > 3) keys.resize(3);
    std::string joined;
    for (const std::string& k : keys) joined += (joined.empty() ? "" : "\n") + k;
    return joined;
}

std::string& audioFxRecent() {
    static std::string recent;
    return recent;
}

bool QuorApp::editAudioFx(const AudioFxTarget& target, const std::string& label,
                          const std::function<bool(Json&)>& edit, bool drag) {
    const std::uint64_t before = document.changeCounter;
    switch (target.kind) {
        case AudioFxTarget::clip:
            editClips({target.id}, label, [&](ds::Item& item) {
                return item.kind == ds::ItemKind::clip && edit(item.clip.audioEffects);
            }, drag);
            break;
        case AudioFxTarget::track:
            editTrack(target.id, label, [&](ds::Track& t) { return edit(t.audioEffects); }, drag);
            break;
        case AudioFxTarget::group:
            editGroup(target.id, label, [&](ds::SourceGroup& g) { return edit(g.audioEffects); }, drag);
            break;
        case AudioFxTarget::master: {
            Json copy = document.live.master.audioEffects;
            if (!edit(copy)) return false;
            commitOrJoin(label, [&](ds::Sequence& s) { s.master.audioEffects = copy; }, drag);
            break;
        }
        default: return false;
    }
    return document.changeCounter != before;
}

void QuorApp::openLastAudioFxPalette(const AudioFxTarget& target, const std::string& why) {
    const Json* chain = audioFxTargetItem(*this, target);
    if (!chain || chain->kind != Json::Array || chain->elements.empty()) return;
    const std::size_t index = chain->elements.size() - 1;
    const Json& entry = chain->elements[index];
    audioFxMenu.lastPalette = {target, audioFxIdOf(entry, index), index, audioFxTitle(entry)};
    dravkit::logMessage("audiofx", "palette of %s's %s (%s)", target.label.c_str(),
                        audioFxMenu.lastPalette.title.c_str(), why.c_str());
    if (audioFxMenu.openPalette) audioFxMenu.openPalette(audioFxMenu.lastPalette, why);
}

namespace {

const char* const kSetUsage = "expects TARGET:ID:PARAM=VALUE[@SECONDS]";

// A finite number written in decimals, read in the C locale's form only.
bool decimalNumber(const std::string& text, double& out) {
    if (text.find_first_not_of("+-.0123456789eE") != std::string::npos) return false;
    return wholeNumber(text, out);
}

std::string kindsAndPresets() {
    std::string kinds, presets;
    for (const afx::EffectSpec& e : afx::effects()) kinds += (kinds.empty() ? "" : ", ") + e.id;
    // Written as they are typed after the kind.
    for (const afx::Preset& p : afx::presets()) presets += (presets.empty() ? "" : ", ") + p.effectId + "/" + p.key;
    return kinds + "; presets " + presets;
}

// Keys beyond ±2^53 frames would not survive as doubles.
constexpr double kFrameLimit = 9007199254740992.0;

}  // namespace

bool QuorApp::runAudioFx(const std::string& text, bool add) {
    const char* verb = add ? "add" : "set";
    const std::size_t colon = text.find(':');
    AudioFxTarget target;
    std::string error;
    if (colon == std::string::npos) error = add ? "expects TARGET:KIND[/PRESET]" : kSetUsage;
    else audioFxTargetOf(*this, text.substr(0, colon), target, error);
    if (!error.empty()) {
        dravkit::logError("--audio-fx-%s %s: %s", verb, text.c_str(), error.c_str());
        return false;
    }
    const std::string rest = text.substr(colon + 1);
    const auto summary = [&] {
        const Json* chain = audioFxTargetItem(*this, target);
        return chain ? audioFxSummary(*chain) : std::string("none");
    };

    if (add) {
        if (rest.rfind("au:", 0) == 0) {
            dravkit::logError("--audio-fx-add %s: no Audio Unit effect %s on this PC (aufx/SUBT/MANU: the Effects "
                              "browser's Audio FX)", text.c_str(), rest.substr(3).c_str());
            return false;
        }
        const std::size_t slash = rest.find('/');
        const std::string kind = rest.substr(0, slash);
        const std::string preset = slash == std::string::npos ? "" : rest.substr(slash + 1);
        const afx::EffectSpec* effectInfo = afx::findEffect(kind);
        if (!effectInfo || (slash != std::string::npos && !afx::findPreset(kind, preset))) {
            dravkit::logError("--audio-fx-add %s: kinds %s", text.c_str(), kindsAndPresets().c_str());
            return false;
        }
        std::string added;
        editAudioFx(target, "Add " + effectInfo->name, [&](Json& chain) {
            added = addAudioFx(chain, kind, preset);
            return !added.empty();
        }, false);
        dravkit::logMessage("audiofx", "--audio-fx-add %s: %s's sound: %s", text.c_str(), target.label.c_str(),
                            summary().c_str());
        if (added.empty()) return false;
        openLastAudioFxPalette(target, "--audio-fx-add");
        return true;
    }

    const std::size_t c = rest.find(':'), eq = rest.find('=');
    if (c == std::string::npos || eq == std::string::npos || eq < c) {
        dravkit::logError("--audio-fx-set %s: %s", text.c_str(), kSetUsage);
        return false;
    }
    const std::string id = rest.substr(0, c), param = rest.substr(c + 1, eq - c - 1);
    std::string valueText = rest.substr(eq + 1), secondsText;
    const std::size_t at = valueText.find('@');
    if (at != std::string::npos) secondsText = valueText.substr(at + 1), valueText.resize(at);
    double value = 0, seconds = -1;
    const double fps = document.live.rate.den < 1 ? 25.0 : double(document.live.rate.num) / double(document.live.rate.den);
    if (!decimalNumber(valueText, value) || (at != std::string::npos && !decimalNumber(secondsText, seconds)) ||
        (seconds >= 0 && !(std::fabs(std::round(seconds * fps)) <= kFrameLimit))) {
        dravkit::logError("--audio-fx-set %s: %s", text.c_str(), kSetUsage);
        return false;
    }

    const Json* chain = audioFxTargetItem(*this, target);
    const Json* entry = chain ? audioFxById(*chain, id) : nullptr;
    const auto noEffect = [&] {
        dravkit::logError("--audio-fx-set %s: no effect of ours %s on %s with a parameter %s (%s)", text.c_str(),
                          id.c_str(), target.label.c_str(), param.c_str(), summary().c_str());
        return false;
    };
    if (!entry) return noEffect();

    bool changed = false;
    if (param == "on") {
        const bool on = value >= 0.5;
        changed = editAudioFx(target, on ? "Switch On" : "Switch Off",
                              [&](Json& ch) { return setAudioFxEnabled(ch, id, on); }, false);
    } else if (isAudioUnitFx(*entry)) {
        // No unit lists its parameters here: the address is used as written.
        changed = editAudioFx(target, "Change " + param, [&](Json& ch) {
            Json* e = audioFxById(ch, id);
            if (!e) return false;
            const Json* params = e->find("params");
            const Json* old = params ? params->find(param) : nullptr;
            if (old && old->kind == Json::Number && old->number == value) return false;
            if (!params || params->kind != Json::Object) e->set("params", Json::makeObject());
            e->find("params")->set(param, Json::makeNumber(value));
            return true;
        }, false);
    } else {
        const AudioFxSpec* effectInfo = audioFxSpecOf(*entry);
        if (!effectInfo || !effectInfo->param(param)) return noEffect();
        if (seconds >= 0) {
            const std::int64_t frame = std::int64_t(std::llround(seconds * fps));
            std::int64_t time = frame;
            if (!audioFxTimeOf(*this, target, frame, time)) {
                dravkit::logError("--audio-fx-set %s: %.3f s is off %s", text.c_str(), seconds, target.label.c_str());
                return false;
            }
            changed = editAudioFx(target, dravkit::formatString("%s Keyframe", param.c_str()), [&](Json& ch) {
                const bool keyed = animateAudioFxParam(ch, id, param, time);
                return setAudioFxParam(ch, id, param, time, value) || keyed;
            }, false);
        } else {
            changed = editAudioFx(target, "Change " + param,
                                  [&](Json& ch) { return setAudioFxFixedValue(ch, id, param, value); }, false);
        }
    }
    dravkit::logMessage("audiofx", "--audio-fx-set %s: %s (%s's sound: %s)", text.c_str(), changed ? "set" : "as it was",
                        target.label.c_str(), summary().c_str());
    return true;
}

}  // namespace quor
