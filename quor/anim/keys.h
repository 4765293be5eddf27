#pragma once
// Reading and changing the keys of any channel, and the four keyframe
// commands every keyframe diamond offers: Animate, Keyframe, Remove Keyframe
// and Stop Animating. Keys are rounded to what their display shows before
// they are stored; a list holds at most one key per frame.

#include <cstdint>
#include <string>
#include <vector>

#include "quor/anim/channels.h"

namespace quor {

using ds::Keyframe;

enum class KeyCommand : int { animate = 0, keyframe = 1, removeKeyframe = 2, stopAnimating = 3 };

std::vector<Keyframe> channelKeys(const Sequence& sequence, const FxOwner& owner, const AnimChannel& channel);
std::vector<Keyframe> keysOf(const ClipPart& clip, const AnimChannel& channel);
int keyIndexAt(const Sequence& sequence, const FxOwner& owner, const AnimChannel& channel, int64_t frame);
int keyIndexAt(const ClipPart& clip, AnimParam param, int64_t frame);
bool hasKeys(const ClipPart& clip, const AnimChannel& channel);

// One key set or replaced; true when the list changed.
bool setKey(Sequence& sequence, const FxOwner& owner, const AnimChannel& channel, int64_t frame, double value);
bool setKey(ClipPart& clip, const AnimChannel& channel, int64_t frame, double value);
bool setParamKey(ClipPart& clip, AnimParam param, int64_t frame, double value);
bool setKey(NativeEffect& effect, const std::string& key, int64_t frame, double value);
bool setOutputKey(KeyframeMap& keyframes, const std::string& key, int64_t frame, double value);

// A whole list taken as given.
bool setKeys(Sequence& sequence, const FxOwner& owner, const AnimChannel& channel, const std::vector<Keyframe>& keys);
bool setKeys(ClipPart& clip, const AnimChannel& channel, const std::vector<Keyframe>& keys);

// The value at the frame becomes the stored value and the keys go.
bool stopAnimating(Sequence& sequence, const FxOwner& owner, const AnimChannel& channel, int64_t frame);
bool stopAnimating(ClipPart& clip, const AnimChannel& channel, int64_t frame);
bool stopParam(ClipPart& clip, AnimParam param, int64_t frame);
bool stopAnimating(NativeEffect& effect, const std::string& key, int64_t frame);

bool removeKey(NativeEffect& effect, const std::string& key, int64_t frame);
bool animate(NativeEffect& effect, const std::string& key, int64_t frame);

// frame in media frames of the clip.
bool keyCommand(ClipPart& clip, const AnimChannel& channel, int64_t frame, KeyCommand command, double value);
// An output channel of a track, the master or a group; frame in timeline frames.
bool outputKeyCommand(KeyframeMap& keyframes, double& staticValue, const std::string& key, int64_t frame,
                      KeyCommand command);
// Any channel of any owner at a timeline frame; Keyframe keeps the value the
// channel already has there.
bool applyKeyCommand(Sequence& sequence, const FxOwner& owner, const AnimChannel& channel, int64_t timelineFrame,
                     KeyCommand command);

KeyCommand keyCommandFor(bool animated, bool keyAtPlayhead, bool stopModifier);
const char* keyCommandLabel(KeyCommand command);
const char* keyCommandStatus(KeyCommand command);

}  // namespace quor
