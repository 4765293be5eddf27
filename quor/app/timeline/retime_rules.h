#pragma once
// The menu check of the Retime entries and keys: the "retime." commands,
// Shift+N and Ctrl+Alt+R need a retime target, Shift+H and Shift+B a clip
// under the playhead.

#include <optional>
#include <string>

namespace quor {

class QuorApp;

std::optional<bool> retimeEnabled(const QuorApp& app, const std::string& name);

}  // namespace quor
