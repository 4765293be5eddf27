#pragma once
// A render queue whose job states the tests set, recording what is asked of
// it, a clock the tests move, and a tap on the "fx" log lines.

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cadrell/render_spec.h"
#include "dravkit/log.h"
#include "quor/cadrell/render_jobs.h"

namespace quor::test {

class FakeRenderJobs : public RenderJobs {
public:
    struct Job {
        cadrell::RenderSpec order;
        RenderJobStatus status;
        int firstFrame = 0;
    };
    std::map<int, Job> byId;
    std::map<std::string, int> byKey;
    int nextId = 1;
    int submits = 0, pauses = 0, resumes = 0;
    bool doneOnSubmit = false;  // every new job is a cache hit
    std::vector<int> cancelled, retried, moved, yieldAsked;
    std::vector<int> victims;    // what preemptFor answers
    std::vector<int> preempted;  // the ids preemptFor was asked for
    std::vector<std::vector<int>> putFirstCalls;
    std::string rootFolder = "/cache";
    std::vector<std::pair<int, int>> viewerFrames;
    std::map<std::pair<int, int>, std::shared_ptr<const cadrell::FreshFrame>> fresh;

    static std::string keyOf(const cadrell::RenderSpec& s) {
        return s.source + "|" + std::to_string(s.startSec) + "|" + std::to_string(s.durationSec) + "|" +
               std::to_string(s.maxSize) + "|" + s.effects + "|" + std::to_string(s.colorInput.space) + ">" +
               std::to_string(s.workingSpace);
    }
    std::string root() const override { return rootFolder; }
    int submit(const cadrell::RenderSpec& order) override {
        ++submits;
        const std::string key = keyOf(order);
        if (auto it = byKey.find(key); it != byKey.end()) return it->second;
        const int id = nextId++;
        Job& job = byId[id];
        job.order = order;
        job.status.id = id;
        job.status.key = "key" + std::to_string(id);
        job.status.kind = order.kind;
        job.status.label = order.label;
        job.status.output = "/cache/effects/render" + std::to_string(id) + ".mov";
        if (doneOnSubmit) {
            job.status.state = cadrell::Ready;
            job.status.fromCache = true;
            job.status.progress = 1;
        }
        byKey[key] = id;
        return id;
    }
    bool statusOf(int id, RenderJobStatus& out) const override {
        auto it = byId.find(id);
        if (it == byId.end()) return false;
        out = it->second.status;
        return true;
    }
    std::vector<RenderJobStatus> jobs() const override {
        std::vector<RenderJobStatus> out;
        for (const auto& [id, job] : byId) out.push_back(job.status);
        return out;
    }
    void cancel(int id) override {
        cancelled.push_back(id);
        if (auto it = byId.find(id); it != byId.end() && it->second.status.state == cadrell::Queued)
            it->second.status.state = cadrell::Cancelled;
    }
    void retry(int id) override {
        retried.push_back(id);
        if (auto it = byId.find(id); it != byId.end() &&
                                     (it->second.status.state == cadrell::Failed ||
                                      it->second.status.state == cadrell::Cancelled)) {
            it->second.status.state = cadrell::Queued;
            it->second.status.error.clear();
        }
    }
    void pause() override { ++pauses; }
    void resume() override { ++resumes; }
    void moveToFront(int id) override { moved.push_back(id); }
    void putFirst(const std::vector<int>& ids) override { putFirstCalls.push_back(ids); }
    void setFirstFrame(int id, int frame) override {
        if (auto it = byId.find(id); it != byId.end()) it->second.firstFrame = frame;
    }
    void setViewerFrame(int id, int frame) override { viewerFrames.emplace_back(id, frame); }
    std::vector<int> preemptFor(int id, double) override {
        preempted.push_back(id);
        return victims;
    }
    std::shared_ptr<const cadrell::FreshFrame> freshFrame(int id, int frame) const override {
        auto it = fresh.find({id, frame});
        return it == fresh.end() ? nullptr : it->second;
    }
    bool askToYield(int id) override {
        auto it = byId.find(id);
        if (it == byId.end() || it->second.status.state != cadrell::Rendering) return false;
        yieldAsked.push_back(id);
        ++it->second.status.yields;
        return true;
    }

    RenderJobStatus& status(int id) { return byId.at(id).status; }
    // A job put in the queue as it stands, not submitted.
    RenderJobStatus& put(int id, int state, int kind, const std::string& label) {
        RenderJobStatus& s = byId[id].status;
        s.id = id;
        s.state = state;
        s.kind = kind;
        s.label = label;
        return s;
    }
};

struct FakeClock {
    double t = 1000;
    std::function<double()> fn() {
        return [this] { return t; };
    }
};

// The lines logged under one tag while it lives ("fx": with the error lines).
struct FxLog {
    std::mutex mutex;
    std::vector<std::string> lines;
    explicit FxLog(std::string only = "fx") {
        dravkit::setLogListener([this, only](const char* tag, const std::string& text, bool error) {
            const std::string t = error ? "error" : tag;
            if (t != only && !(only == "fx" && t == "error")) return;
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(text);
        });
    }
    ~FxLog() { dravkit::setLogListener({}); }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(lines, {});
    }
    int count(const std::string& part) {
        std::lock_guard<std::mutex> lock(mutex);
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }
};

}  // namespace quor::test
