#pragma once
// The member lists of keyframe channels, keyframe maps and native-effect
// lists, for any of the record writers.

#include "dravkit/sequence/keyframes.h"
#include "dravkit/sequence/record_writers.h"

#include <algorithm>

namespace dravkit::sequence {

// Elements of a channel: a [frame, value] pair per key.
template <class Out>
void keyPairs(Out& a, const KeyChannel& channel) {
    for (const Keyframe& k : channel)
        a.array([&](auto& pair) {
            pair.integer(k.frame);
            pair.number(k.value);
        });
}

template <class Out>
void animKeysMembers(Out& o, const AnimChannels& channels) {
    for (int i = 0; i < 6; ++i)
        if (!channels[size_t(i)].empty())
            o.array(animParamKey(AnimParam(i)), [&](auto& a) { keyPairs(a, channels[size_t(i)]); });
}

// The "keyframes" member of a clip's channels; none when every channel is empty.
template <class Out>
void animKeysMember(Out& o, const AnimChannels& channels) {
    if (!noAnimKeys(channels)) o.object("keyframes", [&](auto& k) { animKeysMembers(k, channels); });
}

template <class Out>
void keyframeMapMembers(Out& o, const KeyframeMap& map) {
    for (const auto& [key, channel] : map)
        if (!channel.empty()) o.array(key, [&](auto& a) { keyPairs(a, channel); });
}

// The "keyframes" member of a keyframe map; none when every channel is empty.
template <class Out>
void keyframeMapMember(Out& o, const KeyframeMap& map) {
    if (std::any_of(map.begin(), map.end(), [](const auto& entry) { return !entry.second.empty(); }))
        o.object("keyframes", [&](auto& k) { keyframeMapMembers(k, map); });
}

template <class Out>
void valuesMembers(Out& o, const ValueMap& values) {
    for (const auto& [key, numbers] : values)
        o.array(key, [&](auto& a) {
            for (double d : numbers) a.number(d);
        });
}

template <class Out>
void nativeEffectMembers(Out& o, const NativeEffect& fx) {
    o.string("uid", fx.uid);
    o.string("effect", fx.effect);
    if (!fx.enabled) o.boolean("enabled", false);
    if (!fx.values.empty()) o.object("values", [&](auto& v) { valuesMembers(v, fx.values); });
    keyframeMapMember(o, fx.keyframes);
}

template <class Out>
void nativeEffectElements(Out& a, const std::vector<NativeEffect>& effects) {
    for (const NativeEffect& fx : effects) a.object([&](auto& e) { nativeEffectMembers(e, fx); });
}

// The "nativeEffects" member; none when the list is empty.
template <class Out>
void nativeEffectsMember(Out& o, const std::vector<NativeEffect>& effects) {
    if (!effects.empty()) o.array("nativeEffects", [&](auto& a) { nativeEffectElements(a, effects); });
}

}  // namespace dravkit::sequence
