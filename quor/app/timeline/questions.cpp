// The timeline's questions: an alert for a person at the window; without one
// (an MCP call, a scripted or hidden run) the answers given for the run, so
// that the log shows what was asked and what was answered.

#include <cctype>

#include "dravkit/log.h"
#include "dravkit/ui/ui.h"
#include "quor/app/quor_app.h"

namespace quor {

namespace {

std::string lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

}  // namespace

bool QuorApp::askUser(const std::string& question, const std::string& detail, const std::string& button) {
    if (inMcpCall()) {
        if (mcpAlertAnswer) return mcpAlertAnswer(question, button);
        dravkit::logMessage("alert", "\"%s\" %s or Cancel (the default): %s (%s; an MCP call shows no alert)",
                            question.c_str(), button.c_str(), "Cancel", "no answer given: the default");
        return false;
    }
    if (options.scripted() || options.hideWindow) {
        std::string answer = "cancel";
        std::string origin = "no --alert left: the default";
        if (alertsUsed >= 0 && std::size_t(alertsUsed) < options.alert.size()) {
            answer = options.alert[std::size_t(alertsUsed)];
            ++alertsUsed;
            origin = "--alert " + answer;
        }
        const bool chosen = lowered(answer) == lowered(button);
        dravkit::logMessage("alert", "\"%s\" %s or Cancel (the default): %s (%s; a %s run shows no alert)",
                            question.c_str(), button.c_str(), chosen ? button.c_str() : "Cancel", origin.c_str(),
                            options.scripted() ? "scripted" : "hidden");
        return chosen;
    }
    const int answer = docServices.alert ? docServices.alert(question, detail, {"Cancel", button}, 0, 1) : -1;
    // The alert took the pointer and key events of this frame.
    if (ui && ui->input) ui->input->beginFrame();
    const bool chosen = answer == 1;
    dravkit::logMessage("alert", "\"%s\" %s or Cancel (the default): %s", question.c_str(), button.c_str(),
                        chosen ? button.c_str() : "Cancel");
    return chosen;
}

}  // namespace quor
