// The window's presence as the shell reports it, and the lines that say
// when its renders go on in the background, what holds them, and when the
// window is in front again. Run after each refresh of the renders' state.

#include "dravkit/log.h"
#include "quor/app/quor_app.h"
#include "quor/timeline/render_map_status.h"

namespace quor {

void QuorApp::setWindowPresence(bool visible, bool inFront) {
    presence.visible = visible;
    presence.inFront = inFront;
}

void QuorApp::logBackgroundRenders() {
    WindowPresence& p = presence;
    const BackgroundWork& work = statusLine.work;
    const std::string reason = !p.visible   ? "the window out of sight"
                               : !p.inFront ? "another app in front"
                                            : "";
    // The render being made is the one to report.
    std::string first;
    for (const WorkRow& row : work.rows)
        if (row.running) {
            first = row.name + " (" + row.kind + ")";
            break;
        }
    const std::string& stateText = statusLine.renderText;
    const bool anyRenders = !work.rows.empty() || waitingCount(work) > 0;
    if (reason != p.backgroundReason) {
        if (!reason.empty() && anyRenders) {
            const std::string held = work.pausedBy.empty() ? "the renders go on, one at a time as in front"
                                                           : "the renders held by " + work.pausedBy + ", as in front";
            dravkit::logMessage("render", "in the background (%s): %s: %s", reason.c_str(), held.c_str(),
                                stateText.c_str());
            p.loggedInBackground = true;
        } else if (reason.empty() && p.loggedInBackground) {
            dravkit::logMessage("render", "in front again: %s", anyRenders ? stateText.c_str() : "every render made");
            p.loggedInBackground = false;
        }
        p.backgroundReason = reason;
        p.firstRenderText = first;
        return;
    }
    if (reason.empty() || first == p.firstRenderText) return;
    p.firstRenderText = first;
    if (first.empty()) return;
    dravkit::logMessage("render", "in the background (%s): %s", reason.c_str(), stateText.c_str());
    p.loggedInBackground = true;
}

}  // namespace quor
