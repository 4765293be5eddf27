#pragma once
// One line listing a channel's keys: how many, and the first few with their
// timecode and value.

#include <string>

#include "quor/anim/channels.h"

namespace quor {

std::string describeKeyframes(const Sequence& sequence, const FxOwner& owner, const AnimChannel& channel);
std::string describeClipKeyframes(const Sequence& sequence, const Item& item, const AnimChannel& channel);
std::string keyframesSummary(const Sequence& sequence, const Item& item, AnimParam param);

// The timecode of a timeline frame, counted from the sequence's start timecode.
std::string keyTimecode(const Sequence& sequence, int64_t frame);

}  // namespace quor
