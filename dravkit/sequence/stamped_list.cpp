#include "dravkit/sequence/stamped_list.h"

#include <atomic>

namespace dravkit::sequence {

namespace {

// Each thread takes stamps from a block of its own, so that changing lists
// costs no shared write but one a block.
constexpr std::uint64_t kBlock = std::uint64_t(1) << 16;
std::atomic<std::uint64_t> nextBlock{1};

}  // namespace

std::uint64_t freshStamp() {
    thread_local std::uint64_t next = 0, end = 0;
    if (next == end) {
        next = nextBlock.fetch_add(1, std::memory_order_relaxed) * kBlock;
        end = next + kBlock;
    }
    return next++;
}

}  // namespace dravkit::sequence
