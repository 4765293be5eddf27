#pragma once
// Names of the hosted OpenFX plug-ins.

#include <string>

namespace quor {

// The name of the hosted plug-in with that id, else the id itself. No
// plug-in is hosted on this platform.
std::string ofxPluginLabel(const std::string& pluginId);

}  // namespace quor
