#include "quor/effects/ofx_plugins.h"

namespace quor {

std::string ofxPluginLabel(const std::string& pluginId) { return pluginId; }

}  // namespace quor
