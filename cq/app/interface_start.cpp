#include "cq/app/interface_start.h"

#include <system_error>
#include <thread>

#include "cq/app/app_host.h"
#include "cq/app/doc_window.h"
#include "cq/app/service_slots.h"
#include "cq/gpu/gpu.h"
#include "cq/media/codecs.h"
#include "cq/media/environment.h"
#include "dravkit/log.h"
#include "dravkit/ui/platform/owner_window.h"

namespace cq::app {
namespace {

bool& interfaceStarted() {
    static bool started = false;  // set once, never cleared
    return started;
}

// The body of the detached thread: the choice may take a while.
void chooseDecodingDevice() {
    cq::media::ensureDecodingDeviceChosen();
    dravkit::logMessage("app", "video decoding: %s", cq::media::decodingDeviceText().c_str());
}

// Once per process. No decoding device is shared with the interface here:
// on software rendering there is no GPU to decode on at all.
void firstInterfaceStart() {
    const bool software = cq::gpu::isWarp();
    if (software)
        cq::media::forceSoftwareDecoding("the interface draws with software rendering (no GPU to decode on)");
    dravkit::logMessage("app", "graphics: %s", cq::gpu::describeDevice().c_str());
    dravkit::logMessage("app", "software rendering: %s", software ? "yes" : "no");
    try {
        std::thread(chooseDecodingDevice).detach();
    } catch (const std::system_error& e) {
        // The choice is quick here (always software): made on this thread.
        dravkit::logMessage("app", "video decoding: the device is chosen without a thread of its own (%s)",
                            e.what());
        chooseDecodingDevice();
    }
}

}  // namespace

std::string& appStartRefusal() {
    static std::string refusal;
    return refusal;
}

bool startInterface(DocWindow& window, const quor::QuorOptions& options) {
    appStartRefusal().clear();
    std::unique_ptr<AppHost> host = appFactory() ? appFactory()(options) : nullptr;
    if (!host) {
        const std::string why = appStartRefusal().empty() ? "no interface font could be loaded" : appStartRefusal();
        dravkit::logMessage("app", "%s", why.c_str());
        return false;
    }
    window.graphics->host = std::move(host);
    if (!interfaceStarted()) {
        interfaceStarted() = true;
        firstInterfaceStart();
    }
    return true;
}

std::vector<std::string> aboutLines() {
    Shell* s = shell();
    return {
        std::string("The ") + (s ? s->name() : "?") + " shell",
        "Graphics: " + cq::gpu::describeDevice(),
        "Video decoding: " + cq::media::decodingDeviceText(),
        "Codecs: " + cq::media::codecSupportText(),
    };
}

void showAbout() {
    std::function<void()> sendFeedback;
    if (DocWindow* w = currentWindow(); w && !automationRun()) {
        const int id = w->id;
        sendFeedback = [id] {
            DocWindow* target = windowById(id);
            if (target && serviceSlots().openFeedbackChat)
                serviceSlots().openFeedbackChat(*target, "About > Send Feedback");
        };
    }
    if (serviceSlots().openAbout)
        serviceSlots().openAbout(dravkit::ui::platform::ownerWindow(), aboutLines(), std::move(sendFeedback));
}

void detail::forgetFirstInterfaceStart() { interfaceStarted() = false; }

ServiceSlots& serviceSlots() {
    static ServiceSlots slots;
    return slots;
}

}  // namespace cq::app
