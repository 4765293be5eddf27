#pragma once
// Per-user folders.

#include <string>

namespace dravkit {

// The user's data folder ($XDG_DATA_HOME, else ~/.local/share), read once
// per process; empty when neither can be found. Nothing is created here.
const std::string& localAppDataFolder();

}  // namespace dravkit
