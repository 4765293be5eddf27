#include "quor/anim/keys.h"

#include <algorithm>

#include "dravkit/sequence/keyframes.h"
#include "quor/anim/audio_fx.h"
#include "quor/anim/native_fx.h"
#include "quor/anim/short_names.h"
#include "quor/anim/values.h"

namespace quor {

bool keysEqual(const std::vector<Keyframe>& a, const std::vector<Keyframe>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].frame != b[i].frame || !(a[i].value == b[i].value)) return false;
    return true;
}

namespace {

std::vector<Keyframe>& paramKeys(ClipPart& clip, AnimParam p) { return clip.keyframes[static_cast<int>(p)]; }

bool validParam(AnimParam p) { return static_cast<int>(p) >= 0 && static_cast<int>(p) < 6; }

// Inserts or replaces the key at frame; a NaN on either side differs.
bool putKey(std::vector<Keyframe>& keys, int64_t frame, double v) {
    auto at = std::lower_bound(keys.begin(), keys.end(), frame,
                               [](const Keyframe& k, int64_t f) { return k.frame < f; });
    if (at != keys.end() && at->frame == frame) {
        if (at->value == v) return false;
        at->value = v;
        return true;
    }
    keys.insert(at, Keyframe{frame, v});
    return true;
}

std::vector<Keyframe>::iterator keyAt(std::vector<Keyframe>& keys, int64_t frame) {
    auto at = std::lower_bound(keys.begin(), keys.end(), frame,
                               [](const Keyframe& k, int64_t f) { return k.frame < f; });
    return at != keys.end() && at->frame == frame ? at : keys.end();
}

// An empty list takes the entry away.
void putList(KeyframeMap& map, const std::string& key, const std::vector<Keyframe>& keys) {
    if (keys.empty())
        map.erase(key);
    else
        map[key] = keys;
}

bool mapHasKeys(const KeyframeMap& map, const std::string& key) { return !ds::keysOf(map, key).empty(); }

const FxParamSpec* nativeParam(const NativeEffect& effect, const std::string& key, int& component) {
    const NativeFxSpec* desc = nativeFxSpecOf(effect.effect);
    return desc ? desc->paramOfChannel(key, component) : nullptr;
}

double& outputStatic(const OwnerOutput& o, const std::string& key) {
    if (key == "volumeDb") return *o.volumeDb;
    if (key == "pan") return *o.pan;
    return *o.opacity;
}

bool stopOutput(KeyframeMap& map, double& staticValue, const std::string& key, int64_t frame) {
    if (!mapHasKeys(map, key)) return false;
    staticValue = quantizeOutput(key, outputValueAt(map, key, static_cast<double>(frame), staticValue));
    map.erase(key);
    return true;
}

// Removes the key at frame; the only key stops the animation there instead.
template <typename Stop>
bool removeOrStop(std::vector<Keyframe>& keys, int64_t frame, Stop stop) {
    auto at = keyAt(keys, frame);
    if (at == keys.end()) return false;
    if (keys.size() == 1) return stop();
    keys.erase(at);
    return true;
}

bool animateParam(ClipPart& clip, AnimParam p, int64_t frame) {
    if (!validParam(p) || !paramKeys(clip, p).empty()) return false;
    return setParamKey(clip, p, frame, paramStatic(clip, p));
}

// The commands on a native effect's channel of any owner.
bool nativeCommand(NativeEffect& effect, const std::string& key, int64_t frame, KeyCommand command, double value) {
    bool animated = mapHasKeys(effect.keyframes, key);
    switch (command) {
    case KeyCommand::animate: return !animated && animate(effect, key, frame);
    case KeyCommand::keyframe: return animated && setKey(effect, key, frame, value);
    case KeyCommand::removeKeyframe: return removeKey(effect, key, frame);
    case KeyCommand::stopAnimating: return animated && stopAnimating(effect, key, frame);
    }
    return false;
}

}  // namespace

