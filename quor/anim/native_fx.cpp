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

double clampTo(const FxParamSpec& spec, double v) { return std::min(std::max(v, spec.min), spec.max); }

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

bool registerNativeFx(NativeFxSpec spec) { return catalogue().add(std::move(spec)); }

const NativeFxSpec* nativeFxSpecOf(const std::string& id) { return catalogue().find(id); }

std::string nativeFxName(const std::string& id) {
    const NativeFxSpec* spec = nativeFxSpecOf(id);
    return spec ? spec->name : id;
}

std::vector<std::string> fxParamChannels(const FxParamSpec& spec) {
    switch (spec.kind) {
    case FxParamSpec::point: return {spec.key + ".x", spec.key + ".y"};
    case FxParamSpec::colour: return {spec.key + ".r", spec.key + ".g", spec.key + ".b"};
    case FxParamSpec::list: return {};
    default: return {spec.key};
    }
}

std::string fxChannelLabel(const FxParamSpec& spec, int component) {
    if (spec.kind == FxParamSpec::point && component >= 0 && component < 2)
        return spec.label + (component == 0 ? " X" : " Y");
    if (spec.kind == FxParamSpec::colour && component >= 0 && component < 3)
        return spec.label + (component == 0 ? " R" : component == 1 ? " G" : " B");
    return spec.label;
}

std::vector<double> fxStaticValues(const ds::NativeEffect& effect, const FxParamSpec& spec) {
    std::vector<double> out = spec.defaults;
    auto it = effect.values.find(spec.key);
    if (it == effect.values.end()) return out;
    if (spec.kind == FxParamSpec::list) {
        // Pairs of finite values, at most 64, in range.
        out.clear();
        const std::vector<double>& v = it->second;
        for (size_t i = 0; i + 1 < v.size() && out.size() < 128; i += 2) {
            if (!std::isfinite(v[i]) || !std::isfinite(v[i + 1])) continue;
            out.push_back(clampTo(spec, v[i]));
            out.push_back(clampTo(spec, v[i + 1]));
        }
        return out;
    }
    for (size_t i = 0; i < out.size() && i < it->second.size(); ++i) out[i] = clampTo(spec, it->second[i]);
    return out;
}

double fxStaticValue(const ds::NativeEffect& effect, const FxParamSpec& spec, int component) {
    std::vector<double> values = fxStaticValues(effect, spec);
    if (component < 0 || static_cast<size_t>(component) >= values.size()) return 0;
    return values[component];
}

void setFxStaticValue(ds::NativeEffect& effect, const FxParamSpec& spec, int component, double value) {
    std::vector<double> values = fxStaticValues(effect, spec);
    if (component < 0 || static_cast<size_t>(component) >= values.size()) return;
    double f = std::pow(10.0, spec.decimals) * (spec.kind == FxParamSpec::colour ? 1000.0 : spec.scale);
    double v = clampTo(spec, value);
    if (f > 0 && std::isfinite(f)) v = static_cast<double>(ds::roundHalfAway(v * f)) / f;
    values[component] = v;
    if (values == spec.defaults)
        effect.values.erase(spec.key);
    else
        effect.values[spec.key] = std::move(values);
}

double nativeFxValueAt(const ds::NativeEffect& effect, const FxParamSpec& spec, int component, double frame) {
    double fallback = fxStaticValue(effect, spec, component);
    std::vector<std::string> channels = fxParamChannels(spec);
    if (component < 0 || static_cast<size_t>(component) >= channels.size()) return fallback;
    auto it = effect.keyframes.find(channels[component]);
    if (it == effect.keyframes.end() || it->second.empty()) return fallback;
    return clampTo(spec, ds::valueAt(it->second, frame, fallback));
}

}  // namespace quor
