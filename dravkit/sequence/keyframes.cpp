#include "dravkit/sequence/keyframes.h"
#include "dravkit/sequence/pretty_lines.h"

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

Json writeKeys(const std::vector<Keyframe>& channel) {
    Json out = Json::makeArray();
    out.elements.reserve(channel.size());
    for (const Keyframe& k : channel) {
        Json pair = Json::makeArray();
        pair.elements.reserve(2);
        pair.elements.push_back(Json::makeInt(k.frame));
        pair.elements.push_back(Json::makeNumber(k.value));
        out.elements.push_back(std::move(pair));
    }
    return out;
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
    Json out = Json::makeObject();
    out.members.reserve(size_t(std::count_if(channels.begin(), channels.end(), [](auto& c) { return !c.empty(); })));
    for (int i = 0; i < 6; ++i)
        if (!channels[i].empty()) out.members.emplace_back(kParamKeys[i], writeKeys(channels[i]));
    return out;
}

// An object of arrays of pairs never fits on one line, nor does an array of
// pairs; each pair does.
void writeAnimKeysMember(PrettyLines& owner, const AnimChannels& channels) {
    if (noAnimKeys(channels)) return;
    std::string& out = owner.out();
    owner.key("keyframes");
    PrettyLines object(out, owner.inner(), '{');
    for (int i = 0; i < 6; ++i) {
        if (channels[i].empty()) continue;
        object.key(kParamKeys[i]);
        PrettyLines list(out, object.inner(), '[');
        for (const Keyframe& k : channels[i]) {
            list.element();
            out.push_back('[');
            appendInteger(out, k.frame);
            out.append(", ", 2);
            appendNumber(out, k.value);
            out.push_back(']');
        }
        list.close(']');
    }
    object.close('}');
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
    Json out = Json::makeObject();
    out.members.reserve(map.size());
    for (const auto& [key, channel] : map)
        if (!channel.empty()) out.members.emplace_back(key, writeKeys(channel));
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
    Json out = Json::makeObject();
    out.members.reserve(values.size());
    for (const auto& [key, numbers] : values) {
        Json list = Json::makeArray();
        list.elements.reserve(numbers.size());
        for (double d : numbers) list.elements.push_back(Json::makeNumber(d));
        out.members.emplace_back(key, std::move(list));
    }
    return out;
}

Json writeNativeEffects(const std::vector<NativeEffect>& effects) {
    if (effects.empty()) return Json();
    Json out = Json::makeArray();
    out.elements.reserve(effects.size());
    for (const NativeEffect& fx : effects) {
        Json o = Json::makeObject();
        o.members.reserve(5);
        o.members.emplace_back("uid", Json::makeString(fx.uid));
        o.members.emplace_back("effect", Json::makeString(fx.effect));
        if (!fx.enabled) o.members.emplace_back("enabled", Json::makeBool(false));
        if (!fx.values.empty()) o.members.emplace_back("values", writeValues(fx.values));
        Json keys = writeKeyframeMap(fx.keyframes);
        if (keys.kind != Json::Kind::Null) o.members.emplace_back("keyframes", std::move(keys));
        out.elements.push_back(std::move(o));
    }
    return out;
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
