#pragma once
// The commands that edit on beats: Conform to Beat Track ("conform.beats=N")
// and Cut at Beats / Cut at Downbeats. Their bodies are QuorApp members
// (beat_edits.cpp); these are the hooks the dispatcher and menus use.

#include <optional>
#include <string>

namespace quor {

class QuorApp;
struct CommandCall;

// "conform.beats=N", "beats.cut.beats" and "beats.cut.downbeats".
std::optional<std::string> beatEditCommand(QuorApp& app, const CommandCall& call);
// Whether the Conform to Beat Track rows are enabled; nullopt for other commands.
std::optional<bool> beatEditEnabled(const QuorApp& app, const std::string& command);

}  // namespace quor
