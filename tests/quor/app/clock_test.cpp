#include "quor/app/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(Clock, NeverGoesBackwardsOnAnyThread) {
    std::vector<std::thread> threads;
    std::vector<int> backwards(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            double last = quor::nowSeconds();
            for (int i = 0; i < 100000; ++i) {
                double now = quor::nowSeconds();
                if (now < last) ++backwards[t];
                last = now;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(backwards, std::vector<int>(4, 0));
}

TEST(Clock, MeasuresElapsedSeconds) {
    double start = quor::nowSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    double elapsed = quor::nowSeconds() - start;
    EXPECT_GE(elapsed, 0.019);
    EXPECT_LT(elapsed, 5.0);
}

}  // namespace
