#include "dravkit/prores/slice_pool.h"

#include <system_error>

namespace dravkit::prores {

SliceWorkers::SliceWorkers(int workerCount) {
    if (workerCount <= 0) return;
    threads_.reserve(size_t(workerCount));
    for (int i = 0; i < workerCount; ++i) {
        try {
            threads_.emplace_back([this] { workerLoop(); });
        } catch (const std::system_error&) {
            break;  // fewer helpers; the loops still complete on the caller
        }
    }
}

SliceWorkers::~SliceWorkers() {
    {
        std::lock_guard<std::mutex> lock(state_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

void SliceWorkers::run(int count, const Job& job) {
    if (count <= 0) return;
    std::lock_guard<std::mutex> runLock(runLock_);
    if (threads_.empty() || count == 1) {
        for (int i = 0; i < count; ++i) job(i);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(state_);
        job_ = &job;
        count_ = count;
        next_.store(0, std::memory_order_relaxed);
        ++generation_;
    }
    wake_.notify_all();
    for (int i = next_.fetch_add(1); i < count; i = next_.fetch_add(1)) job(i);
    std::unique_lock<std::mutex> lock(state_);
    done_.wait(lock, [&] { return inside_ == 0 && next_.load() >= count_; });
    job_ = nullptr;
}

void SliceWorkers::workerLoop() {
    int served = 0;
    for (;;) {
        const Job* job;
        int count;
        {
            std::unique_lock<std::mutex> lock(state_);
            wake_.wait(lock, [&] { return stop_ || generation_ != served; });
            if (stop_) return;
            served = generation_;
            job = job_;
            count = count_;
            if (!job) continue;  // woke after that loop was already over
            ++inside_;
        }
        for (int i = next_.fetch_add(1); i < count; i = next_.fetch_add(1)) (*job)(i);
        bool last;
        {
            std::lock_guard<std::mutex> lock(state_);
            last = --inside_ == 0;
        }
        if (last) done_.notify_all();
    }
}

namespace {

class Pool final : public enc::SlicePool {
public:
    explicit Pool(int threads) {
        if (threads > 1) workers_ = std::make_unique<SliceWorkers>(threads - 1);
    }
    void parallelFor(int count, const std::function<void(int)>& job) override {
        if (workers_) {
            workers_->run(count, job);
            return;
        }
        for (int i = 0; i < count; ++i) job(i);
    }

private:
    std::unique_ptr<SliceWorkers> workers_;
};

}  // namespace

std::unique_ptr<enc::SlicePool> enc::makeSlicePool(int threads) { return std::make_unique<Pool>(threads); }

}  // namespace dravkit::prores
