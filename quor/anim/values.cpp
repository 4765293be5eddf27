#include "quor/anim/values.h"

#include <algorithm>
#include <cmath>

#include "dravkit/log.h"
#include "dravkit/sequence/keyframes.h"
#include "dravkit/sequence/rounding.h"
#include "quor/anim/audio_fx.h"
#include "quor/anim/native_fx.h"
#include "quor/anim/short_names.h"

namespace quor {

namespace {

const ValueSpec kFallback{0, 1, 100, "%", 0};

int paramIndex(AnimParam p) { return static_cast<int>(p); }

double clampSpec(const ValueSpec& desc, double v) { return std::min(std::max(v, desc.min), desc.max); }

// round(v x f) / f with halves away from zero.
double roundTo(double v, double f) {
    if (!(f > 0) || !std::isfinite(f)) return v;
    return static_cast<double>(ds::roundHalfAway(v * f)) / f;
}

double factorOf(const ValueSpec& desc) { return std::pow(10.0, desc.decimals) * desc.scale; }

// The effect and parameter that a channel of an effect list names.
struct NativeChannel {
    const NativeEffect* effect = nullptr;
    const FxParamSpec* param = nullptr;
    int component = 0;
};

NativeChannel nativeChannel(const NativeEffect* effect, const std::string& key) {
    NativeChannel out;
    if (!effect) return out;
    const NativeFxSpec* desc = nativeFxSpecOf(effect->effect);
    const FxParamSpec* param = desc ? desc->paramOfChannel(key, out.component) : nullptr;
    if (param) {
        out.effect = effect;
        out.param = param;
    }
    return out;
}

ValueSpec nativeSpec(const FxParamSpec& p) {
    return {p.min, p.max, p.scale, p.unit, p.kind == FxParamSpec::colour ? 0 : p.decimals};
}

ValueSpec audioSpec(const AudioFxParamSpec& p) { return {p.min, p.max, 1, p.unit, p.decimals}; }

double nativeDefault(const NativeChannel& n) {
    const std::vector<double>& d = n.param->defaults;
    return static_cast<size_t>(n.component) < d.size() ? d[n.component] : 0;
}

// Output fields of an owner by key.
double* outputField(const OwnerOutput& o, const std::string& key) {
    if (key == "volumeDb") return o.volumeDb;
    if (key == "pan") return o.pan;
    return o.opacity;
}

}  // namespace

const ValueSpec& animParamSpec(AnimParam param) {
    static const ValueSpec specs[6] = {
        {-60, 24, 1, "dB", 1},          {0.25, 4, 100, "%", 1}, {-100, 100, 1, "%", 1},
        {-100, 100, 1, "%", 1},         {-180, 180, 1, "\xC2\xB0", 1}, {0, 1, 100, "%", 1},
    };
    int i = paramIndex(param);
    return specs[i >= 0 && i < 6 ? i : 0];
}

const ValueSpec& outputValueSpec(const std::string& key) {
    static const ValueSpec volume{-60, 12, 1, "dB", 1};
    static const ValueSpec pan{-1, 1, 100, "L/R", 0};
    static const ValueSpec opacity{0, 1, 100, "%", 0};
    if (key == "volumeDb") return volume;
    if (key == "pan") return pan;
    return opacity;
}

ValueSpec valueSpec(const ClipPart& clip, const AnimChannel& channel) {
    if (channel.fx.empty()) return animParamSpec(channel.param);
    if (NativeChannel n = nativeChannel(findNativeEffect(clip, channel.fx), channel.key); n.param)
        return nativeSpec(*n.param);
    if (ClipAudioFxParam a = audioFxParam(clip, channel); a.param) return audioSpec(*a.param);
    return kFallback;
}

ValueSpec valueSpecOf(const Sequence& sequence, const FxOwner& owner, const AnimChannel& channel) {
    if (const Item* item = clipOwnerItem(sequence, owner)) return valueSpec(item->clip, channel);
    if (channel.fx == "out") return outputValueSpec(channel.key);
    OwnerOutput o = ownerOutput(const_cast<Sequence&>(sequence), owner);
    if (NativeChannel n = nativeChannel(o.findNativeEffect(channel.fx), channel.key); n.param)
        return nativeSpec(*n.param);
    return kFallback;
}

double paramStatic(const ClipPart& clip, AnimParam param) {
    switch (param) {
    case AnimParam::gainDb: return clip.gainDb;
    case AnimParam::scale: return clip.transform.scale;
    case AnimParam::x: return clip.transform.x;
    case AnimParam::y: return clip.transform.y;
    case AnimParam::rotationDeg: return clip.transform.rotationDeg;
    case AnimParam::opacity: return clip.opacity;
    }
    return 0;
}

void setParamStatic(ClipPart& clip, AnimParam param, double value) {
    switch (param) {
    case AnimParam::gainDb: clip.gainDb = value; break;
    case AnimParam::scale: clip.transform.scale = value; break;
    case AnimParam::x: clip.transform.x = value; break;
    case AnimParam::y: clip.transform.y = value; break;
    case AnimParam::rotationDeg: clip.transform.rotationDeg = value; break;
    case AnimParam::opacity: clip.opacity = std::min(std::max(value, 0.0), 1.0); break;
    }
}

double staticValue(const ClipPart& clip, const AnimChannel& channel) {
    if (channel.fx.empty()) return paramStatic(clip, channel.param);
    if (NativeChannel n = nativeChannel(findNativeEffect(clip, channel.fx), channel.key); n.param)
        return fxStaticValue(*n.effect, *n.param, n.component);
    if (ClipAudioFxParam a = audioFxParam(clip, channel); a.param) {
        const Json* params = a.entry->find("params");
        const Json* v = params && params->kind == Json::Object ? params->find(channel.key) : nullptr;
        return v && v->kind == Json::Number ? v->number : a.param->defaultValue;
    }
    return 0;
}

void setStaticValue(ClipPart& clip, const AnimChannel& channel, double value) {
    if (channel.fx.empty()) {
        setParamStatic(clip, channel.param, value);
        return;
    }
    if (NativeChannel n = nativeChannel(findNativeEffect(clip, channel.fx), channel.key); n.param) {
        setFxStaticValue(*findNativeEffect(clip, channel.fx), *n.param, n.component, value);
        return;
    }
    setAudioFxFixedValue(clip.audioEffects, channel.fx, channel.key, value);
}

double outputValueAt(const KeyframeMap& keyframes, const std::string& key, double t, double staticValue) {
    const std::vector<ds::Keyframe>& keys = ds::keysOf(keyframes, key);
    if (keys.empty()) return staticValue;
    return clampSpec(outputValueSpec(key), ds::valueAt(keys, t, staticValue));
}

double animParamValueAt(const Item& item, AnimParam param, double t) {
    return valueAtMedia(item.clip, AnimChannel{param, "", ""}, item.sourceTimeAt(t));
}

double valueAtMedia(const ClipPart& clip, const AnimChannel& channel, double m) {
    if (channel.fx.empty()) {
        const auto& keys = clip.keyframes[paramIndex(channel.param)];
        double fallback = paramStatic(clip, channel.param);
        return keys.empty() ? fallback : ds::valueAt(keys, m, fallback);
    }
    if (NativeChannel n = nativeChannel(findNativeEffect(clip, channel.fx), channel.key); n.param)
        return nativeFxValueAt(*n.effect, *n.param, n.component, m);
    if (ClipAudioFxParam a = audioFxParam(clip, channel); a.entry) return audioFxParamAt(*a.entry, channel.key, m);
    return 0;
}

double paramValueAt(const Item& item, const AnimChannel& channel, double t) {
    return valueAtMedia(item.clip, channel, item.sourceTimeAt(t));
}

double animValueAt(const Sequence& sequence, const FxOwner& owner, const AnimChannel& channel, double t) {
    if (const Item* item = clipOwnerItem(sequence, owner)) return paramValueAt(*item, channel, t);
    OwnerOutput o = ownerOutput(const_cast<Sequence&>(sequence), owner);
    if (!o.keyframes) return 0;
    if (channel.fx == "out") return outputValueAt(*o.keyframes, channel.key, t, *outputField(o, channel.key));
    if (NativeChannel n = nativeChannel(o.findNativeEffect(channel.fx), channel.key); n.param)
        return nativeFxValueAt(*n.effect, *n.param, n.component, t);
    return 0;
}

double neutralValue(const Sequence& sequence, const FxOwner& owner, const AnimChannel& channel) {
    static const double params[6] = {0, 1, 0, 0, 0, 1};
    if (const Item* item = clipOwnerItem(sequence, owner)) {
        const ClipPart& clip = item->clip;
        if (channel.fx.empty()) return params[std::clamp(paramIndex(channel.param), 0, 5)];
        if (NativeChannel n = nativeChannel(findNativeEffect(clip, channel.fx), channel.key); n.param)
            return nativeDefault(n);
        if (ClipAudioFxParam a = audioFxParam(clip, channel); a.param) return a.param->defaultValue;
        return 0;
    }
    if (channel.fx == "out") return channel.key == "opacity" ? 1 : 0;
    OwnerOutput o = ownerOutput(const_cast<Sequence&>(sequence), owner);
    if (NativeChannel n = nativeChannel(o.findNativeEffect(channel.fx), channel.key); n.param) return nativeDefault(n);
    return 0;
}

double maxScale(const ClipPart& clip) {
    const auto& keys = clip.keyframes[paramIndex(AnimParam::scale)];
    if (keys.empty()) return clip.transform.scale;
    double most = 0;
    for (const ds::Keyframe& k : keys) most = std::max(most, k.value);
    return most;
}

std::string formatValue(const ValueSpec& desc, double v) {
    double x = v * desc.scale;
    if (desc.unit.empty()) return dravkit::formatString("%.*f", desc.decimals, x);
    if (desc.unit == "\xC2\xB0" || desc.unit == "%" || desc.unit[0] == ':')
        return dravkit::formatString("%.*f%s", desc.decimals, x, desc.unit.c_str());
    return dravkit::formatString("%.*f %s", desc.decimals, x, desc.unit.c_str());
}

std::string outputValueText(const std::string& key, double v) {
    if (key == "volumeDb") return dravkit::formatString("%.1f dB", v);
    if (key == "pan") {
        long n = static_cast<long>(ds::roundHalfAway(v * 100));
        if (n == 0) return "Centre";
        return n < 0 ? dravkit::formatString("%s %ld", "L", -n) : dravkit::formatString("%s %ld", "R", n);
    }
    return dravkit::formatString("%.0f %%", v * 100);
}

std::string animParamValueText(AnimParam param, double v) {
    switch (param) {
    case AnimParam::scale:
    case AnimParam::opacity: return dravkit::formatString("%.*f %s", 1, v * 100, "%");
    case AnimParam::x:
    case AnimParam::y: return dravkit::formatString("%.*f %s", 1, v, "%");
    case AnimParam::rotationDeg: return dravkit::formatString("%.*f%s", 1, v, "\xC2\xB0");
    default: return dravkit::formatString("%.*f %s", 1, v, "dB");
    }
}

std::string valueText(const ClipPart& clip, const AnimChannel& channel, double v) {
    if (channel.fx.empty()) return animParamValueText(channel.param, v);
    return formatValue(valueSpec(clip, channel), v);
}

std::string animValueText(const Sequence& sequence, const FxOwner& owner, const AnimChannel& channel, double v) {
    if (const Item* item = clipOwnerItem(sequence, owner)) return valueText(item->clip, channel, v);
    if (channel.fx == "out") return outputValueText(channel.key, v);
    return formatValue(valueSpecOf(sequence, owner, channel), v);
}

double quantizeOutput(const std::string& key, double v) {
    const ValueSpec& desc = outputValueSpec(key);
    return roundTo(clampSpec(desc, v), factorOf(desc));
}

double quantizeParamKey(AnimParam param, double v) {
    const ValueSpec& desc = animParamSpec(param);
    return roundTo(clampSpec(desc, v), factorOf(desc));
}

double roundParamValue(AnimParam param, double v) { return roundTo(v, factorOf(animParamSpec(param))); }

double quantizeNativeKey(const FxParamSpec& desc, double v) {
    bool colour = desc.kind == FxParamSpec::colour;
    double scale = colour || desc.scale > 100 ? 1000 : desc.scale;
    int decimals = colour ? 0 : desc.decimals;
    double clamped = std::min(std::max(v, desc.min), desc.max);
    return roundTo(clamped, std::pow(10.0, decimals) * scale);
}

}  // namespace quor
