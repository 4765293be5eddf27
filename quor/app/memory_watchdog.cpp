#include "quor/app/memory_watchdog.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "dravkit/log.h"
#include "dravkit/sys/shims.h"
#include "quor/app/clock.h"

namespace quor {

namespace {

constexpr double kMb = 1048576.0;
constexpr double kSoftEndsUnder = 0.9;  // the soft state ends only under 0.9 x soft

std::atomic<int> budgetMb{kDefaultMemoryBudgetMb};

void raise(std::atomic<double>& peak, double value) {
    double seen = peak.load();
    while (value > seen && !peak.compare_exchange_weak(seen, value)) {
    }
}

}  // namespace

MemorySample processMemorySample() {
    MemorySample s;
    dravkit::BasicMemoryInfo basic{};
    std::uint32_t words = dravkit::kMemoryInfoWords;
    if (dravkit::processMemoryInfo(dravkit::kCurrentTask, dravkit::kBasicInfo, &basic, &words) == 0)
        s.ownResidentMb = double(basic.residentBytes) / kMb;
    dravkit::VmMemoryInfo vm{};
    words = dravkit::kMemoryInfoWords;
    if (dravkit::processMemoryInfo(dravkit::kCurrentTask, dravkit::kVmInfo, &vm, &words) == 0)
        s.privateMb = double(vm.footprintBytes) / kMb;
    return s;
}

MemoryWatchdog::MemoryWatchdog(Sampler sampler, Clock clock)
    : sampler_(sampler ? std::move(sampler) : Sampler(&processMemorySample)),
      clock_(clock ? std::move(clock) : Clock(&nowSeconds)) {}

MemoryWatchdog::~MemoryWatchdog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

double MemoryWatchdog::now() const { return clock_(); }

const char* MemoryWatchdog::stateWords(int s) {
    return s == 2 ? "over the hard limit" : s == 1 ? "over the soft limit" : "normal";
}

void MemoryWatchdog::normalise(double& soft, double& hard) const {
    soft = std::max(soft, kMinSoftMb);
    if (!(hard > soft)) hard = soft * 1.5;
}

void MemoryWatchdog::setLimits(double soft, double hard) {
    normalise(soft, hard);
    if (soft == softMb.load() && hard == hardMb.load()) return;
    softMb = soft;
    hardMb = hard;
    if (started.load())
        dravkit::logMessage("memory", "watchdog: limits now soft %.0f MB, hard %.0f MB", soft, hard);
}

void MemoryWatchdog::start(double soft, double hard, double logSeconds) {
    setLimits(soft, hard);
    if (started.load()) return;
    const double t = now();
    startedAt_ = t;
    logUntil_ = t + logSeconds;
    nextLog_ = t + kLogEverySeconds;
    sample(false);
    dravkit::logMessage("memory",
                        "watchdog: resident %.0f MB (footprint %.0f MB); limits: soft %.0f MB, hard %.0f MB; "
                        "sampled every 250 ms",
                        residentMb.load(), footprintMb.load(), softMb.load(), hardMb.load());
    started = true;
    thread_ = std::thread([this] { run(); });  // std::system_error when it cannot start
}

void MemoryWatchdog::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
        while (!stop_ && wake_.wait_until(lock, deadline) != std::cv_status::timeout) {
        }
        if (stop_) break;
        lock.unlock();
        sample(periodicDue(now()));
        lock.lock();
    }
}

bool MemoryWatchdog::periodicDue(double t) {
    if (logUntil_ + 0.01 >= t && t >= nextLog_) {
        nextLog_ += kLogEverySeconds;
        return true;
    }
    return false;
}

void MemoryWatchdog::setChildMemory(std::function<ChildMemory()> provider) {
    std::lock_guard<std::mutex> lock(childMutex_);
    childMemory_ = std::move(provider);
}

std::string MemoryWatchdog::childText(const ChildMemory& c) const {
    if (c.count < 1) return {};
    return dravkit::formatString("; %d child process%s %.0f MB of it, the app's own %.0f MB the soft limit's", c.count,
                                 c.count == 1 ? "" : "es", c.residentMb, ownResidentMb.load());
}

void MemoryWatchdog::sample(bool periodic) {
    std::function<ChildMemory()> provider;
    {
        std::lock_guard<std::mutex> lock(childMutex_);
        provider = childMemory_;
    }
    const ChildMemory children = provider ? provider() : ChildMemory{};
    const MemorySample own = sampler_();
    ownResidentMb = own.ownResidentMb;
    residentMb = own.ownResidentMb + children.residentMb;
    footprintMb = own.privateMb + children.footprintMb;
    raise(peakResidentMb, residentMb.load());
    raise(peakFootprintMb, footprintMb.load());
    const std::string children_ = childText(children);

    const int s = state.load();
    const double soft = softMb.load(), hard = hardMb.load();
    const double ownMb = ownResidentMb.load();
    int t;
    if (residentMb.load() >= hard) t = 2;
    else if (ownMb >= soft) t = s == 2 ? 2 : 1;
    else if (ownMb < kSoftEndsUnder * soft) t = 0;
    else t = s == 2 ? 1 : s;

    if (t == 2 && !held.load()) {
        held = true;
        if (!stopped.load()) stoppedAtMb = residentMb.load();
        stopped = true;
        commit(t, children_);
    } else if (held.load() && ownMb < soft) {
        held = false;
        commit(t, children_);
    } else if (t != s) {
        commit(t, children_);
    }

    if (periodic)
        dravkit::logMessage("memory", "watchdog: %.0f s: resident %.0f MB (footprint %.0f MB%s), peak %.0f MB (footprint %.0f MB); %s",
                            now() - startedAt_, residentMb.load(), footprintMb.load(), children_.c_str(),
                            peakResidentMb.load(), peakFootprintMb.load(), stateWords(state.load()));
}

void MemoryWatchdog::commit(int newState, const std::string& children) {
    state = newState;
    ++changes;
    dravkit::logMessage("memory", "watchdog: %s: resident %.0f MB (footprint %.0f MB%s), soft %.0f MB, hard %.0f MB%s%s",
                        stateWords(newState), residentMb.load(), footprintMb.load(), children.c_str(), softMb.load(),
                        hardMb.load(), held.load() ? "; no new frame decoded" : "",
                        stopped.load() ? "; renders stopped until Resume" : "");
}

bool MemoryWatchdog::resume() {
    const double own = ownResidentMb.load();
    if (own >= softMb.load()) {
        dravkit::logMessage("memory",
                            "watchdog: Resume: resident %.0f MB, still over the soft limit %.0f MB: the renders stay stopped",
                            own, softMb.load());
        return false;
    }
    if (stopped.exchange(false)) {
        ++changes;
        dravkit::logMessage("memory", "watchdog: Resume: resident %.0f MB: the renders go on", own);
    }
    return true;
}

MemoryWatchdog& memoryWatchdog() {
    static MemoryWatchdog watchdog;
    return watchdog;
}

int memoryBudgetMb() { return budgetMb.load(); }

void setMemoryBudget(int mb) {
    if (mb < 128) return;
    budgetMb = mb;
    memoryWatchdog().setLimits(mb, 1.5 * mb);
}

std::string formatMegabytes(double mb) {
    if (mb < 1000) return dravkit::formatString("%.0f MB", mb);
    return dravkit::formatString("%.1f GB", mb / 1024.0);
}

}  // namespace quor
