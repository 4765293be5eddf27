#include "dravkit/automation.h"

#include <mutex>

namespace dravkit {
namespace {
struct Flag {
    std::mutex mutex;
    bool value = false;
};
Flag& flag() {
    static Flag* f = new Flag; // never destroyed: usable during shutdown
    return *f;
}
} // namespace

bool isAutomationInstance() {
    std::lock_guard<std::mutex> lock(flag().mutex);
    return flag().value;
}

void setAutomationInstance(bool automation) {
    std::lock_guard<std::mutex> lock(flag().mutex);
    flag().value = automation;
}
} // namespace dravkit
