#pragma once
// The grid's settings as window commands: a sound's division
// ("beatgrid.division=" and "--beat-grid") and Use as Grid. The bodies are
// QuorApp members (grid_settings.cpp); these are the hooks the dispatcher
// and the menus use.

#include <optional>
#include <string>

namespace quor {

class QuorApp;
struct CommandCall;

// "beatgrid.division=" followed by a division; nullopt for other commands.
std::optional<std::string> beatDivisionCommand(QuorApp& app, const CommandCall& call);
// Enabled while the selection or the grid has a sound with beats.
std::optional<bool> beatDivisionEnabled(const QuorApp& app, const std::string& command);
// Checked when every such sound has that division.
std::optional<bool> beatDivisionChecked(const QuorApp& app, const std::string& command);

}  // namespace quor
