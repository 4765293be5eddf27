#include <gtest/gtest.h>

#include "quor/automation/wait_list.h"

namespace quor {
namespace {

TEST(WaitList, OnlyConditionsThatHoldAreListedCommaJoined) {
    std::string list;
    appendWaitItem(list, true, "a");
    appendWaitItem(list, true, "b");
    EXPECT_EQ(list, "a, b");
    list.clear();
    appendWaitItem(list, false, "a");
    appendWaitItem(list, true, "b");
    EXPECT_EQ(list, "b");
    list.clear();
    appendWaitItem(list, false, "a");
    appendWaitItem(list, false, "b");
    EXPECT_EQ(list, "");
}

}  // namespace
}  // namespace quor
