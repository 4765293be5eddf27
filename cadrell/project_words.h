#pragma once
// The words the engine project writes for its enumerations, by code. A word
// that is not in its list reads as the list's default.

#include <array>
#include <string_view>

#include "cadrell/json.h"

namespace cadrell {

using Words = std::array<std::string_view, 4>;
inline constexpr Words kPoolOrderWords{"name", "shuffle", "reverse"};
inline constexpr Words kPoolStrategyWords{"sequential", "shuffle", "roundrobin"};
inline constexpr Words kCutPatternWords{"beats", "bars", "downbeats", "range"};
inline constexpr Words kRangeModeWords{"fixed", "random", "energy", "none"};
inline constexpr Words kCodecWords{"proxy", "lt", "hevc", "h264"};

// The code of a String value's word; the fallback for another word or kind.
int32_t wordCode(const Json* value, const Words& words, int32_t fallback);
// The word of a code; a code out of the list writes the fallback's word.
std::string_view wordOf(int32_t code, const Words& words, int32_t fallback);

}  // namespace cadrell
