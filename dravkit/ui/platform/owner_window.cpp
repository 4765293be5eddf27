#include "dravkit/ui/platform/owner_window.h"

#include <atomic>

namespace dravkit::ui::platform {
namespace {
std::atomic<OwnerHook> hookSlot{nullptr};
std::atomic<void*> overrideSlot{nullptr};
}  // namespace

void setOwnerHook(OwnerHook hook) { hookSlot.exchange(hook); }

void* ownerWindow() {
    if (void* w = overrideSlot.load()) return w;
    if (OwnerHook hook = hookSlot.load()) return hook();
    return nullptr;
}

OwnerOverride::OwnerOverride(void* window) : previous_(overrideSlot.exchange(window)) {}
OwnerOverride::~OwnerOverride() { overrideSlot.exchange(previous_); }

}  // namespace dravkit::ui::platform
