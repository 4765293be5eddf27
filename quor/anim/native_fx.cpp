#include "quor/anim/native_fx.h"

#include <algorithm>
#include <cmath>

#include "dravkit/sequence/keyframes.h"
#include "dravkit/sequence/rounding.h"
#include "quor/anim/catalogue.h"

namespace quor {

namespace ds = dravkit::sequence;

namespace {

Catalogue<NativeFxSpec>& catalogue() {
    static Catalogue<NativeFxSpec> c;
    return c;
}

double clampTo(const FxParamSpec& desc, double v) { return std::min(std::max(v, desc.min), desc.max); }

}  // namespace

const FxParamSpec* NativeFxSpec::param(const std::string& key) const {
    for (const FxParamSpec& p : params)
        if (p.key == key) return &p;
    return nullptr;
}

const FxParamSpec* NativeFxSpec::paramOfChannel(const std::string& channelKey, int& component) const {
    component = 0;
    for (const FxParamSpec& p : params) {
        std::vector<std::string> channels = fxParamChannels(p);
        for (size_t i = 0; i < channels.size(); ++i) {
            if (channels[i] == channelKey) {
                component = static_cast<int>(i);
                return &p;
            }
        }
    }
    return nullptr;
}

bool registerNativeFx(NativeFxSpec desc) { return catalogue().add(std::move(desc)); }

const NativeFxSpec* nativeFxSpecOf(const std::string& id) { return catalogue().find(id); }

std::string nativeFxName(const std::string& id) {
    const NativeFxSpec* desc = nativeFxSpecOf(id);
    return desc ? desc->name : id;
}

std::vector<std::string> fxParamChannels(const FxParamSpec& desc) {
    switch (desc.kind) {
    case FxParamSpec::point: return {desc.key + ".x", desc.key + ".y"};
    case FxParamSpec::colour: return {desc.key + ".r", desc.key + ".g", desc.key + ".b"};
    case FxParamSpec::list: return {};
    default: return {desc.key};
    }
}

std::string fxChannelLabel(const FxParamSpec& desc, int component) {
    if (desc.kind == FxParamSpec::point && component >= 0 && component < 2)
        return desc.label + (component == 0 ? " X" : " Y");
    if (desc.kind == FxParamSpec::colour && component >= 0 && component < 3)
        return desc.label + (component == 0 ? " R" : component == 1 ? " G" : " B");
    return desc.label;
}

std::vector<double> fxStaticValues(const ds::NativeEffect& effect, const FxParamSpec& desc) {
    std::vector<double> out = desc.defaults;
    auto it = effect.values.find(desc.key);
    if (it == effect.values.end()) return out;
    if (desc.kind == FxParamSpec::list) {
        // Pairs of finite values, at most 64, in range.
        out.clear();
        const std::vector<double>& v = it->second;
        for (size_t i = 0; i + 1 < v.size() && out.size() < 128; i += 2) {
            if (!std::isfinite(v[i]) || !std::isfinite(v[i + 1])) continue;
            out.push_back(clampTo(desc, v[i]));
            out.push_back(clampTo(desc, v[i + 1]));
        }
        return out;
    }
    for (size_t i = 0; i < out.size() && i < it->second.size(); ++i) out[i] = clampTo(desc, it->second[i]);
    return out;
}

double fxStaticValue(const ds::NativeEffect& effect, const FxParamSpec& desc, int component) {
    std::vector<double> values = fxStaticValues(effect, desc);
    if (component < 0 || static_cast<size_t>(component) >= values.size()) return 0;
    return values[component];
}

void setFxStaticValue(ds::NativeEffect& effect, const FxParamSpec& desc, int component, double value) {
    std::vector<double> values = fxStaticValues(effect, desc);
    if (component < 0 || static_cast<size_t>(component) >= values.size()) return;
    double f = std::pow(10.0, desc.decimals) * (desc.kind == FxParamSpec::colour ? 1000.0 : desc.scale);
    double v = clampTo(desc, value);
    if (f > 0 && std::isfinite(f)) v = static_cast<double>(ds::roundHalfAway(v * f)) / f;
    values[component] = v;
    if (values == desc.defaults)
        effect.values.erase(desc.key);
    else
        effect.values[desc.key] = std::move(values);
}

double nativeFxValueAt(const ds::NativeEffect& effect, const FxParamSpec& desc, int component, double frame) {
    double fallback = fxStaticValue(effect, desc, component);
    std::vector<std::string> channels = fxParamChannels(desc);
    if (component < 0 || static_cast<size_t>(component) >= channels.size()) return fallback;
    auto it = effect.keyframes.find(channels[component]);
    if (it == effect.keyframes.end() || it->second.empty()) return fallback;
    return clampTo(desc, ds::valueAt(it->second, frame, fallback));
}

}  // namespace quor
