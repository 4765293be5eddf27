#pragma once
// Reading and changing the keys of any channel, and the four keyframe
// commands every keyframe diamond offers: Animate, ds::Keyframe, Remove ds::Keyframe
// and Stop Animating. Keys are rounded to what their display shows before
// they are stored; a list holds at most one key per frame.

#include <cstdint>
#include <string>
#include <vector>

#include "quor/anim/channels.h"

namespace quor {


enum class KeyCommand : int { animate = 0, keyframe = 1, removeKeyframe = 2, stopAnimating = 3 };

std::vector<ds::Keyframe> channelKeys(const ds::Sequence& sequence, const FxOwner& owner, const AnimChannel& channel);
std::vector<ds::Keyframe> keysOf(const ds::ClipPart& clip, const AnimChannel& channel);
int keyIndexAt(const ds::Sequence& sequence, const FxOwner& owner, const AnimChannel& channel, int64_t frame);
int keyIndexAt(const ds::ClipPart& clip, ds::AnimParam param, int64_t frame);
bool hasKeys(const ds::ClipPart& clip, const AnimChannel& channel);
// Same frames and values, pair by pair; a value that is not a number never equals.
bool keysEqual(const std::vector<ds::Keyframe>& a, const std::vector<ds::Keyframe>& b);

// One key set or replaced; true when the list changed.
bool setKey(ds::Sequence& sequence, const FxOwner& owner, const AnimChannel& channel, int64_t frame, double value);
bool setKey(ds::ClipPart& clip, const AnimChannel& channel, int64_t frame, double value);
bool setParamKey(ds::ClipPart& clip, ds::AnimParam param, int64_t frame, double value);
bool setKey(ds::NativeEffect& effect, const std::string& key, int64_t frame, double value);
bool setOutputKey(ds::KeyframeMap& keyframes, const std::string& key, int64_t frame, double value);

// A whole list taken as given.
bool setKeys(ds::Sequence& sequence, const FxOwner& owner, const AnimChannel& channel, const std::vector<ds::Keyframe>& keys);
bool setKeys(ds::ClipPart& clip, const AnimChannel& channel, const std::vector<ds::Keyframe>& keys);

// The value at the frame becomes the stored value and the keys go.
bool stopAnimating(ds::Sequence& sequence, const FxOwner& owner, const AnimChannel& channel, int64_t frame);
bool stopAnimating(ds::ClipPart& clip, const AnimChannel& channel, int64_t frame);
bool stopParam(ds::ClipPart& clip, ds::AnimParam param, int64_t frame);
bool stopAnimating(ds::NativeEffect& effect, const std::string& key, int64_t frame);

bool removeKey(ds::NativeEffect& effect, const std::string& key, int64_t frame);
bool animate(ds::NativeEffect& effect, const std::string& key, int64_t frame);

// frame in media frames of the clip.
bool keyCommand(ds::ClipPart& clip, const AnimChannel& channel, int64_t frame, KeyCommand command, double value);
// An output channel of a track, the master or a group; frame in timeline frames.
bool outputKeyCommand(ds::KeyframeMap& keyframes, double& staticValue, const std::string& key, int64_t frame,
                      KeyCommand command);
// Any channel of any owner at a timeline frame; ds::Keyframe keeps the value the
// channel already has there.
bool applyKeyCommand(ds::Sequence& sequence, const FxOwner& owner, const AnimChannel& channel, int64_t timelineFrame,
                     KeyCommand command);

KeyCommand keyCommandFor(bool animated, bool keyAtPlayhead, bool stopModifier);
const char* keyCommandLabel(KeyCommand command);
const char* keyCommandStatus(KeyCommand command);

}  // namespace quor
