// GPU work from other threads: posted functions the UI thread runs at its
// next tick, and the two release queues.
#include "cq/gpu/state.h"

#include "dravkit/host.h"
#include "dravkit/sys/shims.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace cq::gpu {

namespace {

struct Work {
  std::function<void()> function;
  bool done = false;  // under the work queue's lock
};

struct WorkQueue {
  std::mutex mutex;
  std::condition_variable wake;
  bool closing = false;
  std::deque<std::shared_ptr<Work>> works;
};

struct ReleaseQueue {
  std::mutex mutex;
  uint64_t serial = 0;
  std::vector<std::pair<uint64_t, std::shared_ptr<void>>> held;
  std::vector<int32_t> textures;
};

WorkQueue& workQueue() {
  static WorkQueue* q = new WorkQueue();
  return *q;
}

ReleaseQueue& releaseQueue() {
  static ReleaseQueue* q = new ReleaseQueue();
  return *q;
}

const char* const kClosing = "the app is closing: no GPU work any more";

}  // namespace

bool postWork(const std::function<void()>& function, std::string& error, int64_t timeoutMs) {
  State& s = state();
  // Only the UI thread starts the device; a worker's work waits for the UI
  // thread, which starts it when the work (or anything else) needs it.
  bool onUiThread = s.startTried ? currentThreadId() == s.uiThreadId : dravkit::isMainThread();
  if (onUiThread || s.startTried) {
    if (!ensureRunning()) {
      error = "the GPU is not running (" + s.lastError + ")";
      return false;
    }
  }
  if (onUiThread) {
    function();
    return true;
  }
  auto work = std::make_shared<Work>();
  work->function = function;
  WorkQueue& q = workQueue();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.closing) {
      error = kClosing;
      return false;
    }
    q.works.push_back(work);
  }
  dravkit::wakeHost();
  using Clock = std::chrono::steady_clock;
  Clock::time_point now = Clock::now();
  Clock::time_point deadline = now;
  if (timeoutMs > 0) {
    auto room = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now);
    deadline = timeoutMs >= room.count() ? Clock::time_point::max() : now + std::chrono::milliseconds(timeoutMs);
  }
  std::unique_lock<std::mutex> lock(q.mutex);
  while (!work->done && !q.closing) {
    now = Clock::now();
    if (now >= deadline) break;
    auto until = deadline - now > std::chrono::hours(24) ? now + std::chrono::hours(24) : deadline;
    q.wake.wait_until(lock, until);
  }
  if (work->done) return true;
  error = q.closing ? kClosing : "the UI thread did not run the GPU work in time";
  return false;
}

void runPendingWork() {
  std::vector<int32_t> textures;
  {
    ReleaseQueue& r = releaseQueue();
    std::lock_guard<std::mutex> lock(r.mutex);
    textures.swap(r.textures);
  }
  for (int32_t t : textures) releaseTexture(t);
  WorkQueue& q = workQueue();
  for (;;) {
    std::shared_ptr<Work> work;
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      if (q.works.empty()) return;
      work = q.works.front();
      q.works.pop_front();
    }
    work->function();
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      work->done = true;
    }
    q.wake.notify_all();
  }
}

void stopPostedWork() {
  WorkQueue& q = workQueue();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.closing = true;
    q.works.clear();
  }
  q.wake.notify_all();
}

void releaseTextureLater(int32_t texture) {
  if (texture == 0) return;
  ReleaseQueue& r = releaseQueue();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.textures.push_back(texture);
}

void releaseLater(std::shared_ptr<void> object) {
  if (!object) return;
  ReleaseQueue& r = releaseQueue();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.held.emplace_back(r.serial, std::move(object));
}

void advanceReleases() {
  std::vector<std::shared_ptr<void>> dropped;
  {
    ReleaseQueue& r = releaseQueue();
    std::lock_guard<std::mutex> lock(r.mutex);
    ++r.serial;
    auto keep = r.held.begin();
    for (auto it = r.held.begin(); it != r.held.end(); ++it) {
      if (r.serial >= it->first + 2)
        dropped.push_back(std::move(it->second));
      else
        *keep++ = std::move(*it);
    }
    r.held.erase(keep, r.held.end());
  }
  dropped.clear();  // outside the lock, on the UI thread
}

}  // namespace cq::gpu
