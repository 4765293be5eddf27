// "ITEM:CONTROL[=VALUE]": which setter owns that control of that item, and
// whether its reply means done. The router changes nothing itself.
#include "dravkit/log.h"
#include "quor/app/quor_app.h"

namespace quor {

namespace ds = dravkit::sequence;

bool QuorApp::applyItemSet(const std::string& argument, const std::string& caller) {
    const std::size_t colon = argument.find(':');
    const std::string item = argument.substr(0, colon);
    const std::string rest = colon == std::string::npos ? std::string() : argument.substr(colon + 1);
    const std::size_t eq = rest.find('=');
    const std::string control = rest.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : rest.substr(eq + 1);
    const ScriptedCallees& c = scriptedCallees;
    const bool fxControl = control.size() > 3 && control.compare(0, 3, "fx-") == 0;

    using Setter = std::function<std::string(const std::string&, const std::string&, const std::string&,
                                             const std::string&)>;
    // A setter's reply, "not in this build" when the setter is missing.
    const auto ask = [&](const Setter& setter) {
        return setter ? setter(item, control, value, caller) : std::string(kNotInThisBuild);
    };
    std::string reply;
    bool done = false;
    const ds::Item* found = document.live.findItem(item);
    if (found && found->kind == ds::ItemKind::fxregion && (found->fx.transition.empty() || fxControl)) {
        reply = ask(c.setFxControl);
        done = c.setFxControl && reply.empty();
    } else if (found && found->kind == ds::ItemKind::fxregion) {
        reply = ask(c.setTransition);
        done = c.setTransition && reply.rfind(item + ": ", 0) == 0;
    } else if (fxControl && c.hasFxTarget && c.hasFxTarget(item)) {
        reply = ask(c.setFxControl);
        done = c.setFxControl && reply.empty();
    } else if (found && found->kind == ds::ItemKind::title) {
        reply = ask(c.setTextClip);
        done = c.setTextClip && reply.empty();
    } else if (found && found->kind == ds::ItemKind::lottie) {
        reply = ask(c.setMotionClip);
        done = c.setMotionClip && reply.empty();
    } else if (found && found->kind == ds::ItemKind::clip && control == "grid") {
        if (value != "on" && value != "off") {
            dravkit::logError("%s %s: grid=on or grid=off", caller.c_str(), argument.c_str());
            return false;
        }
        reply = c.setUseAsGrid ? c.setUseAsGrid({item}, value == "on", caller) : std::string(kNotInThisBuild);
        done = c.setUseAsGrid && reply != "no sound";
    } else {
        reply = editServices.cadrellSet ? editServices.cadrellSet(item, control, value, caller, false)
                                        : std::string(kNotInThisBuild);
        done = editServices.cadrellSet && reply.rfind(item + " " + control, 0) == 0;
    }
    if (done) return true;
    dravkit::logError("%s %s: %s", caller.c_str(), argument.c_str(), reply.c_str());
    return false;
}

}  // namespace quor
