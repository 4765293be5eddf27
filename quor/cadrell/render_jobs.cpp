#include "quor/cadrell/render_jobs.h"

#include "cadrell/render_queue.h"

namespace quor {

namespace {

RenderJobStatus statusFrom(const cadrell::JobInfo& job) {
    RenderJobStatus out;
    out.id = job.id;
    out.state = job.state;
    out.progress = job.progress;
    out.output = job.output;
    out.key = job.key;
    out.stage = job.stage;
    out.error = job.error;
    out.fromCache = job.fromCache;
    out.currentFrame = job.currentFrame;
    out.yields = job.yields;
    out.kind = job.request.kind;
    out.label = job.request.label;
    out.source = job.request.source;
    return out;
}

class ProcessQueue final : public RenderJobs {
public:
    std::string root() const override { return queue().root(); }
    int submit(const cadrell::RenderSpec& order) override { return queue().submit(order); }
    bool statusOf(int id, RenderJobStatus& out) const override {
        cadrell::JobInfo job;
        if (!queue().statusOf(id, job)) return false;
        out = statusFrom(job);
        return true;
    }
    std::vector<RenderJobStatus> jobs() const override {
        std::vector<RenderJobStatus> out;
        for (const cadrell::JobInfo& job : queue().jobs()) out.push_back(statusFrom(job));
        return out;
    }
    void cancel(int id) override { queue().cancel(id); }
    void retry(int id) override { queue().retry(id); }
    void pause() override { queue().pause(); }
    void resume() override { queue().resume(); }
    void moveToFront(int id) override { queue().moveToFront(id); }
    void putFirst(const std::vector<int>& ids) override { queue().reorder(ids); }
    void setFirstFrame(int id, int frame) override { queue().setPlayheadFrame(id, frame); }
    void setViewerFrame(int id, int frame) override { queue().watchFrames(id, frame); }
    std::vector<int> preemptFor(int id, double threshold) override { return queue().makeRoom(id, threshold); }
    std::shared_ptr<const cadrell::FreshFrame> freshFrame(int id, int frame) const override {
        return queue().freshFrame(id, frame);
    }
    bool askToYield(int id) override { return queue().preempt(id); }

private:
    static cadrell::RenderQueue& queue() { return cadrell::processRenderQueue(); }
};

}  // namespace

RenderJobs& processRenderJobs() {
    static ProcessQueue* jobs = new ProcessQueue;
    return *jobs;
}

}  // namespace quor
