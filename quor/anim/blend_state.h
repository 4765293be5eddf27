#pragma once
// The blend words of the GPU layer's process-wide draw state: the blend state
// its video-plane draw submits with, and the blend equation override its 2D
// canvas back end applies. Any thread may set or read them.

#include <cstdint>

namespace quor {

constexpr std::uint64_t kNormalBlendState = 0x6262000;

void setBlendStateWord(std::uint64_t word);
void setBlendEquationWord(std::uint64_t word);
std::uint64_t blendStateWord();     // starts as kNormalBlendState
std::uint64_t blendEquationWord();  // starts as 0, no override

}  // namespace quor
