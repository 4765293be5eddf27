#pragma once
// One line listing a channel's keys: how many, and the first few with their
// timecode and value.

#include <string>

#include "quor/anim/channels.h"

namespace quor {

std::string describeKeyframes(const ds::Sequence& sequence, const FxOwner& owner, const AnimChannel& channel);
std::string describeClipKeyframes(const ds::Sequence& sequence, const ds::Item& item, const AnimChannel& channel);
std::string keyframesSummary(const ds::Sequence& sequence, const ds::Item& item, ds::AnimParam param);

// The timecode of a timeline frame, counted from the sequence's start timecode.
std::string keyTimecode(const ds::Sequence& sequence, int64_t frame);

}  // namespace quor