std::vector<Keyframe> keysOf(const ClipPart& clip, const AnimChannel& channel) {
    if (channel.fx.empty()) return validParam(channel.param) ? clip.keyframes[static_cast<int>(channel.param)]
                                                           : std::vector<Keyframe>{};
    if (const NativeEffect* e = findNativeEffect(clip, channel.fx)) return ds::keysOf(e->keyframes, channel.key);
    if (const Json* entry = audioFxById(clip.audioEffects, channel.fx)) return audioFxKeys(*entry, channel.key);
    return {};
}

std::vector<Keyframe> channelKeys(const Sequence& sequence, const FxOwner& owner, const AnimChannel& channel) {
    if (const Item* item = clipOwnerItem(sequence, owner)) return keysOf(item->clip, channel);
    OwnerOutput o = ownerOutput(const_cast<Sequence&>(sequence), owner);
    if (!o.keyframes) return {};
    if (channel.fx == "out") return ds::keysOf(*o.keyframes, channel.key);
    if (const NativeEffect* e = o.findNativeEffect(channel.fx)) return ds::keysOf(e->keyframes, channel.key);
    return {};
}

int keyIndexAt(const Sequence& sequence, const FxOwner& owner, const AnimChannel& channel, int64_t frame) {
    std::vector<Keyframe> keys = channelKeys(sequence, owner, channel);
    auto at = keyAt(keys, frame);
    return at == keys.end() ? -1 : static_cast<int>(at - keys.begin());
}

int keyIndexAt(const ClipPart& clip, AnimParam param, int64_t frame) {
    if (!validParam(param)) return -1;
    const auto& keys = clip.keyframes[static_cast<int>(param)];
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i].frame == frame) return static_cast<int>(i);
    return -1;
}

bool hasKeys(const ClipPart& clip, const AnimChannel& channel) { return !keysOf(clip, channel).empty(); }

bool setParamKey(ClipPart& clip, AnimParam param, int64_t frame, double value) {
    if (!validParam(param)) return false;
    return putKey(paramKeys(clip, param), frame, quantizeParamKey(param, value));
}

bool setKey(NativeEffect& effect, const std::string& key, int64_t frame, double value) {
    int component = 0;
    const FxParamSpec* param = nativeParam(effect, key, component);
    if (!param) return false;
    return putKey(effect.keyframes[key], frame, quantizeNativeKey(*param, value));
}

bool setOutputKey(KeyframeMap& keyframes, const std::string& key, int64_t frame, double value) {
    return putKey(keyframes[key], frame, quantizeOutput(key, value));
}

bool setKey(ClipPart& clip, const AnimChannel& channel, int64_t frame, double value) {
    if (channel.fx.empty()) return setParamKey(clip, channel.param, frame, value);
    if (NativeEffect* e = findNativeEffect(clip, channel.fx)) return setKey(*e, channel.key, frame, value);
    if (clip.audioEffects.kind == Json::Null) return false;
    if (!setAudioFxParam(clip.audioEffects, channel.fx, channel.key, frame, value)) return false;
    const Json* entry = audioFxById(clip.audioEffects, channel.fx);
    return entry && audioFxParamAnimated(*entry, channel.key);
}

bool setKey(Sequence& sequence, const FxOwner& owner, const AnimChannel& channel, int64_t frame, double value) {
    if (Item* item = clipOwnerItem(sequence, owner)) return setKey(item->clip, channel, frame, value);
    OwnerOutput o = ownerOutput(sequence, owner);
    if (!o.keyframes) return false;
    if (channel.fx == "out") return setOutputKey(*o.keyframes, channel.key, frame, value);
    if (NativeEffect* e = o.findNativeEffect(channel.fx)) return setKey(*e, channel.key, frame, value);
    return false;
}

