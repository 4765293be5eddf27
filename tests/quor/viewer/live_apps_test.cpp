// The live application list: every window's app in the order made, gone
// again before it is taken down, and the list itself outliving them all.

#include <gtest/gtest.h>

#include "tests/quor/app/app_test_support.h"

namespace quor {
namespace {

TEST(LiveApps, ListsTheAppsInTheirOrderAndOutlivesThem) {
    const std::vector<QuorApp*>& list = liveApps();
    const std::size_t before = list.size();
    apptest::FakeClock clock;
    auto first = apptest::makeApp(clock);
    auto second = apptest::makeApp(clock);
    ASSERT_EQ(list.size(), before + 2);
    EXPECT_EQ(list[before], first.get());
    EXPECT_EQ(list[before + 1], second.get());

    // One not listed changes nothing; one listed twice goes entirely.
    QuorApp* stranger = reinterpret_cast<QuorApp*>(&clock);
    unregisterApp(stranger);
    EXPECT_EQ(list.size(), before + 2);
    registerApp(first.get());
    unregisterApp(first.get());
    ASSERT_EQ(list.size(), before + 1);
    EXPECT_EQ(list[before], second.get());
    registerApp(first.get());

    first.reset();
    second.reset();
    EXPECT_EQ(&liveApps(), &list);
    EXPECT_EQ(list.size(), before);
}

}  // namespace
}  // namespace quor
