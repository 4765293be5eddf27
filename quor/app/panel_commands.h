#pragma once
// Commands of the File and View menus that open file panels, show or hide
// the library and the inspector, set the beat grid, and ask the host for the
// Settings window or the sample project.

#include <optional>
#include <string>

#include "quor/app/app_commands.h"

namespace quor {

std::optional<std::string> exportMovieCommand(QuorApp& app, const CommandCall& call);
std::optional<std::string> beatGridCommand(QuorApp& app, const CommandCall& call);
std::optional<std::string> panelCommand(QuorApp& app, const CommandCall& call);

// The open sequence's beat grid display: "off", "downbeats" or "beats".
std::string beatGridMode(const QuorApp& app);

}  // namespace quor
