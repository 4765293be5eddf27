#pragma once
// The frame numbers of a title's easing entries, mapped to other frames.

#include <cstdint>
#include <functional>

#include "dravkit/sequence/json.h"

namespace quor::motion {

// Each object member of params["easing"] gets its frame-number keys mapped;
// when two keys land on one frame the later value takes the earlier's place.
// Keys that are not decimal integers are kept as they are.
void remapEasingKeys(dravkit::sequence::Json& params, const std::function<std::int64_t(std::int64_t)>& map);

}  // namespace quor::motion
