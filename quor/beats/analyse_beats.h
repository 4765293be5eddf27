#pragma once
// Analyse Beats ("beats.analyse") as a window command and its menu rule. The
// bodies are QuorApp members (analyse_beats.cpp).

#include <optional>
#include <string>

namespace quor {

class QuorApp;
struct CommandCall;

std::optional<std::string> beatAnalysisCommand(QuorApp& app, const CommandCall& call);
// Enabled while the selection has a sound; nullopt for other commands.
std::optional<bool> beatAnalysisEnabled(const QuorApp& app, const std::string& command);

}  // namespace quor