bool setKeys(ClipPart& clip, const AnimChannel& channel, const std::vector<Keyframe>& keys) {
    if (keysEqual(keys, keysOf(clip, channel))) return false;
    if (channel.fx.empty()) {
        if (!validParam(channel.param)) return false;
        paramKeys(clip, channel.param) = keys;
        return true;
    }
    if (NativeEffect* e = findNativeEffect(clip, channel.fx)) {
        putList(e->keyframes, channel.key, keys);
        return true;
    }
    Json* entry = audioFxById(clip.audioEffects, channel.fx);
    if (!entry || !audioFxSpecOf(*entry)) return false;
    writeAudioFxKeys(*entry, channel.key, keys);
    return true;
}

bool setKeys(Sequence& sequence, const FxOwner& owner, const AnimChannel& channel, const std::vector<Keyframe>& keys) {
    if (Item* item = clipOwnerItem(sequence, owner)) return setKeys(item->clip, channel, keys);
    OwnerOutput o = ownerOutput(sequence, owner);
    if (!o.keyframes || keysEqual(keys, channelKeys(sequence, owner, channel))) return false;
    KeyframeMap* target = o.keyframes;
    if (channel.fx != "out") {
        NativeEffect* e = o.findNativeEffect(channel.fx);
        if (!e) return false;
        target = &e->keyframes;
    }
    putList(*target, channel.key, keys);
    return true;
}

bool stopParam(ClipPart& clip, AnimParam param, int64_t frame) {
    if (!validParam(param)) return false;
    std::vector<Keyframe>& keys = paramKeys(clip, param);
    if (keys.empty()) return false;
    double v = roundParamValue(param, ds::valueAt(keys, static_cast<double>(frame), paramStatic(clip, param)));
    setParamStatic(clip, param, v);
    keys.clear();
    return true;
}

bool stopAnimating(NativeEffect& effect, const std::string& key, int64_t frame) {
    int component = 0;
    const FxParamSpec* param = nativeParam(effect, key, component);
    if (!param || !effect.keyframes.count(key)) return false;
    double v = nativeFxValueAt(effect, *param, component, static_cast<double>(frame));
    effect.keyframes.erase(key);
    setFxStaticValue(effect, *param, component, v);
    return true;
}

bool stopAnimating(ClipPart& clip, const AnimChannel& channel, int64_t frame) {
    if (channel.fx.empty()) return stopParam(clip, channel.param, frame);
    if (!hasKeys(clip, channel)) return false;
    if (NativeEffect* e = findNativeEffect(clip, channel.fx)) return stopAnimating(*e, channel.key, frame);
    return stopAudioFxParam(clip.audioEffects, channel.fx, channel.key, frame);
}

bool stopAnimating(Sequence& sequence, const FxOwner& owner, const AnimChannel& channel, int64_t frame) {
    if (Item* item = clipOwnerItem(sequence, owner))
        return stopAnimating(item->clip, channel, frame);
    OwnerOutput o = ownerOutput(sequence, owner);
    if (!o.keyframes) return false;
    if (channel.fx == "out") return stopOutput(*o.keyframes, outputStatic(o, channel.key), channel.key, frame);
    if (NativeEffect* e = o.findNativeEffect(channel.fx)) return stopAnimating(*e, channel.key, frame);
    return false;
}

bool removeKey(NativeEffect& effect, const std::string& key, int64_t frame) {
    auto it = effect.keyframes.find(key);
    if (it == effect.keyframes.end()) return false;
    return removeOrStop(it->second, frame, [&] { return stopAnimating(effect, key, frame); });
}

bool animate(NativeEffect& effect, const std::string& key, int64_t frame) {
    int component = 0;
    const FxParamSpec* param = nativeParam(effect, key, component);
    if (!param || mapHasKeys(effect.keyframes, key)) return false;
    return setKey(effect, key, frame, fxStaticValue(effect, *param, component));
}

