#include "dravkit/sequence/keyframes.h"
#include "dravkit/sequence/keyframe_members.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace dravkit::sequence {

namespace {

constexpr const char* kParamKeys[6] = {"gainDb", "scale", "x", "y", "rotationDeg", "opacity"};
constexpr const char* kParamNames[6] = {"Volume", "Scale", "Position X", "Position Y", "Rotation", "Opacity"};

int paramIndex(AnimParam p) {
    int i = static_cast<int>(p);
    return i >= 0 && i < 6 ? i : 0;
}

bool isFiniteNumber(const Json& v) { return v.kind == Json::Kind::Number && std::isfinite(v.number); }

// Finite numbers of an array (or a single number) in order.
std::vector<double> finiteNumbers(const Json& v, bool singleToo) {
    std::vector<double> out;
    if (singleToo && v.kind == Json::Kind::Number) {
        if (std::isfinite(v.number)) out.push_back(v.number);
    } else if (v.kind == Json::Kind::Array) {
        out.reserve(v.elements.size());
        for (const Json& e : v.elements)
            if (isFiniteNumber(e)) out.push_back(e.number);
    }
    return out;
}

}  // namespace

const char* animParamKey(AnimParam param) { return kParamKeys[paramIndex(param)]; }
const char* animParamName(AnimParam param) { return kParamNames[paramIndex(param)]; }

double valueAt(const std::vector<Keyframe>& channel, double t, double fallback) {
    if (channel.empty()) return fallback;
    // A NaN position compares false everywhere and would make the search run
    // off the end: it reads as before the first key.
    if (t <= static_cast<double>(channel.front().frame) || std::isnan(t)) return channel.front().value;
    if (t >= static_cast<double>(channel.back().frame)) return channel.back().value;
    auto next = std::upper_bound(channel.begin(), channel.end(), t,
                                 [](double f, const Keyframe& k) { return f < static_cast<double>(k.frame); });
    auto prev = next - 1;
    int64_t d = next->frame - prev->frame;
    if (d <= 0) return next->value;
    return prev->value +
           (next->value - prev->value) * ((t - static_cast<double>(prev->frame)) / static_cast<double>(d));
}

double valueAt(const AnimChannels& channels, AnimParam param, double frame, double fallback) {
    return valueAt(channels[paramIndex(param)], frame, fallback);
}

const std::vector<Keyframe>& keysOf(const KeyframeMap& map, const std::string& key) {
    static const std::vector<Keyframe> empty;  // made once, thread-safely
    auto it = map.find(key);
    return it == map.end() ? empty : it->second;
}

bool noAnimKeys(const AnimChannels& channels) {
    return std::all_of(channels.begin(), channels.end(), [](const KeyChannel& c) { return c.empty(); });
}

bool hasAnimKeys(const AnimChannels& channels, int param) { return !channels.at(std::size_t(param)).empty(); }

Json writeKeys(const std::vector<Keyframe>& channel) {
    return jsonArray([&](auto& a) { keyPairs(a, channel); });
}

std::vector<Keyframe> readKeys(const Json& value) {
    std::vector<Keyframe> keys;
    if (value.kind != Json::Kind::Array) return keys;
    keys.reserve(value.elements.size());
    bool sorted = true;
    for (const Json& e : value.elements) {
        if (e.kind != Json::Kind::Array || e.elements.size() != 2) continue;
        const Json& f = e.elements[0];
        const Json& v = e.elements[1];
        if (f.kind != Json::Kind::Number || !isFiniteNumber(v)) continue;
        Keyframe k{f.integer(0), v.number};
        if (!keys.empty() && k.frame <= keys.back().frame) sorted = false;
        keys.push_back(k);
    }
    if (sorted) return keys;
    std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.frame < b.frame; });
    // Of keys on one frame the one read last wins.
    std::vector<Keyframe> merged;
    merged.reserve(keys.size());
    for (const Keyframe& k : keys) {
        if (!merged.empty() && merged.back().frame == k.frame)
            merged.back() = k;
        else
            merged.push_back(k);
    }
    return merged;
}

Json writeAnimKeys(const AnimChannels& channels) {
    if (noAnimKeys(channels)) return Json();
    return jsonObject([&](auto& o) { animKeysMembers(o, channels); });
}

void readAnimKeys(const Json& value, AnimChannels& channels) {
    for (auto& c : channels) c.clear();
    if (value.kind != Json::Kind::Object) return;
    for (const auto& [key, v] : value.members) {
        if (v.kind != Json::Kind::Array) continue;
        for (int i = 0; i < 6; ++i)
            if (key == kParamKeys[i]) channels[i] = readKeys(v);
    }
}

Json writeKeyframeMap(const KeyframeMap& map) {
    Json out = jsonObject([&](auto& o) { keyframeMapMembers(o, map); });
    if (out.members.empty()) return Json();
    return out;
}

void readKeyframeMap(const Json& value, KeyframeMap& map) {
    map.clear();
    if (value.kind != Json::Kind::Object) return;
    for (const auto& [key, v] : value.members) {
        std::vector<Keyframe> keys = readKeys(v);
        if (!keys.empty()) map[key] = std::move(keys);
    }
}

Json writeValues(const ValueMap& values) {
    return jsonObject([&](auto& o) { valuesMembers(o, values); });
}

Json writeNativeEffects(const std::vector<NativeEffect>& effects) {
    if (effects.empty()) return Json();
    return jsonArray([&](auto& a) { nativeEffectElements(a, effects); });
}

void readNativeEffects(const Json& value, std::vector<NativeEffect>& effects) {
    effects.clear();
    if (value.kind != Json::Kind::Array) return;
    for (const Json& e : value.elements) {
        if (e.kind != Json::Kind::Object) continue;
        NativeEffect fx;
        if (const Json* v = e.find("uid"); v && v->kind == Json::Kind::String) fx.uid = v->text;
        if (const Json* v = e.find("effect"); v && v->kind == Json::Kind::String) fx.effect = v->text;
        if (fx.uid.empty() || fx.effect.empty()) continue;
        if (const Json* v = e.find("enabled"); v && v->kind == Json::Kind::Bool) fx.enabled = v->boolean;
        if (const Json* v = e.find("values"); v && v->kind == Json::Kind::Object) {
            for (const auto& [key, member] : v->members) {
                std::vector<double> numbers = finiteNumbers(member, true);
                if (!numbers.empty()) fx.values[key] = std::move(numbers);
            }
        }
        if (const Json* v = e.find("keyframes")) readKeyframeMap(*v, fx.keyframes);
        effects.push_back(std::move(fx));
    }
}

std::string newEffectUid(const std::vector<NativeEffect>& effects) {
    std::set<std::string> used;
    for (const NativeEffect& fx : effects) used.insert(fx.uid);
    for (int64_t n = 1;; ++n) {
        std::string uid = "fx" + std::to_string(n);
        if (!used.count(uid)) return uid;
    }
}

}  // namespace dravkit::sequence
