#pragma once
// The operations of the process's render queue that the items' runtime, the
// compositor and the export's wait use, behind one interface: the
// application hands the real queue in, tests a fake one whose job states
// they drive.

#include <memory>
#include <string>
#include <vector>

#include "cadrell/render_spec.h"

namespace quor {

// A job as the queue reports it.
struct RenderJobStatus {
    int id = 0;
    int state = cadrell::Queued;  // 0 queued, 1 running, 2 done, 3 failed, 4 cancelled
    double progress = 0;          // 0..1
    std::string output;           // the movie the job writes into the cache
    std::string key;              // the cache key
    std::string stage;
    std::string error;
    bool fromCache = false;
    int currentFrame = -1;  // the frame being made, -1 for none
    int yields = 0;         // how often it gave way
    int kind = cadrell::Proxy;
    std::string label;
    std::string source;
};

class RenderJobs {
public:
    virtual ~RenderJobs() = default;
    // The cache folder the renders are written under.
    virtual std::string root() const = 0;
    // One job per cache key: the same order gives the same id. Negative: none.
    virtual int submit(const cadrell::RenderSpec& order) = 0;
    // False for an unknown id.
    virtual bool statusOf(int id, RenderJobStatus& out) const = 0;
    // Every job the queue holds, in its order.
    virtual std::vector<RenderJobStatus> jobs() const = 0;
    virtual void cancel(int id) = 0;
    // A failed or cancelled job goes back to the queue.
    virtual void retry(int id) = 0;
    // While held, no new job starts.
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void moveToFront(int id) = 0;
    // Running jobs stay first, then these ids in order, then the rest.
    virtual void putFirst(const std::vector<int>& ids) = 0;
    // The frame a job starts, or goes on, from.
    virtual void setFirstFrame(int id, int frame) = 0;
    // The job whose frames are handed over as they are made, from that frame on.
    virtual void setViewerFrame(int id, int frame) = 0;
    // Running renders at most `progressThreshold` done are asked to stop
    // after their frame so the queued job may run; the ids asked.
    virtual std::vector<int> preemptFor(int id, double progressThreshold) = 0;
    virtual std::shared_ptr<const cadrell::FreshFrame> freshFrame(int id, int frame) const = 0;
    // True when a running job was asked to give way.
    virtual bool askToYield(int id) = 0;
};

// The process's render queue (made on first use).
RenderJobs& processRenderJobs();

}  // namespace quor
