#pragma once
// A render queue the export's wait can reorder and ask to yield, without
// the process's queue and its threads.

#include <vector>

#include "quor/export/export_wait.h"

namespace quor::testing {

struct FakeRenderQueue : RenderQueueAccess {
    std::vector<QueuedRender> list;
    std::vector<std::vector<int>> putFirstCalls;
    std::vector<int> yieldCalls;
    std::vector<QueuedRender> jobs() const override { return list; }
    void putFirst(const std::vector<int>& ids) override { putFirstCalls.push_back(ids); }
    // Every running job is asked.
    std::vector<int> yieldFor(int id, double) override {
        yieldCalls.push_back(id);
        std::vector<int> asked;
        for (const QueuedRender& j : list)
            if (j.state == 1) asked.push_back(j.id);
        return asked;
    }
};

}  // namespace quor::testing
