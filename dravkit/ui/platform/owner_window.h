#pragma once
// The window that owns system dialogs (alerts, file panels): the override
// while one is set, else what the shell's hook answers (the front document
// window), else none.

namespace dravkit::ui::platform {

using OwnerHook = void* (*)();

void setOwnerHook(OwnerHook hook);  // null removes it
void* ownerWindow();

// While alive, `window` owns every system dialog; overrides nest.
class OwnerOverride {
public:
    explicit OwnerOverride(void* window);
    ~OwnerOverride();
    OwnerOverride(const OwnerOverride&) = delete;
    OwnerOverride& operator=(const OwnerOverride&) = delete;

private:
    void* previous_;
};

}  // namespace dravkit::ui::platform
