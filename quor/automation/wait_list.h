#pragma once
// The list of what a scripted action waits for, one condition at a time.

#include <string>

namespace quor {

// Adds the item, ", " before it unless the list is empty, when it holds.
void appendWaitItem(std::string& list, bool holds, const char* item);

}  // namespace quor