bool keyCommand(ClipPart& clip, const AnimChannel& channel, int64_t frame, KeyCommand command, double value) {
    bool animated = hasKeys(clip, channel);
    NativeEffect* native = channel.fx.empty() ? nullptr : findNativeEffect(clip, channel.fx);
    if (native) return nativeCommand(*native, channel.key, frame, command, value);
    switch (command) {
    case KeyCommand::animate:
        if (animated) return false;
        if (channel.fx.empty()) return animateParam(clip, channel.param, frame);
        return animateAudioFxParam(clip.audioEffects, channel.fx, channel.key, frame);
    case KeyCommand::keyframe:
        return animated && setKey(clip, channel, frame, value);
    case KeyCommand::removeKeyframe:
        if (channel.fx.empty())
            return validParam(channel.param) &&
                   removeOrStop(paramKeys(clip, channel.param), frame, [&] { return stopParam(clip, channel.param, frame); });
        return removeAudioFxKey(clip.audioEffects, channel.fx, channel.key, frame);
    case KeyCommand::stopAnimating:
        return stopAnimating(clip, channel, frame);
    }
    return false;
}

bool outputKeyCommand(KeyframeMap& keyframes, double& staticValue, const std::string& key, int64_t frame,
                      KeyCommand command) {
    bool animated = mapHasKeys(keyframes, key);
    switch (command) {
    case KeyCommand::animate: return !animated && setOutputKey(keyframes, key, frame, staticValue);
    case KeyCommand::keyframe:
        return animated &&
               setOutputKey(keyframes, key, frame, outputValueAt(keyframes, key, static_cast<double>(frame), staticValue));
    case KeyCommand::removeKeyframe: {
        if (!animated) return false;
        return removeOrStop(keyframes[key], frame, [&] { return stopOutput(keyframes, staticValue, key, frame); });
    }
    case KeyCommand::stopAnimating: return stopOutput(keyframes, staticValue, key, frame);
    }
    return false;
}

bool applyKeyCommand(Sequence& sequence, const FxOwner& owner, const AnimChannel& channel, int64_t timelineFrame,
                     KeyCommand command) {
    if (Item* item = clipOwnerItem(sequence, owner)) {
        int64_t frame = keyFrameOf(sequence, owner, timelineFrame);
        double value = valueAtMedia(item->clip, channel, static_cast<double>(frame));
        return keyCommand(item->clip, channel, frame, command, value);
    }
    OwnerOutput o = ownerOutput(sequence, owner);
    if (!o.keyframes) return false;
    if (channel.fx == "out")
        return outputKeyCommand(*o.keyframes, outputStatic(o, channel.key), channel.key, timelineFrame, command);
    NativeEffect* e = o.findNativeEffect(channel.fx);
    if (!e) return false;
    int component = 0;
    const FxParamSpec* param = nativeParam(*e, channel.key, component);
    double value = param ? nativeFxValueAt(*e, *param, component, static_cast<double>(timelineFrame)) : 0;
    return nativeCommand(*e, channel.key, timelineFrame, command, value);
}

KeyCommand keyCommandFor(bool animated, bool keyAtPlayhead, bool stopModifier) {
    if (!animated) return KeyCommand::animate;
    if (stopModifier) return KeyCommand::stopAnimating;
    return keyAtPlayhead ? KeyCommand::removeKeyframe : KeyCommand::keyframe;
}

const char* keyCommandLabel(KeyCommand command) {
    switch (command) {
    case KeyCommand::animate: return "Animate";
    case KeyCommand::keyframe: return "Keyframe";
    case KeyCommand::removeKeyframe: return "Remove Keyframe";
    case KeyCommand::stopAnimating: return "Stop Animating";
    }
    return "";
}

const char* keyCommandStatus(KeyCommand command) {
    switch (command) {
    case KeyCommand::animate: return "on";
    case KeyCommand::keyframe: return "keyframe added";
    case KeyCommand::removeKeyframe: return "keyframe removed";
    case KeyCommand::stopAnimating: return "off";
    }
    return "";
}

}  // namespace quor
