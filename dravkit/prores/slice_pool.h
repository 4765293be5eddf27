#pragma once
// The worker threads that ProRes encoding and decoding spread slices over:
// one parallel loop at a time, the calling thread taking part.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace dravkit::prores {

class SliceWorkers {
public:
    using Job = std::function<void(int)>;

    // Starts workerCount threads (none for 0 or less). When the system refuses
    // a thread, the ones already started are kept: the caller always works too.
    explicit SliceWorkers(int workerCount);
    ~SliceWorkers();
    SliceWorkers(const SliceWorkers&) = delete;
    SliceWorkers& operator=(const SliceWorkers&) = delete;

    int workerCount() const { return int(threads_.size()); }

    // Calls job(i) once for every i in 0..count-1 and returns when all have
    // returned. Loops from different callers take turns; a job must not call
    // run on the same object.
    void run(int count, const Job& job);

private:
    void workerLoop();

    std::vector<std::thread> threads_;
    std::mutex runLock_;
    std::mutex state_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const Job* job_ = nullptr;
    int count_ = 0;
    std::atomic<int> next_{0};
    int inside_ = 0;
    int generation_ = 0;
    bool stop_ = false;
};

namespace enc {

// How the encoder and its rate control reach their workers.
class SlicePool {
public:
    virtual ~SlicePool() = default;
    virtual void parallelFor(int count, const std::function<void(int)>& job) = 0;
};

// A pool for `threads` threads in all (the caller included; at least 1).
std::unique_ptr<SlicePool> makeSlicePool(int threads);

}  // namespace enc

}  // namespace dravkit::prores
