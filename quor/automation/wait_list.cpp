#include "quor/automation/wait_list.h"

namespace quor {

void appendWaitItem(std::string& list, bool holds, const char* item) {
    if (!holds) return;
    if (!list.empty()) list += ", ";
    list += item;
}

}  // namespace quor
