// A scripted run's course in the window's per-frame update: the steps once
// the document is open and drawn, the save once they ran, and a bound on
// every wait so that an unattended run always ends.
#include <algorithm>

#include "dravkit/log.h"
#include "quor/app/quor_app.h"

namespace quor {

namespace {

// No wait of a scripted run lasts longer than this.
constexpr double kLongestWaitSeconds = 600;

}  // namespace

void QuorApp::scriptedUpdate() {
    const bool cadrellSettled = !scriptedCallees.cadrellSettled || scriptedCallees.cadrellSettled();
    if (documentOpened && !progress.errorFlag && !progress.stepsApplied && framesChecked >= 1 && cadrellSettled) {
        progress.stepsApplied = true;
        docwin.stepsAppliedAt = now();
        applyScriptedSteps();
        if (options.scripted()) refuseUnbuiltWork();
        // Without scripted actions the list is done; else their runner ends it.
        if (options.actions.empty()) progress.stepListState = 3;
    }
    if (!options.scripted()) return;
    if (docwin.scriptedWaitStart < 0) docwin.scriptedWaitStart = now();
    if (progress.stepListState == 3 && !options.save.empty() && !progress.saved) {
        progress.saved = true;
        if (!saveSequence(options.save, "--save")) failStep("--save " + options.save + ": not saved");
    }
    boundScriptedWaits();
}

void QuorApp::boundScriptedWaits() {
    if (progress.errorFlag) return;
    std::string waited;
    double since = docwin.scriptedWaitStart;
    if (!progress.stepsApplied) {
        addReason(waited, documentOpened, "the document to open", ", ");
        addReason(waited, framesChecked >= 1, "a drawn frame", ", ");
        addReason(waited, !scriptedCallees.cadrellSettled || scriptedCallees.cadrellSettled(),
                  "the Auto Cadrell items to settle", ", ");
    } else if (!docwin.settled) {
        // A long list of actions keeps the window busy: the bound counts
        // from the last finished action (each action has its own bound).
        since = std::max(docwin.stepsAppliedAt, docwin.lastActionAt);
        const auto yes = [](const std::function<bool()>& f) { return f && f(); };
        std::string what;
        addReason(what, !docServices.servicesReady || docServices.servicesReady(), "its services", ", ");
        addReason(what, !options.renderWait || !docwin.renderWaitMissing || docwin.renderWaitMissing().empty(),
                  "renders", ", ");
        addReason(what, docwin.actionsDone, "scripted actions", ", ");
        addReason(what, !yes(docServices.dialogOpen), "a dialog to close", ", ");
        addReason(what, !yes(docServices.generating), "a generation", ", ");
        waited = "the window to settle" + (what.empty() ? std::string() : " (" + what + ")");
    }
    if (waited.empty() || now() - since <= kLongestWaitSeconds) return;
    failStep(dravkit::formatString("scripted run: %.0f s waiting for %s: stopped", now() - since, waited.c_str()));
}

void QuorApp::refuseUnbuiltWork() {
    const QuorOptions& o = options;
    // Work this build cannot do fails the run at once rather than keep it
    // waiting for ever.
    const std::pair<const char*, const std::string*> texts[] = {
        {"--save-template", &o.saveTemplate},
    };
    for (const auto& [option, value] : texts)
        if (!value->empty()) missingCallee(option, *value);
    if (o.interchange) missingCallee("the interchange options", "");
}

}  // namespace quor
