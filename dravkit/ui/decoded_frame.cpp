#include "dravkit/ui/decoded_frame.h"

#include <atomic>
#include <cstdlib>

#include "dravkit/sys/shims.h"

namespace dravkit::ui {
namespace pages {
namespace {
std::atomic<std::size_t> blocks{0};
std::atomic<std::size_t> bytesHeld{0};
}  // namespace

void* take(std::size_t bytes) {
    if (bytes < kMappedFrom) {
        void* p = std::malloc(bytes ? bytes : 1);
        if (!p) throw std::bad_alloc();
        return p;
    }
    void* p = mapPages(nullptr, bytes, kPageRead | kPageWrite, kMapAnonymous, -1, 0);
    if (p == mapFailed()) throw std::bad_alloc();
    blocks.fetch_add(1);
    bytesHeld.fetch_add(bytes);
    return p;
}

void give(void* block, std::size_t bytes) {
    if (!block) return;
    if (bytes < kMappedFrom) {
        std::free(block);
        return;
    }
    freePages(block, bytes);
    blocks.fetch_sub(1);
    bytesHeld.fetch_sub(bytes);
}

std::size_t mappedBlocks() { return blocks.load(); }
std::size_t mappedBytes() { return bytesHeld.load(); }

}  // namespace pages

DecodedFrame::~DecodedFrame() {
    owner.reset();
    decltype(pixels)().swap(pixels);
}

}  // namespace dravkit::ui
