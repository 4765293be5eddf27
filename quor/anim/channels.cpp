#include "quor/anim/channels.h"

#include <cmath>

#include "dravkit/sequence/keyframes.h"
#include "dravkit/sequence/rounding.h"
#include "quor/anim/audio_fx.h"
#include "quor/anim/native_fx.h"
#include "quor/anim/short_names.h"

namespace quor {

namespace {

constexpr const char* kShortNames[6] = {"volume", "scale", "x", "y", "rotation", "opacity"};
const char* const kSeparator = " \xC2\xB7 ";  // space, U+00B7, space

OwnerOutput outputOf(ds::Track& t) {
    return {&t.opacity, &t.volumeDb, &t.pan, &t.keyframes, &t.nativeEffects};
}

// Reading through the mutable resolver: nothing is written.
OwnerOutput constOutput(const Sequence& sequence, const FxOwner& owner) {
    return ownerOutput(const_cast<Sequence&>(sequence), owner);
}

std::string fileNameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void appendAnimatedKeys(const NativeEffect& effect, std::vector<AnimChannel>& out) {
    for (const std::string& key : animatedKeysOf(effect)) out.push_back({AnimParam::gainDb, effect.uid, key});
}

std::string nativeChannelName(const NativeEffect& effect, const std::string& key) {
    const NativeFxSpec* desc = nativeFxSpecOf(effect.effect);
    int component = 0;
    const FxParamSpec* param = desc ? desc->paramOfChannel(key, component) : nullptr;
    return nativeFxName(effect.effect) + kSeparator + (param ? fxChannelLabel(*param, component) : key);
}

}  // namespace

NativeEffect* OwnerOutput::findNativeEffect(const std::string& uid) const {
    if (!nativeEffects) return nullptr;
    for (NativeEffect& e : *nativeEffects)
        if (e.uid == uid) return &e;
    return nullptr;
}

OwnerOutput ownerOutput(Sequence& sequence, const FxOwner& owner) {
    switch (owner.kind) {
    case FxOwner::track:
        if (ds::Track* t = sequence.findTrack(owner.id)) return outputOf(*t);
        break;
    case FxOwner::master: {
        ds::MasterOutput& m = sequence.master;
        return {&m.opacity, &m.volumeDb, &m.pan, &m.keyframes, &m.nativeEffects};
    }
    case FxOwner::group:
        for (ds::SourceGroup& g : sequence.sourceGroups)
            if (g.id == owner.id) return {&g.opacity, &g.volumeDb, &g.pan, &g.keyframes, &g.nativeEffects};
        break;
    default: break;
    }
    return {};
}

bool ownerExists(const Sequence& sequence, const FxOwner& owner) {
    if (owner.kind == FxOwner::clip) return sequence.findItem(owner.id) != nullptr;
    return constOutput(sequence, owner).keyframes != nullptr;
}

bool parseOwner(const Sequence& sequence, const std::string& text, FxOwner& out) {
    if (text == "master") {
        out = {FxOwner::master, ""};
        return true;
    }
    for (const ds::Track& t : sequence.tracks) {
        if (sequence.trackLabel(t) == text) {
            out = {FxOwner::track, t.id};
            return true;
        }
    }
    for (const ds::SourceGroup& g : sequence.sourceGroups) {
        if (g.id == text) {
            out = {FxOwner::group, text};
            return true;
        }
    }
    if (sequence.findItem(text)) {
        out = {FxOwner::clip, text};
        return true;
    }
    return false;
}

namespace {

// fx, a dot and key, split at the first dot, both sides non-empty.
bool parseDotted(const std::string& text, AnimChannel& out) {
    size_t dot = text.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) return false;
    out = {AnimParam::gainDb, text.substr(0, dot), text.substr(dot + 1)};
    return true;
}

}  // namespace

bool parseClipChannel(const std::string& text, AnimChannel& out) {
    for (AnimParam p : animParams()) {
        if (text == animParamShortName(p) || text == ds::animParamKey(p)) {
            out = {p, "", ""};
            return true;
        }
    }
    return parseDotted(text, out);
}

bool parseChannel(const FxOwner& owner, const std::string& text, AnimChannel& out) {
    if (owner.kind == FxOwner::clip) return parseClipChannel(text, out);
    std::string key;
    if (outputKeyOf(text, key)) {
        out = {AnimParam::gainDb, "out", key};
        return true;
    }
    AnimChannel dotted;
    if (!parseDotted(text, dotted) || dotted.fx == "out") return false;
    out = dotted;
    return true;
}

