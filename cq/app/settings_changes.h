#pragma once
// The Settings window's setters: each keeps the preference, rewrites
// settings.json, applies what can change while running and logs one line
// saying what changed and when it takes effect. Storing the value already
// stored does nothing (the update check excepted).

#include <cstdint>
#include <string>

namespace cq::app {

void applyInterfaceLanguage(const std::string& language);
void applyGraphicsEngine(const std::string& engine);
void applyMemoryBudget(std::int64_t megabytes);
void applyAutoBeatGrid(bool on);
void applyDefaultTemplate(const std::string& name);
void applyMcpServer(bool on);
void applySendDiagnosticLogs(bool on);
void applyUpdateCheck(bool on);

}  // namespace cq::app
