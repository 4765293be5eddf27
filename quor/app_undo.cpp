#include "dravkit/log.h"
#include "quor/compound.h"
#include "quor/quor_app.h"

namespace quor {

bool QuorApp::undo(const std::string& reason) {
    const std::string label = document.lastStepLabel();
    if (!document.undo()) return false;
    dravkit::logMessage("undo", "undo %s (%s): %zu step(s) back, %zu forward", label.c_str(), reason.c_str(),
                        document.undoSteps.size(), document.redoSteps.size());
    showMessage("Undo " + label, 0);
    return true;
}

// A step taken back at once must not come back by Redo.
void takeBackFailedStep(QuorApp& app, const std::string& reason) {
    if (!app.undo(reason) || app.document.redoSteps.empty()) return;
    app.document.snapshotBytes -= app.document.redoSteps.back().snapshot.size();
    app.document.redoSteps.pop_back();
}

}  // namespace quor
