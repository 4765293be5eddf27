// The audio-effect palettes' edits of a chain: a value set from a knob, a
// field or a band point, and the keyframe diamond at the playhead.
#include <cmath>

#include "dravkit/log.h"
#include "quor/anim/audio_fx.h"
#include "quor/app/quor_app.h"
#include "quor/audio/app_playback.h"

namespace quor {

namespace ds = dravkit::sequence;
using ds::Json;

namespace {

struct Found {
    const Json* entry = nullptr;
    const AudioFxParamSpec* param = nullptr;
};

Found findParam(const QuorApp& app, const AudioFxTarget& target, const std::string& entryId, const std::string& key) {
    Found f;
    const Json* chain = audioFxTargetItem(app, target);
    f.entry = chain ? audioFxById(*chain, entryId) : nullptr;
    const AudioFxSpec* desc = f.entry && !isAudioUnitFx(*f.entry) ? audioFxSpecOf(*f.entry) : nullptr;
    f.param = desc ? desc->param(key) : nullptr;
    return f;
}

}  // namespace

bool QuorApp::audioFxPut(const AudioFxTarget& target, const std::string& entryId, const std::string& key,
                         double value, bool merge, const std::string& via) {
    const Found f = findParam(*this, target, entryId, key);
    if (!f.param || !std::isfinite(value)) return false;
    const bool animated = audioFxParamAnimated(*f.entry, key);
    std::int64_t local = 0;
    // A key needs a frame of the owner's own: none while the playhead is off a clip.
    if (animated && !audioFxTimeOf(*this, target, playhead, local)) return false;
    const bool changed = editAudioFx(target, "Change " + f.param->label, [&](Json& chain) {
        return animated ? setAudioFxParam(chain, entryId, key, local, value)
                        : setAudioFxFixedValue(chain, entryId, key, value);
    }, merge);
    if (changed && !merge)
        dravkit::logMessage("audiofx", "%s's %s: %s %s (%s)", target.label.c_str(), entryId.c_str(),
                            f.param->label.c_str(), animated ? "keyed at the playhead" : "changed", via.c_str());
    return changed;
}

std::string QuorApp::audioFxDiamond(const AudioFxTarget& target, const std::string& entryId, const std::string& key,
                                    bool alt, const std::string& via) {
    const Found f = findParam(*this, target, entryId, key);
    if (!f.param || !f.param->keyable) return key + ": no keyframes for it here";
    const std::string& name = f.param->label;
    std::int64_t local = 0;
    if (!audioFxTimeOf(*this, target, playhead, local)) {
        const std::string refusal = name + ": put the playhead over the clip first";
        showMessage(refusal, 1);
        dravkit::logMessage("audiofx", "%s (%s)", refusal.c_str(), via.c_str());
        return refusal;
    }
    const bool animated = audioFxParamAnimated(*f.entry, key);
    std::string label, done;
    const double here = audioFxParamAt(*f.entry, key, double(local));
    std::function<bool(Json&)> edit;
    if (!animated) {
        if (alt) return {};  // already fixed
        label = "Animate " + name, done = "animated, a keyframe at the playhead";
        edit = [&](Json& chain) { return animateAudioFxParam(chain, entryId, key, local); };
    } else if (alt) {
        label = "Stop Animating " + name, done = "fixed at its value at the playhead";
        edit = [&](Json& chain) { return stopAudioFxParam(chain, entryId, key, local); };
    } else if (audioFxHasKeyAt(*f.entry, key, local)) {
        label = "Remove " + name + " Keyframe";
        done = audioFxKeyCount(*f.entry, key) == 1 ? "its only keyframe removed, fixed" : "keyframe removed";
        edit = [&](Json& chain) { return removeAudioFxKey(chain, entryId, key, local); };
    } else {
        label = "Add " + name + " Keyframe", done = "keyframe added at the playhead";
        edit = [&](Json& chain) { return setAudioFxParam(chain, entryId, key, local, here); };
    }
    if (!editAudioFx(target, label, edit, false)) return {};
    const std::string text = target.label + "'s " + name + ": " + done;
    dravkit::logMessage("audiofx", "%s (%s)", text.c_str(), via.c_str());
    showMessage(text, 0);
    return {};
}

std::string QuorApp::audioFxKeyOf(const AudioFxTarget& target, const std::string& entryId) const {
    const std::string prefix = playback ? playback->builder.chainPrefix : std::string();
    switch (target.kind) {
        case AudioFxTarget::master: return prefix + "m:" + entryId;
        case AudioFxTarget::track: return prefix + "t:" + target.id + ":" + entryId;
        case AudioFxTarget::clip: return prefix + "c:" + target.id + ":" + entryId;
        default: return {};
    }
}

}  // namespace quor
