#include "quor/anim/blend_state.h"

#include <atomic>

namespace quor {

namespace {

std::atomic<std::uint64_t>& stateWord() {
    static std::atomic<std::uint64_t> word{kNormalBlendState};
    return word;
}

std::atomic<std::uint64_t>& equationWord() {
    static std::atomic<std::uint64_t> word{0};
    return word;
}

}  // namespace

void setBlendStateWord(std::uint64_t word) { stateWord().store(word, std::memory_order_relaxed); }
void setBlendEquationWord(std::uint64_t word) { equationWord().store(word, std::memory_order_relaxed); }
std::uint64_t blendStateWord() { return stateWord().load(std::memory_order_relaxed); }
std::uint64_t blendEquationWord() { return equationWord().load(std::memory_order_relaxed); }

}  // namespace quor
