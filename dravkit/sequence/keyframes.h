#pragma once
// Keyframe channels: evaluation at a frame, the names of a clip's six
// channels, and the file forms of channels, keyframe maps and native-effect
// lists.

#include "dravkit/sequence/records.h"

namespace dravkit::sequence {

const char* animParamKey(AnimParam param);
const char* animParamName(AnimParam param);

double valueAt(const std::vector<Keyframe>& channel, double frame, double fallback);
double valueAt(const AnimChannels& channels, AnimParam param, double frame, double fallback);
const std::vector<Keyframe>& keysOf(const KeyframeMap& map, const std::string& key);
bool noAnimKeys(const AnimChannels& channels);
// Whether the channel of that parameter (0-5) holds a key.
bool hasAnimKeys(const AnimChannels& channels, int param);

Json writeKeys(const std::vector<Keyframe>& channel);
std::vector<Keyframe> readKeys(const Json& value);
Json writeAnimKeys(const AnimChannels& channels);
void readAnimKeys(const Json& value, AnimChannels& channels);
Json writeKeyframeMap(const KeyframeMap& map);
void readKeyframeMap(const Json& value, KeyframeMap& map);
Json writeNativeEffects(const std::vector<NativeEffect>& effects);
void readNativeEffects(const Json& value, std::vector<NativeEffect>& effects);
// Parameter values by key, each an array of its numbers (effects and presets).
Json writeValues(const ValueMap& values);
std::string newEffectUid(const std::vector<NativeEffect>& effects);

}  // namespace dravkit::sequence
