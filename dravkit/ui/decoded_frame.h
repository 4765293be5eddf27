#pragma once
// One decoded movie frame in memory. Frames of a megabyte or more live in
// page mappings of their own, so that giving one back returns its memory to
// the system at once instead of leaving the heap fragmented by big blocks.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace dravkit::ui {

namespace pages {
inline constexpr std::size_t kMappedFrom = 1048576;
// Blocks of kMappedFrom bytes or more are page mappings; smaller ones come
// from the heap. A mapping that cannot be made throws std::bad_alloc.
void* take(std::size_t bytes);
void give(void* block, std::size_t bytes);
// Page-mapped blocks now held, for the memory figures.
std::size_t mappedBlocks();
std::size_t mappedBytes();
}  // namespace pages

template <class T>
struct PageAllocator {
    using value_type = T;
    PageAllocator() noexcept = default;
    template <class U>
    PageAllocator(const PageAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(pages::take(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { pages::give(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const PageAllocator<U>&) const noexcept { return true; }
};

struct DecodedFrame {
    std::vector<uint8_t, PageAllocator<uint8_t>> pixels;  // width x height x 4
    std::shared_ptr<void> owner;  // what a producer may keep alive with the frame
    bool tenBit = false;          // "l10r" words instead of 8-bit BGRA
    int32_t width = 0;
    int32_t height = 0;
    double time = 0;

    DecodedFrame() = default;
    DecodedFrame(const DecodedFrame&) = default;
    DecodedFrame(DecodedFrame&&) noexcept = default;
    DecodedFrame& operator=(const DecodedFrame&) = default;
    DecodedFrame& operator=(DecodedFrame&&) noexcept = default;
    // The owner goes first, then the pixel storage.
    ~DecodedFrame();
};

}  // namespace dravkit::ui
