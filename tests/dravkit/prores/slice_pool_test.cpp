#include "dravkit/prores/slice_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace dravkit::prores;

TEST(ProResSlicePool, EveryJobRunsOnce) {
    SliceWorkers workers(3);  // 4 threads in all
    for (int round = 0; round < 20; ++round) {
        std::vector<std::atomic<int>> runs(1000);
        std::atomic<int> slowDone{0};
        workers.run(1000, [&](int i) {
            runs[size_t(i)].fetch_add(1);
            if (i == 999 && round == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                slowDone = 1;
            }
        });
        if (round == 0) {
            EXPECT_EQ(slowDone.load(), 1);
        }  // returns only after the slowest job
        for (auto& r : runs) ASSERT_EQ(r.load(), 1);
    }
}

TEST(ProResSlicePool, SmallLoopsRunOnTheCaller) {
    SliceWorkers workers(3);
    std::thread::id ran;
    workers.run(1, [&](int) { ran = std::this_thread::get_id(); });
    EXPECT_EQ(ran, std::this_thread::get_id());
    workers.run(0, [&](int) { ADD_FAILURE(); });

    SliceWorkers none(0);
    std::vector<int> order;
    none.run(5, [&](int i) {
        EXPECT_EQ(std::this_thread::get_id(), ran);
        order.push_back(i);
    });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));

    auto pool = enc::makeSlicePool(1);
    order.clear();
    pool->parallelFor(3, [&](int i) { order.push_back(i); });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(ProResSlicePool, IdleWorkersStopAtOnce) {
    auto start = std::chrono::steady_clock::now();
    {
        SliceWorkers workers(8);
        workers.run(100, [](int) {});
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

// Loops from several callers take turns, each seeing all its own jobs.
TEST(ProResSlicePool, CallersTakeTurns) {
    SliceWorkers workers(3);
    std::atomic<int> busy[3] = {};
    std::atomic<bool> overlapped{false};
    auto caller = [&](int id) {
        for (int round = 0; round < 50; ++round) {
            std::atomic<int> sum{0};
            workers.run(64, [&](int i) {
                busy[id].fetch_add(1);
                if (busy[3 - id].load() != 0) overlapped = true;
                sum += i + id;
                busy[id].fetch_sub(1);
            });
            EXPECT_EQ(sum.load(), 64 * 63 / 2 + 64 * id);
        }
    };
    std::thread a(caller, 1), b(caller, 2);
    a.join();
    b.join();
    EXPECT_FALSE(overlapped.load());
    auto pool = enc::makeSlicePool(4);
    std::atomic<int> count{0};
    pool->parallelFor(500, [&](int) { ++count; });
    EXPECT_EQ(count.load(), 500);
}
