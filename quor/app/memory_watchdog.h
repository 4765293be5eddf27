#pragma once
// The process's memory against its budget: a watchdog thread samples the
// process's sizes every 250 ms and keeps a state (normal, over the soft
// limit, over the hard limit) with two flags the document windows poll once
// a frame: `held` (no new frame decoded until the app's own size is back
// under the soft limit) and `stopped` (renders stopped until Resume).

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace quor {

struct MemorySample {
    double ownResidentMb = 0;  // the process's resident size
    double privateMb = 0;      // its private commit
};

struct ChildMemory {
    int count = 0;
    double residentMb = 0;
    double footprintMb = 0;
};

class MemoryWatchdog {
public:
    using Sampler = std::function<MemorySample()>;
    using Clock = std::function<double()>;

    static constexpr double kMinSoftMb = 64;
    static constexpr double kSampleSeconds = 0.25;
    static constexpr double kLogEverySeconds = 5;

    // Empty sampler and clock: the process's counters and the steady clock.
    explicit MemoryWatchdog(Sampler sampler = {}, Clock clock = {});
    ~MemoryWatchdog();
    MemoryWatchdog(const MemoryWatchdog&) = delete;
    MemoryWatchdog& operator=(const MemoryWatchdog&) = delete;

    std::atomic<bool> started{false};
    std::atomic<double> softMb{0};
    std::atomic<double> hardMb{0};
    std::atomic<double> footprintMb{0};
    std::atomic<double> residentMb{0};
    std::atomic<double> ownResidentMb{0};
    std::atomic<double> peakResidentMb{0};
    std::atomic<double> peakFootprintMb{0};
    std::atomic<double> stoppedAtMb{0};
    std::atomic<int> state{0};  // 0 normal, 1 over the soft limit, 2 over the hard limit
    std::atomic<bool> held{false};
    std::atomic<bool> stopped{false};
    std::atomic<int> changes{0};

    // Starts the sampling thread once; later calls only set the limits.
    void start(double soft, double hard, double logSeconds);
    void setLimits(double soft, double hard);
    // The Resume button: false while the app's own size is still at or over
    // the soft limit.
    bool resume();
    void setChildMemory(std::function<ChildMemory()> provider);

    // One sample; `periodic` adds the periodic log line. The thread calls it
    // every 250 ms; tests call it directly.
    void sample(bool periodic);
    // Whether a sample at `now` is a periodic one; moves the next log time.
    bool periodicDue(double now);

    static const char* stateWords(int state);

private:
    void run();
    void normalise(double& soft, double& hard) const;
    std::string childText(const ChildMemory& children) const;
    void commit(int newState, const std::string& childText);
    double now() const;

    Sampler sampler_;
    Clock clock_;
    double logUntil_ = 0, nextLog_ = 0, startedAt_ = 0;
    std::mutex childMutex_;
    std::function<ChildMemory()> childMemory_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

// The process's watchdog, made on first use.
MemoryWatchdog& memoryWatchdog();

constexpr int kDefaultMemoryBudgetMb = 5120;
// The process-wide budget in MB (the default until set).
int memoryBudgetMb();
// Ignored under 128 MB; otherwise the budget and the watchdog's limits
// (budget, 1.5 x budget).
void setMemoryBudget(int mb);

// "%.0f MB" under 1000, else "%.1f GB".
std::string formatMegabytes(double mb);

// The process's own resident size and private commit, 0 when unreadable.
MemorySample processMemorySample();

}  // namespace quor
