#pragma once
// How much memory a big allocation may take now. Linux does not refuse an
// oversized allocation cleanly (the process is killed later), so whoever
// allocates a size that comes from a file or from a long render asks first.

#include <cstdint>
#include <functional>

namespace dravkit {

// Bytes that may still be allocated: the system's available memory, or less
// when the program has set a budget hook; -1 when nothing can be said.
int64_t memoryRoomBytes();

// The program's own answer (its memory budget less what it holds); it is
// combined with the system's by taking the smaller. An empty function
// removes it. Any thread.
void setMemoryRoomHook(std::function<int64_t()> hook);

// True when `bytes` fit in the room (or the room is unknown).
bool memoryFits(int64_t bytes);

}  // namespace dravkit