std::string channelText(const AnimChannel& channel) {
    if (channel.fx == "out") return outputKeyName(channel.key);
    if (channel.fx.empty()) return animParamShortName(channel.param);
    return channel.fx + "." + channel.key;
}

std::string channelKey(const AnimChannel& channel) {
    if (channel.fx == "out") return channel.key;
    if (channel.fx.empty()) return animParamShortName(channel.param);
    return channel.fx + "." + channel.key;
}

bool sameChannel(const AnimChannel& a, const AnimChannel& b) {
    if (a.fx.empty() || b.fx.empty()) return a.fx.empty() && b.fx.empty() && a.param == b.param;
    return a.fx == b.fx && a.key == b.key;
}

std::vector<std::string> animatedKeysOf(const NativeEffect& effect) {
    std::vector<std::string> out;
    auto animated = [&](const std::string& key) {
        auto it = effect.keyframes.find(key);
        return it != effect.keyframes.end() && !it->second.empty();
    };
    if (const NativeFxSpec* desc = nativeFxSpecOf(effect.effect)) {
        for (const FxParamSpec& p : desc->params)
            for (const std::string& key : fxParamChannels(p))
                if (animated(key)) out.push_back(key);
        return out;
    }
    for (const auto& [key, keys] : effect.keyframes)
        if (!keys.empty()) out.push_back(key);
    return out;
}

std::vector<AnimChannel> animatedChannels(const ClipPart& clip) {
    std::vector<AnimChannel> out;
    for (AnimParam p : animParams())
        if (!clip.keyframes[static_cast<int>(p)].empty()) out.push_back({p, "", ""});
    for (const NativeEffect& e : clip.nativeEffects) appendAnimatedKeys(e, out);
    if (clip.audioEffects.kind == ds::Json::Array) {
        for (const ds::Json& entry : clip.audioEffects.elements) {
            const AudioFxSpec* desc = audioFxSpecOf(entry);
            const ds::Json* id = entry.find("id");
            if (!desc || !id || id->kind != ds::Json::String) continue;
            for (const AudioFxParamSpec& p : desc->params)
                if (audioFxParamAnimated(entry, p.key)) out.push_back({AnimParam::gainDb, id->text, p.key});
        }
    }
    return out;
}

std::vector<AnimChannel> ownerChannels(const ds::KeyframeMap& keyframes, const std::vector<NativeEffect>& effects) {
    std::vector<AnimChannel> out;
    for (const std::string& key : outputKeys())
        if (!ds::keysOf(keyframes, key).empty()) out.push_back({AnimParam::gainDb, "out", key});
    for (const NativeEffect& e : effects) appendAnimatedKeys(e, out);
    return out;
}

std::vector<AnimChannel> outputChannels(Sequence& sequence, const FxOwner& owner) {
    OwnerOutput o = ownerOutput(sequence, owner);
    if (!o.keyframes) return {};
    return ownerChannels(*o.keyframes, *o.nativeEffects);
}

std::vector<AnimChannel> animatedChannels(const Sequence& sequence, const FxOwner& owner) {
    if (owner.kind == FxOwner::clip) {
        const Item* item = sequence.findItem(owner.id);
        if (!item || item->kind != ds::ItemKind::clip) return {};
        return animatedChannels(item->clip);
    }
    return outputChannels(const_cast<Sequence&>(sequence), owner);
}

std::string animTargetTitle(const Sequence& sequence, const FxOwner& owner) {
    switch (owner.kind) {
    case FxOwner::track:
        if (const ds::Track* t = sequence.findTrack(owner.id)) return sequence.trackName(*t);
        return owner.id;
    case FxOwner::master: return "Master";
    case FxOwner::group:
        for (const ds::SourceGroup& g : sequence.sourceGroups)
            if (g.id == owner.id) return g.name;
        return owner.id;
    default: break;
    }
    const Item* item = sequence.findItem(owner.id);
    if (!item) return owner.id;
    if (!item->name.empty()) return item->name;
    if (!item->clip.source.path.empty()) return fileNameOf(item->clip.source.path);
    return item->id;
}

std::string animTargetLabel(const Sequence& sequence, const FxOwner& owner) {
    if (owner.kind == FxOwner::track) {
        const ds::Track* t = sequence.findTrack(owner.id);
        return t ? sequence.trackLabel(*t) : owner.id;
    }
    if (owner.kind == FxOwner::master) return "master";
    return owner.id;
}

