#include "tests/quor/audio/alloc_counter.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool tCounting = false;
thread_local std::int64_t tCount = 0;

void* take(std::size_t size) {
    if (tCounting) ++tCount;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

namespace quor::testing {

AllocationCounter::AllocationCounter() {
    tCount = 0;
    tCounting = true;
}
AllocationCounter::~AllocationCounter() { tCounting = false; }
std::int64_t AllocationCounter::allocations() const { return tCount; }

}  // namespace quor::testing

// Every plain form goes through malloc and free, so that the sanitizer sees
// matching pairs.
void* operator new(std::size_t size) { return take(size); }
void* operator new[](std::size_t size) { return take(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (tCounting) ++tCount;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (tCounting) ++tCount;
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
