// The process's render queue behind the composite driver's seam.

#include "cadrell/render_queue.h"
#include "quor/compositor/composite_driver.h"

namespace quor {

namespace {

class ProcessQueue final : public CompositeRenderQueue {
public:
    std::string root() const override { return cadrell::processRenderQueue().root(); }
    int submit(const cadrell::RenderSpec& request) override { return cadrell::processRenderQueue().submit(request); }
    bool statusOf(int id, Status& out) const override {
        cadrell::JobInfo job;
        if (!cadrell::processRenderQueue().statusOf(id, job)) return false;
        out.state = job.state;
        out.progress = job.progress;
        out.output = job.output;
        out.error = job.error;
        out.key = job.key;
        return true;
    }
    void pause() override { cadrell::processRenderQueue().pause(); }
    void resume() override { cadrell::processRenderQueue().resume(); }
    void moveToFront(int id) override { cadrell::processRenderQueue().moveToFront(id); }
    void preemptFor(int id, double threshold) override { cadrell::processRenderQueue().makeRoom(id, threshold); }
    void retry(int id) override { cadrell::processRenderQueue().retry(id); }
    void cancel(int id) override { cadrell::processRenderQueue().cancel(id); }
};

}  // namespace

CompositeRenderQueue& processCompositeQueue() {
    static ProcessQueue queue;
    return queue;
}

}  // namespace quor
