#include "quor/cadrell/render_jobs.h"

#include "cadrell/render_queue.h"

namespace quor {

namespace {

class ProcessQueue final : public RenderJobs {
public:
    int submit(const cadrell::RenderSpec& spec) override { return queue().submit(spec); }
    bool statusOf(int id, RenderJobStatus& out) const override {
        cadrell::JobInfo job;
        if (!queue().statusOf(id, job)) return false;
        out.state = job.state;
        out.progress = job.progress;
        out.output = job.output;
        out.key = job.key;
        out.stage = job.stage;
        out.error = job.error;
        out.fromCache = job.fromCache;
        out.currentFrame = job.currentFrame;
        out.yields = job.yields;
        out.kind = job.spec.kind;
        out.label = job.spec.label;
        return true;
    }
    void cancel(int id) override { queue().cancel(id); }
    void retry(int id) override { queue().retry(id); }
    void pause() override { queue().pause(); }
    void resume() override { queue().resume(); }
    void moveToFront(int id) override { queue().moveToFront(id); }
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
