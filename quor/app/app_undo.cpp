// Undo and Redo in the window: the document steps back or forward and the
// window follows it.
#include "dravkit/log.h"
#include "quor/document/compound.h"
#include "quor/app/quor_app.h"

namespace quor {

namespace {

bool stepWindow(QuorApp& app, bool back, const std::string& why) {
    Document& document = app.document;
    const std::string label = back ? document.lastStepLabel() : document.lastRedoLabel();
    const std::string openBefore = document.openId;
    if (!(back ? document.undo() : document.redo())) return false;
    if (document.openId != openBefore) app.restoreViewState(back ? "undo" : "redo");
    app.resetBeatUpdates();
    if (app.docServices.keepExistingSelection) app.docServices.keepExistingSelection();
    dravkit::logMessage("undo", "%s %s (%s): %zu step(s) back, %zu forward", back ? "undo" : "redo", label.c_str(),
                        why.c_str(), document.undoSteps.size(), document.redoSteps.size());
    app.showMessage((back ? "Undo " : "Redo ") + label, 0);
    return true;
}

}  // namespace

bool QuorApp::undo(const std::string& why) { return stepWindow(*this, true, why); }

bool QuorApp::redo(const std::string& why) { return stepWindow(*this, false, why); }

// A step taken back at once must not come back by Redo.
void takeBackFailedStep(QuorApp& app, const std::string& reason) {
    if (!app.undo(reason) || app.document.redoSteps.empty()) return;
    app.document.snapshotBytes -= app.document.redoSteps.back().snapshot.size();
    app.document.redoSteps.pop_back();
}

}  // namespace quor
