#pragma once
// Counts the allocations made on this thread while one of these lives: the
// test binary's operator new reports to it.

#include <cstdint>

namespace quor::testing {

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    std::int64_t allocations() const;
};

}  // namespace quor::testing
