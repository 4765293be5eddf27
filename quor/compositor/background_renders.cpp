// The window's background renders in one value: one runs now, some wait
// that nothing holds back, or there is nothing to render.

#include "quor/app/quor_app.h"

namespace quor {

int QuorApp::backgroundRenderState() const {
    if (memory.dormant || !documentOpened) return 2;
    // Transition renders have no exporter of their own yet: only the composite's runs.
    if (compositeExport) return 0;
    // What holds composites back holds every background render; the soft
    // memory limit holds those about to start as well.
    const bool held = !compositeWaitReason(*this).empty() || memory.low;
    if (held) return 2;  // no person-matte queue yet to wait or run apart
    for (const auto& [key, render] : transitionRenders)
        if (render.state == 2) return 1;
    for (const auto& [key, job] : compositeJobs)
        if (job.state == 2 || (job.state == 3 && job.jobId < 0)) return 1;
    return 2;
}

}  // namespace quor