std::string channelName(const ClipPart& clip, const AnimChannel& channel) {
    if (channel.fx.empty()) return ds::animParamName(channel.param);
    if (const NativeEffect* e = findNativeEffect(clip, channel.fx)) return nativeChannelName(*e, channel.key);
    ClipAudioFxParam a = audioFxParam(clip, channel);
    if (a.entry) return audioFxTitle(*a.entry) + kSeparator + (a.param ? a.param->label : channel.key);
    return channel.fx + kSeparator + channel.key;
}

std::string animTargetName(const Sequence& sequence, const FxOwner& owner, const AnimChannel& channel) {
    if (const Item* item = clipOwnerItem(sequence, owner)) return channelName(item->clip, channel);
    if (channel.fx == "out") return outputKeyTitle(channel.key);
    if (const NativeEffect* e = constOutput(sequence, owner).findNativeEffect(channel.fx))
        return nativeChannelName(*e, channel.key);
    return channel.fx + kSeparator + channel.key;
}

const NativeEffect* findNativeEffect(const ClipPart& clip, const std::string& uid) {
    for (const NativeEffect& e : clip.nativeEffects)
        if (e.uid == uid) return &e;
    return nullptr;
}

NativeEffect* findNativeEffect(ClipPart& clip, const std::string& uid) {
    return const_cast<NativeEffect*>(findNativeEffect(static_cast<const ClipPart&>(clip), uid));
}

ClipAudioFxParam audioFxParam(const ClipPart& clip, const AnimChannel& channel) {
    ClipAudioFxParam out;
    if (channel.fx.empty() || clip.audioEffects.kind != ds::Json::Array) return out;
    out.entry = audioFxById(clip.audioEffects, channel.fx);
    if (!out.entry) return out;
    out.desc = audioFxSpecOf(*out.entry);
    if (out.desc) out.param = out.desc->param(channel.key);
    return out;
}

bool clipHas(bool picture, const Item& item) {
    if (item.kind != ds::ItemKind::clip) return false;
    return picture ? item.clip.picture : item.clip.sound;
}

const std::vector<std::string>& outputKeys() {
    static const std::vector<std::string> keys{"opacity", "volumeDb", "pan"};
    return keys;
}

bool outputKeyOf(const std::string& name, std::string& key) {
    for (const std::string& k : outputKeys()) {
        if (name == k || name == outputKeyName(k)) {
            key = k;
            return true;
        }
    }
    return false;
}

std::string outputKeyTitle(const std::string& key) {
    if (key == "volumeDb") return "Volume";
    if (key == "pan") return "Pan";
    return "Opacity";
}

std::string outputKeyName(const std::string& key) {
    if (key == "volumeDb") return "volume";
    if (key == "pan") return "pan";
    if (key == "opacity") return "opacity";
    return key;
}

const char* animParamShortName(AnimParam param) {
    int i = static_cast<int>(param);
    return kShortNames[i >= 0 && i < 6 ? i : 0];
}

const std::vector<AnimParam>& animParams() {
    static const std::vector<AnimParam> params{AnimParam::gainDb, AnimParam::scale,       AnimParam::x,
                                               AnimParam::y,      AnimParam::rotationDeg, AnimParam::opacity};
    return params;
}

const Item* clipOwnerItem(const Sequence& sequence, const FxOwner& owner) {
    return owner.kind == FxOwner::clip ? sequence.findItem(owner.id) : nullptr;
}

Item* clipOwnerItem(Sequence& sequence, const FxOwner& owner) {
    return owner.kind == FxOwner::clip ? sequence.findItem(owner.id) : nullptr;
}

int64_t keyFrameOf(const Sequence& sequence, const FxOwner& owner, int64_t frame) {
    const Item* item = clipOwnerItem(sequence, owner);
    return item ? item->sourceFrameAt(frame) : frame;
}

int64_t timelineFrameOfKey(const Sequence& sequence, const FxOwner& owner, int64_t frame) {
    const Item* item = clipOwnerItem(sequence, owner);
    return item ? ds::roundHalfAway(item->timelineFrameOf(static_cast<double>(frame))) : frame;
}

bool keyFrameRange(const Sequence& sequence, const FxOwner& owner, int64_t& first, int64_t& last) {
    if (const Item* item = clipOwnerItem(sequence, owner)) {
        int64_t end = 0;
        item->sourceSpan(first, end);
        last = std::max(first, end - 1);
        return true;
    }
    if (!constOutput(sequence, owner).keyframes) return false;
    int64_t length = sequence.endFrame();
    first = 0;
    last = length <= 1 ? 0 : length - 1;
    return true;
}

}  // namespace quor
