#pragma once
// The application's key bindings: the last owner of a key press.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dravkit/ui/key_event.h"

namespace quor {

class QuorApp;

// A binding that runs a named command with its chord as the source.
struct CommandBinding {
    std::int32_t key;
    std::uint32_t modifiers;  // exactly these
    std::uint32_t ignored;    // besides Caps Lock and Num Lock
    const char* command;
    const char* label;
};
const std::vector<CommandBinding>& commandBindings();

// The named-command binding a key press runs, if any.
std::optional<CommandBinding> commandBindingFor(const dravkit::ui::KeyEvent& key);

// +1 for a key that zooms in, -1 out, 0 for any other key.
int zoomDirection(const dravkit::ui::KeyEvent& key);

// Runs the key's binding; empty when no binding takes it.
std::string runKeyBinding(QuorApp& app, const dravkit::ui::KeyEvent& key);

}  // namespace quor
