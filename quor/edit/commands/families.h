#pragma once
// The command families of the edit commands, listed in app_commands.cpp.

#include <optional>
#include <string>

#include "quor/app/app_commands.h"

namespace quor {

// The number under which the frame opens the file panel for an animation file.
constexpr int kAnimationFilePanel = 0x4D47;

std::optional<std::string> changeDurationCommand(QuorApp& app, const CommandCall& call);
std::optional<std::string> duplicateTimelineCommands(QuorApp& app, const CommandCall& call);
std::optional<std::string> gapsAndMarksCommands(QuorApp& app, const CommandCall& call);
std::optional<std::string> newClipCommands(QuorApp& app, const CommandCall& call);
std::optional<std::string> clipActionCommands(QuorApp& app, const CommandCall& call);
std::optional<std::string> cadrellCutToCommand(QuorApp& app, const CommandCall& call);

}  // namespace quor
